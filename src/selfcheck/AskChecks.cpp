/*
 * Checks how an Ask answer is split into parts: prose mixed with fenced tidewick blocks goes
 * through Gen::parse, and the parts are compared with exact values. One long answer serves several
 * checks, since its parts are used again for the fallback to text and for the references. The
 * store checks work on a cache filled by their caller and end by removing the account from it, so
 * they have to come after anything that still needs its mail.
 */
#include "selfcheck/AskChecks.h"

#include "ask/Chat.h"
#include "ask/Gen.h"
#include "model/Store.h"
#include "selfcheck/SelfCheck.h"
#include "selfcheck/TextEngineChecks.h"

using namespace Qt::StringLiterals;

namespace SelfCheck {

namespace {

using Gen::Part;

// Looks at the sixth part, so a shorter list has to be turned away first. The broken JSON, the
// unknown chart block and "Done." are expected to merge into this one text, without their fences.
bool lastPartCheck(const QList<Part> &p1)
{
    if (p1.size() < 6)
        return false;
    const Part &last = p1[5];
    return last.kind == Part::Kind::text && last.text.contains(u"{not json"_s) && last.text.contains(u"chart"_s)
           && last.text.endsWith(u"Done."_s) && !last.text.contains(u"```"_s);
}

} // namespace

void askChecks()
{
    // The place in this list is the number an answer cites, counted from 1: [1] is a/1 and [3] is
    // a/3.
    const QStringList ids{u"a/1"_s, u"a/2"_s, u"a/3"_s};
    const QString a = u"tamsin@quillan.example"_s;
    const QString fence = u"```tidewick"_s, close = u"```"_s;
    // Each block mixes good entries with bad ones. Of the emails [2, "3", 9, 2], the number in
    // quotes counts, 9 is out of range and the second 2 is a repeat, which leaves a/2 and a/3. The
    // third person has the first one's address in lower case and is dropped as the same. The block
    // citing only 8 leaves no part at all.
    const QString g1 = QStringList{
        u"You have **two** receipts [1]."_s,
        fence,
        uR"({"type":"table","columns":["Merchant","Amount","Date"],"rows":[["Apple","$9.99","Nov 2"],["Kestrel","$1,020.01","Nov 3"],["Extra","$5"]]})"_s,
        close,
        fence,
        uR"({"type":"messages","emails":[2, "3", 9, 2]})"_s,
        close,
        fence,
        uR"({"type":"people","people":[{"name":"Tamsin","email":"Tamsin@Quillan.example"},{"name":"Bad","email":"not an email"},{"email":"tamsin@quillan.example"}]})"_s,
        close,
        fence,
        uR"({"type":"actions","actions":[{"do":"archive","emails":[1,2]},{"do":"delete","emails":[1]},{"do":"reply","email":7},{"do":"search","query":"from:apple"},{"do":"star","emails":[]}]})"_s,
        close,
        fence,
        uR"({"type":"messages","emails":[8]})"_s,
        close,
        fence,
        u"{not json"_s,
        close,
        fence,
        uR"({"type":"chart","data":[1]})"_s,
        close,
        u"Done."_s,
    }.join(u'\n');
    const QList<Part> p1 = Gen::parse(g1, ids, true);

    // The short "Extra" row is filled up to three cells. The amounts add up as 9.99 + 1020.01 + 5
    // = 1035.00, while the date column isn't numeric and gets an empty total.
    const Gen::Table table{{u"Merchant"_s, u"Amount"_s, u"Date"_s},
                           {{u"Apple"_s, u"$9.99"_s, u"Nov 2"_s}, {u"Kestrel"_s, u"$1,020.01"_s, u"Nov 3"_s}, {u"Extra"_s, u"$5"_s, {}}},
                           QStringList{u"Total"_s, u"$1035.00"_s, {}}};
    // "delete" isn't a known action, the reply cites email 7 of 3, and the star has no emails, so
    // only two of the five remain.
    const QList<Gen::Act> actions{{u"archive"_s, {}, {u"a/1"_s, u"a/2"_s}, {}}, {u"search"_s, {}, {}, u"from:apple"_s}};
    check(u"gen: prose, table with total, real ids only, valid people, known actions only"_s,
          p1.size() == 6 && p1[0] == Part::makeText(u"You have **two** receipts [1]."_s) && p1[1] == Part::makeTable(table)
              && p1[2] == Part::makeMessages({u"a/2"_s, u"a/3"_s}) && p1[3] == Part::makePeople({{u"Tamsin"_s, a}})
              && p1[4] == Part::makeActions(actions));
    check(u"gen: a block with nothing real vanishes; bad JSON and unknown types fall back to text"_s, lastPartCheck(p1));

    const QString g2 = QStringList{u"Here:"_s, fence, uR"({"type":"messages","emails":[1]})"_s}.join(u'\n');
    // [2] adds a card for a/2, [5] is past the three ids and adds none, and the text keeps both
    // markers. An answer cut off before its closing fence still gives its cards.
    check(u"gen: cited [n] without cards become cards; an unclosed block still parses; plain text stays text"_s,
          Gen::parse(u"See [2] and [5]."_s, ids, true)
                  == QList<Part>{Part::makeText(u"See [2] and [5]."_s), Part::makeMessages({u"a/2"_s})}
              && Gen::parse(g2, ids, true) == QList<Part>{Part::makeText(u"Here:"_s), Part::makeMessages({u"a/1"_s})}
              && Gen::parse(u"Nothing matches."_s, {}, true) == QList<Part>{Part::makeText(u"Nothing matches."_s)}
              && Gen::parse(QString(), ids, true).isEmpty());

    // The second amount begins with the Unicode minus sign U+2212, not a hyphen. A date has digits
    // but is no amount. One row alone gets no total, nor does a column in which a cell isn't a
    // number.
    check(u"gen: amounts and totals only for all-number columns of 2+ rows"_s,
          Gen::amount(u"$1,234.50"_s) == 1234.5 && Gen::amount(u"\u2212€3"_s) == -3.0 && !Gen::amount(u"Nov 2"_s)
              && !Gen::amount(u"2026-11-02"_s)
              && Gen::total({{u"a"_s, u"3"_s}, {u"b"_s, u"4"_s}}) == QStringList{u"Total"_s, u"7"_s}
              && !Gen::total({{u"a"_s, u"$3"_s}}) && !Gen::total({{u"a"_s, u"x"_s}, {u"b"_s, u"4"_s}}));

    // refs() follows the order of the parts and keeps repeats: a/2 and a/3 from the cards, then
    // a/1 and a/2 from the archive action.
    check(u"gen: plain text for the next turn names blocks; refs reach actions"_s,
          Gen::plain({Part::makeText(u"Hi"_s), Part::makeMessages({u"a/1"_s})}) == u"Hi\n(showed 1 email)"_s
              && Gen::refs(p1) == QStringList{u"a/2"_s, u"a/3"_s, u"a/1"_s, u"a/2"_s});

    searchLanguageChecks();
}

// The caller's store must already hold messages 1 and 8 of the account own, with a body for 1.
// That body proves that deleting 8 leaves its neighbours alone.
void askStoreChecks(Store &store, const Mail &m1, const QString &own, const QString &a, const QDateTime &now)
{
    store.saveSuggestion(u"Sure"_s, own, u"8"_s);
    store.deleteMessages(own, {u"8"_s});
    check(u"store: a deleted message's body and suggestion go too (a reused IMAP UID never opens the old one)"_s,
          !store.body(own, u"8"_s) && !store.suggestion(own, u"8"_s) && store.body(own, u"1"_s));

    // Saves ten chats, two more than are kept. Each cites an id that begins with the account,
    // which is how removing the account can find them all.
    for (int i = 0; i < 10; ++i)
        store.saveChat(u"{\"n\":%1,\"id\":\"%2/%1\"}"_s.arg(i).arg(own).toUtf8(), u"c"_s + QString::number(i));
    check(u"store: the last 8 chats are kept"_s, store.chats().size() == 8);
    store.remove(own);
    check(u"store: removing the account drops the chats citing its mail"_s, store.chats().isEmpty());

    check(u"ask tab: shown only while Ask has a provider (AI off hides it)"_s,
          !Chat::asking(AIProvider::off, false) && Chat::asking(AIProvider::claude, false)
              && Chat::asking(AIProvider::openai, false));

    Turn earlier;
    earlier.question = u"Receipts?"_s;
    earlier.parts = {Gen::Part::makeText(u"Two [1, 2]."_s), Gen::Part::makeMessages({u"a/1"_s})};
    // The earlier answer "Two [1, 2]." must become "Two.", because numbering starts again with
    // every prompt: [1] now means m1, and an old number would point to the wrong email.
    const QString prompt = Chat::prompt(u"And from Corvin?"_s, {earlier}, {AskSource{m1, {}}}, {own}, now);
    check(u"ask: the prompt carries the format, the earlier turn without its [n], and numbered emails"_s,
          prompt.contains(u"```tidewick"_s) && prompt.contains(u"Q: Receipts?\nA: Two.\n(showed 1 email)"_s)
              && prompt.contains(u"[1] From: Tamsin Quillan <"_s + a + u'>')
              && prompt.contains(u"Question: And from Corvin?"_s));
}

} // namespace SelfCheck
