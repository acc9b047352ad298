/*
 * Checks the search suggestions and the command palette by comparing results with hand-written
 * ones. suggestChecks first makes calls on chips, ranking, bold ranges and the full-text query
 * that need no cache, then opens a Store on a scratch file, fills it and lends it to
 * askStoreChecks before the file is removed. The rows are variations of the m1 it receives, so
 * m1's date is moved before they are made. paletteChecks needs no setup and compares lists of
 * positions in a fixed set of titles.
 */
#include "selfcheck/SuggestChecks.h"

#include "model/Contacts.h"
#include "model/SearchQuery.h"
#include "model/Store.h"
#include "selfcheck/AskChecks.h"
#include "selfcheck/SelfCheck.h"
#include "views/app/Palette.h"
#include "views/main/SearchChip.h"
#include "views/main/Suggest.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace SelfCheck {

namespace {

// Fields without a parameter, such as the recipients, carry over from `from`. The labels are
// replaced, so an UNREAD on the source row is gone from the copy.
Mail copy(const Mail &from, const QString &gid, const QString &account, const QString &thread, const QString &name,
          const QString &email, const QString &subject, const QString &snippet, const QDateTime &date)
{
    Mail mail = from;
    mail.gid = gid;
    mail.account = account;
    mail.thread = thread;
    mail.fromName = name;
    mail.fromEmail = email;
    mail.subject = subject;
    mail.snippet = snippet;
    mail.date = date;
    mail.labels = {u"INBOX"_s};
    return mail;
}

// Keeps the order of the results, so one comparison with a list tests the ranking as well as who
// is in it.
QStringList gids(const QList<Mail> &mails)
{
    QStringList list;
    for (const Mail &mail : mails)
        list.append(mail.gid);
    return list;
}

QStringList ids(const QList<Store::Hit> &hits)
{
    QStringList list;
    for (const Store::Hit &hit : hits)
        list.append(hit.id);
    return list;
}

} // namespace

