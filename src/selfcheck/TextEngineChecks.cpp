/*
 * Checks the parts that take text apart: contact suggestions, the MIME reader, HTML to plain text
 * and the search language. Each function builds its input in memory and compares the result with a
 * hand-written one. searchLanguageChecks puts the same query syntax through parsing, local
 * matching and translation to IMAP criteria, on a few rows whose dates and labels are chosen to
 * fall on either side of a condition. It ends by handing its first row to suggestChecks, which
 * continues with it.
 */
#include "selfcheck/TextEngineChecks.h"

#include "model/Contacts.h"
#include "model/MCPPlain.h"
#include "model/MIMEParse.h"
#include "model/SearchQuery.h"
#include "selfcheck/SelfCheck.h"
#include "selfcheck/SuggestChecks.h"

using namespace Qt::StringLiterals;

namespace SelfCheck {

namespace {

// Sets only what places a message: identity, conversation, date and labels. Names, subject,
// snippet and recipients stay empty until a check fills them in.
Mail row(const QString &gid, const QString &account, const QString &thread, const QDateTime &date,
         const QSet<QString> &labels)
{
    Mail mail;
    mail.gid = gid;
    mail.account = account;
    mail.thread = thread;
    mail.date = date;
    mail.labels = labels;
    return mail;
}

} // namespace

void contactChecks()
{
    // Both local parts begin with "ma"; A's is the longer one.
    const QString a = u"mara.quillan@tq.example"_s, b = u"mae@ok.example"_s;
    // The three rows share one date, so recency can't decide the order of the contacts.
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    Mail wrote = row(u"1"_s, u"a"_s, u"t"_s, hourAgo, {u"INBOX"_s});
    wrote.fromName = u"Tamsin Quillan"_s;
    wrote.fromEmail = a;
    // Mail to both people, which makes both of them correspondents. A also wrote the first row, so
    // that address occurs twice but may be suggested only once.
    Mail sent = row(u"2"_s, u"a"_s, u"t"_s, hourAgo, {u"SENT"_s});
    sent.to = u"Ilse Okafor <"_s + b + u">, "_s + a;
    Mail shop = row(u"3"_s, u"a"_s, u"t"_s, hourAgo, {u"INBOX"_s});
    shop.fromEmail = u"noreply@shop.example"_s;
    const QList<Mail> rows = {wrote, sent, shop};

    QStringList addresses;
    // "ma" begins both addresses, and A, who also wrote back, is expected before B.
    for (const Contact &contact : Contacts::suggest(u"ma"_s, rows, {}, 6))
        addresses.append(contact.email);
    // "shop" does occur in the third row's address; the result is empty because noreply marks an
    // automated sender.
    check(u"contacts: people you wrote to rank first, by name or address, no automated senders"_s,
          addresses == QStringList{a, b} && Contacts::suggest(u"shop"_s, rows, {}, 6).isEmpty());

    const QString c = u"cy@c.example"_s, field = c + u", ma"_s;
    check(u"contacts: taking a suggestion replaces only the part being typed"_s,
          Contacts::accept(b, field) == c + u", "_s + b + u", "_s && Contacts::token(field) == u"ma"_s);
}

void mimeReaderChecks()
{
    const QByteArray owner = "owner@cafe.org";
    // A mixed message holding an alternative part (plain text and HTML) and a PDF. The lines are
    // written with \n and turned into CRLF at the end, the line ending that mail uses.
    const QByteArray message = QByteArray("From: =?UTF-8?B?Q2Fmw6k=?= Owner <" + owner + ">\n"
                                          "To: ab@icloud.com\n"
                                          "Subject: =?utf-8?q?Caf=C3=A9_menu?= today\n"
                                          "Message-ID: <m2@cafe.org>\n"
                                          "References: <m1@cafe.org> <m1b@cafe.org>\n"
                                          "Content-Type: multipart/mixed; boundary=\"b1\"\n"
                                          "\n"
                                          "--b1\n"
                                          "Content-Type: multipart/alternative; boundary=\"b2\"\n"
                                          "\n"
                                          "--b2\n"
                                          "Content-Type: text/plain; charset=utf-8\n"
                                          "Content-Transfer-Encoding: quoted-printable\n"
                                          "\n"
                                          "Soup is =E2=82=AC5 to=\n"
                                          "day.\n"
                                          "--b2\n"
                                          "Content-Type: text/html; charset=utf-8\n"
                                          "\n"
                                          "<p>Soup is &euro;5</p>\n"
                                          "--b2--\n"
                                          "--b1\n"
                                          "Content-Type: application/pdf; name=\"menu.pdf\"\n"
                                          "Content-Disposition: attachment; filename=\"menu.pdf\"\n"
                                          "Content-Transfer-Encoding: base64\n"
                                          "\n"
                                          "JVBERi0=\n"
                                          "--b1--")
                                   .replace("\n", "\r\n");
    const ParsedMail mail = MIMEParse::parse(message);

    // Covers both encodings of header words, base64 in From and Q in Subject, where "_" stands for
    // a space. Plain text next to an encoded word must survive with its spacing.
    check(u"mime: encoded headers decode"_s,
          mail.header(u"Subject"_s) == u"Café menu today"_s
              && mail.header(u"From"_s) == u"Café Owner <"_s + QString::fromUtf8(owner) + u'>');

    // Part "2" is the second child of the outer multipart; the texts sit one level deeper, inside
    // part 1. The list is tested for being empty before its first element is read.
    const bool attachment = !mail.attachments.isEmpty() && mail.attachments.first().name == u"menu.pdf"_s
                            && mail.attachments.first().path == u"2"_s
                            && mail.attachments.first().data == QByteArray("%PDF-");
    // The "=" at the end of a line is a soft break, so "to=" and "day." join into "today.". The
    // line break before a delimiter belongs to the delimiter, so neither text ends in one. The
    // HTML keeps its &euro; entity.
    check(u"mime: nested multipart gives the text, the HTML and the attachment with its part number"_s,
          mail.text == u"Soup is €5 today."_s && mail.html == u"<p>Soup is &euro;5</p>"_s && attachment);

    // References lists the oldest message first, so replies in one chain get the same conversation
    // id whatever their own Message-ID is.
    check(u"mime: the conversation is the first message referred to"_s,
          mail.threadID() == u"<m1@cafe.org>"_s && mail.snippet() == u"Soup is €5 today."_s);

    // The cut falls near the end of the plain-text part, before the HTML and the PDF, so neither
    // multipart has its closing delimiter.
    const ParsedMail cut = MIMEParse::parse(message.left(420));
    check(u"mime: a cut-off message still parses"_s, cut.text && cut.text->startsWith(u"Soup"_s));
}

void htmlTextChecks()
{
    // The title and the script go together with their contents. The paragraph change and the <br>
    // each give one newline, and "&amp;" with two spaces after it becomes "&" with one.
    const QString sample = u"<head><title>x</title></head><p>a</p><script>z()</script><p>b &amp;  c<br>d</p>"_s;
    check(u"mcp: HTML to text keeps line breaks, drops scripts"_s, MCP::plain(sample) == u"a\nb & c\nd"_s);
}

void searchLanguageChecks()
{
    using Term = SearchQuery::Term;
    const QString own = u"me@tidewick.example"_s, a = u"tamsin@quillan.example"_s;
    const QSet<QString> mine = {own};
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime d = *SearchQuery::date(u"2026/03/10"_s);

    Mail m1 = row(u"1"_s, own, u"t1"_s, now.addSecs(-3600), {u"INBOX"_s, u"UNREAD"_s});
    m1.fromName = u"Tamsin Quillan"_s;
    m1.fromEmail = a;
    m1.subject = u"Storefront launch"_s;
    m1.snippet = u"The new storefront is live"_s;
    // The capital M differs from `own`, so from:me has to compare addresses without regard to
    // case.
    Mail m2 = row(u"2"_s, own, u"t"_s, now, {});
    m2.fromEmail = u"Me@tidewick.example"_s;
    // 691200 seconds are eight days, just outside newer_than:7d.
    const Mail m3 = row(u"3"_s, u"a"_s, u"t"_s, now.addSecs(-691200), {});
    // One hour into 10 March 2026, so the date operators can be tested at both edges of that day.
    // Without UNREAD the row counts as read.
    Mail m9 = row(u"9"_s, own, u"t9"_s, d.addSecs(3600), {u"INBOX"_s, u"STARRED"_s});
    m9.fromName = u"Tamsin Quillan"_s;
    m9.fromEmail = a;
    m9.subject = u"Big sale today"_s;
    m9.snippet = u"Prices drop"_s;
    m9.to = u"Me <"_s + own + u'>';
    Mail m9t = m9;
    m9t.labels = {u"TRASH"_s};

    // Sets the clock to `days` after m9's own date, so the results don't depend on the day the
    // check runs: 10 days satisfies older_than:7d and 1 day does not.
    auto hit = [&](const QString &text, const Mail &mail, int days) {
        return SearchQuery(text).matches(mail, mine, {}, m9.date.addSecs(qint64(days) * 86400));
    };
    auto term = [](const QString &key, const QString &value, bool negated) {
        return Term{key, value, negated, std::nullopt};
    };

    // Operator names match in any case and words are lowered. A month counts as 31 days, so 2m
    // gives 62; "xd" has no number and gives no limit.
    const SearchQuery q6(u"Storefro FROM:"_s + a + u" has:attachment is:unread newer_than:7d label:x"_s);
    check(u"query: words and operators, unknown operators left to Gmail"_s,
          q6.terms() == QStringList{u"storefro"_s} && q6.from() == a && q6.attachment()
              && q6.plain().contains(term(u"is"_s, u"unread"_s, false)) && q6.newerDays() == 7
              && SearchQuery(u"newer_than:2m"_s).newerDays() == 62 && !SearchQuery(u"newer_than:xd"_s).newerDays()
              && !SearchQuery(u"plain words"_s).hasOperators());

    // q6 matches only when m1's id is in the set of messages known to have attachments; its
    // label:x does not stand in the way. Words may be spread over fields, "tamsin" in the sender
    // and "launch" in the subject, but each must be found.
    check(u"query: the local filter knows every chip"_s,
          q6.matches(m1, {}, {m1.id()}, now) && !q6.matches(m1, {}, {}, now)
              && SearchQuery(u"from:me"_s).matches(m2, mine, {}, QDateTime::currentDateTime())
              && !SearchQuery(u"newer_than:7d"_s).matches(m3, {}, {}, now)
              && SearchQuery(u"tamsin launch"_s).matches(m1, {}, {}, QDateTime::currentDateTime())
              && !SearchQuery(u"tamsin invoice"_s).matches(m1, {}, {}, QDateTime::currentDateTime()));

    auto imap = [](const QString &text, const QString &me) {
        return SearchQuery(text).imap(me, QDateTime::currentDateTime());
    };
    // Plain words alone give no criteria. has:attachment has no IMAP search key, so ALL stands in
    // for it.
    check(u"query: IMAP criteria only with operators"_s,
          !imap(u"dentist"_s, own) && imap(u"bill from:me is:unread"_s, own) == u"TEXT \"bill\" FROM \""_s + own + u"\" UNSEEN"_s
              && imap(u"has:attachment"_s, own) == u"ALL"_s);

    const auto d1 = SearchQuery::date(u"2026-03-10"_s), d2 = SearchQuery::date(u"2026/3/10"_s);
    // The outer list is joined by AND and each inner list by OR, so from:tamsin OR to:bob is one
    // group of two terms. label:x and cc:ilse leave no group behind.
    const QList<QList<Term>> big = {{term({}, u"big sale"_s, false)},
                                    {term({}, u"invoice"_s, true)},
                                    {term(u"from"_s, u"tamsin"_s, false), term(u"to"_s, u"bob"_s, false)}};
    const QList<QList<Term>> tamsin = {{term(u"from"_s, u"tamsin quillan"_s, false)}, {term({}, u"no thanks"_s, true)}};
    // An OR at the start or end has nothing to join and is dropped. Month 13 gives no date, and a
    // query made only of unusable values has no groups. Quotes alone count as an operator.
    check(u"query: phrases, negation, OR, dates; lower-case or is a word; bad values dropped"_s,
          SearchQuery(u"\"big sale\" -invoice from:tamsin OR to:bob label:x cc:ilse"_s).groups == big
              && SearchQuery(u"a or b"_s).terms() == QStringList{u"a"_s, u"or"_s, u"b"_s}
              && SearchQuery(u"OR a OR"_s).groups == QList<QList<Term>>{{term({}, u"a"_s, false)}}
              && SearchQuery(u"from:\"tamsin quillan\" -\"no thanks\""_s).groups == tamsin && d1 && d2 && *d1 == *d2
              && !SearchQuery::date(u"2026/13/10"_s) && SearchQuery(u"before:soon is:important in:drafts"_s).groups.isEmpty()
              && SearchQuery(u"\"two words\""_s).hasOperators());

    // Unlike matches, filters lets a row through when a plain word is missing from it, but still
    // applies a negated word: "zzz" passes m9, "zzz -prices" does not.
    auto filters = [](const QString &text, const Mail &mail) {
        return SearchQuery(text).filters(mail, {}, {}, QDateTime::currentDateTime());
    };
    // `after` includes its day and `before` does not: m9 passes after 10 March and before 11
    // March, but fails before 10 March. A phrase needs its words in order, and "tamsin" is in the
    // sender, so subject:tamsin fails. Trash is out of scope unless the query says in:trash or
    // in:anywhere.
    check(u"query: the local filter knows every operator"_s,
          hit(u"\"big sale\""_s, m9, 0) && !hit(u"\"sale big\""_s, m9, 0) && !hit(u"-prices"_s, m9, 0)
              && hit(u"-invoice"_s, m9, 0) && hit(u"subject:sale is:starred is:read to:me"_s, m9, 0)
              && !hit(u"is:unread"_s, m9, 0) && !hit(u"subject:tamsin"_s, m9, 0)
              && hit(u"after:2026/03/10 before:2026/03/11"_s, m9, 0) && !hit(u"before:2026/03/10"_s, m9, 0)
              && hit(u"older_than:7d"_s, m9, 10) && !hit(u"older_than:7d"_s, m9, 1)
              && hit(u"invoice OR sale"_s, m9, 0) && !hit(u"invoice OR receipt"_s, m9, 0)
              && hit(u"-in:sent"_s, m9, 0) && !hit(u"in:trash"_s, m9, 0) && hit(u"in:trash"_s, m9t, 0)
              && !SearchQuery(u"x"_s).scope(m9t) && SearchQuery(u"in:trash x"_s).scope(m9t)
              && SearchQuery(u"in:anywhere"_s).scope(m9t) && !SearchQuery(u"in:sent"_s).scope(m9)
              && SearchQuery(u"x"_s).scope(m9) && filters(u"zzz"_s, m9) && !filters(u"zzz -prices"_s, m9));

    // IMAP's OR stands in front and takes exactly two keys, so three alternatives nest as OR a (OR
    // b c). In "x OR has:attachment" one side can't be expressed, so the whole group goes and ALL
    // is left; keeping x alone would lose messages that match by attachment. in:sent becomes the
    // folder to search and not a criterion.
    check(u"query: IMAP criteria for every operator; OR nests; what IMAP can't say is left out"_s,
          imap(u"\"big sale\" -invoice from:tamsin OR to:me is:starred"_s, own)
                  == u"TEXT \"big sale\" NOT TEXT \"invoice\" OR FROM \"tamsin\" TO \""_s + own + u"\" FLAGGED"_s
              && imap(u"a OR b OR c"_s, {}) == u"OR TEXT \"a\" OR TEXT \"b\" TEXT \"c\""_s
              && imap(u"after:2026/03/10 before:2026-03-11 is:read subject:hi"_s, {})
                     == u"SINCE 10-Mar-2026 BEFORE 11-Mar-2026 SEEN SUBJECT \"hi\""_s
              && imap(u"in:sent invoice"_s, {}) == u"TEXT \"invoice\""_s && imap(u"x OR has:attachment"_s, {}) == u"ALL"_s
              && SearchQuery(u"in:sent"_s).folder() == u"sent"_s);

    // Checks 12 to 18: the suggestions on the same rows.
    suggestChecks(m1, own, a, now);
}

} // namespace SelfCheck