// `m1` comes by value because its date is changed below; the caller's row stays as it was.
void suggestChecks(Mail m1, const QString &own, const QString &a, const QDateTime &now)
{
    const QString m = u"q@quillan.example"_s;
    const QString w = u"tam"_s;
    const SearchChip from = SearchChip::from(a, u"Tamsin"_s);

    // The word being typed is the last one: "launch is:unread tam" loses "tam" and gains the from:
    // operator. A query that already holds the operator comes back unchanged. Without a name, the
    // title falls back to the address.
    check(u"chips: each adds its operator once; From <who> replaces the name being typed"_s,
          SearchChip::attachment().apply(u"invoice"_s) == u"invoice has:attachment "_s
              && SearchChip::week().apply(u"a newer_than:7d "_s) == u"a newer_than:7d "_s
              && SearchChip::fromMe().apply({}) == u"from:me "_s && SearchChip::unread().apply(u"x"_s) == u"x is:unread "_s
              && from.apply(u"launch is:unread "_s + w) == u"launch is:unread from:"_s + a + u' '
              && SearchChip::from(m, {}).title() == u"From "_s + m);

    // Knows one contact and answers only to "tam", so the From chip appears only if the typed word
    // reaches the lookup.
    const auto tamsin = [&](const QString &word) {
        return word == w ? QList<Contact>{{u"Tamsin"_s, a}} : QList<Contact>{};
    };
    const auto nobody = [](const QString &) { return QList<Contact>{}; };
    // is:unread in the first query removes the unread chip, and from:me in the second removes that
    // one. The chips left over keep their fixed order.
    check(u"chips: From <who> first when the word names a contact; chips already used are hidden"_s,
          Suggest::chips(SearchQuery(w + u" is:unread"_s), w, tamsin)
                  == QList<SearchChip>{from, SearchChip::attachment(), SearchChip::week(), SearchChip::fromMe()}
              && Suggest::chips(SearchQuery(u"from:me"_s), {}, nobody)
                     == QList<SearchChip>{SearchChip::attachment(), SearchChip::week(), SearchChip::unread()});

    // m1 becomes the newest row, one minute old, while the rows below are two hours old.
    m1.date = now.addSecs(-60);
    const QDateTime earlier = now.addSecs(-7200);
    // An older message in m1's own conversation, used to show that a conversation appears once, as
    // its newer message.
    const Mail s0 = [&] {
        Mail mail = m1;
        mail.gid = u"0"_s;
        mail.date = earlier;
        return mail;
    }();
    const Mail s5 = copy(m1, u"5"_s, own, u"t5"_s, u"Store Front Co"_s, u"deals@storefront.example"_s, u"Weekly deals"_s, {}, earlier);
    const Mail s6 = copy(m1, u"6"_s, own, u"t6"_s, u"Corvin"_s, u"corvin@wrenfield.example"_s, u"Hi"_s,
                         u"about the storefront redo"_s, earlier);
    const Mail s7 = copy(m1, u"7"_s, own, u"t7"_s, u"Al"_s, u"al@larkspur.example"_s, u"Notes"_s, {}, earlier);
    const Mail s8 = copy(m1, u"8"_s, own, u"t8"_s, u"Cy"_s, u"cy@cobble.example"_s, u"Lunch"_s, {}, earlier);
    // For "storefro", m1 has it in the subject, 6 in the snippet, and 7 comes in only through the
    // list of full-text hits; 8 has it nowhere and is dropped. Row 0 stands first in the input but
    // loses to m1. With no words at all, three copies of 8 and one m1 make two conversations.
    check(u"suggest: subject word prefix, then snippet, then body-only FTS hits; one per conversation, no misses"_s,
          gids(Suggest::rank({s0, s7, s8, s6, m1}, {u"storefro"_s}, {own + u"/7"_s}, 6)) == QStringList{u"1"_s, u"6"_s, u"7"_s}
              && gids(Suggest::rank({s5, s6}, {u"store"_s}, {}, 6)) == QStringList{u"5"_s, u"6"_s}
              && gids(Suggest::rank({m1, s8}, {u"tamsin"_s, u"launch"_s}, {}, 6)) == QStringList{u"1"_s}
              && Suggest::rank({s8, s8, s8, m1}, {}, {}, 6).size() == 2);

    const QString text = u"Storefront launch: the STORE is open"_s;
    QStringList covered;
    // "store" covers 0 to 5 and "fro" 5 to 8, so the touching ranges become one of length 8; the
    // capital STORE gives a second. An empty word must give no range.
    for (const auto &[start, length] : Suggest::highlights(text, {u"store"_s, u"fro"_s}))
        covered.append(text.mid(start, length));
    check(u"suggest: bold ranges any case, overlaps merged, in order"_s,
          covered == QStringList{u"Storefro"_s, u"STORE"_s} && Suggest::highlights(u"abc"_s, {QString(), u"x"_s}).isEmpty());

    // A quote inside a word is removed, since it would end the quoted term early and break the
    // query syntax.
    check(u"suggest: the FTS query wants every word as a prefix"_s,
          Suggest::prefixMatch({u"storefro"_s, u"la\"un"_s}) == u"\"storefro\"* \"laun\"*"_s);

    const QString path = scratch(u"tidewick-ask-check-"_s, u".sqlite"_s);
    {
        // The inner block closes the store before its files are removed below.
        Store store(path);
        store.upsert({m1, s8});
        // Storefront and Lunch are in different rows, so a query that wants both words finds
        // nothing.
        check(u"suggest: \"storefro\" finds Storefront in the cache"_s,
              ids(store.search(Suggest::prefixMatch({u"storefro"_s}), 15)) == QStringList{u"1"_s}
                  && store.search(Suggest::prefixMatch({u"storefro"_s, u"lunch"_s}), 15).isEmpty());
        // Both messages get a saved body but only 8 has a file, so having been opened is not
        // enough to be listed.
        Opened body8{u"x"_s, {Attachment{u"a.pdf"_s, u"application/pdf"_s, 1, u"f"_s, u"8"_s, own}}, {}, {}, {}};
        Opened body1{u"y"_s, {}, {}, {}, {}};
        store.saveBody(body8, own, u"8"_s);
        store.saveBody(body1, own, u"1"_s);
        check(u"store: has:attachment knows opened mail with files"_s, store.withAttachments() == QSet<QString>{own + u"/8"_s});
        askStoreChecks(store, m1, own, a, now);
    }
    // SQLite can leave the -wal and -shm files beside the database; removing one that is absent
    // does no harm.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

void paletteChecks()
{
    const QStringList titles{u"Compose"_s,     u"Reply"_s,          u"Reply All"_s,         u"Mark Unread"_s,
                             u"Go to Inbox"_s, u"Go to All Mail"_s, u"Show All Accounts"_s, u"Search"_s};
    check(u"palette: empty query keeps every command in order"_s,
          Palette::rank(titles, u"  "_s) == QList<int>{0, 1, 2, 3, 4, 5, 6, 7});
    // No title starts with "all", so the three with a word that does keep their list order. For
    // "re" only the first two places are compared, because "Mark Unread" contains it too.
    check(u"palette: title prefix, then word prefix, then anywhere"_s,
          Palette::rank(titles, u"all"_s) == QList<int>{2, 5, 6} && Palette::rank(titles, u"re"_s).mid(0, 2) == QList<int>{1, 2}
              && Palette::rank(titles, u"BOX"_s) == QList<int>{4});
    // "mu" is nowhere in one piece, but M and then U occur in order in "Mark Unread".
    check(u"palette: letters in order match last, others drop out"_s,
          Palette::rank(titles, u"mu"_s) == QList<int>{3} && Palette::rank(titles, u"zz"_s).isEmpty()
              && Palette::rank(titles, u"rep"_s) == QList<int>{1, 2});
}

} // namespace SelfCheck
