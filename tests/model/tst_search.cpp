/*
 * Tests the mail search along its whole path: typed text is split into tokens, grouped into terms,
 * then either matched against a mail or turned into IMAP SEARCH criteria. Matching runs two ways
 * that must agree: straight on the mail, and through folded text that has to be updated from the
 * rows before a query looks its words up in it. The helpers give a fixed mail, a small reader for
 * IMAP criteria and a slow reference for matching without case. Qt Test runs a slot ending in
 * _data first, then the slot it is named after once per row.
 */
#include "model/SearchQuery.h"
#include "model/SearchText.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;
using Term = SearchQuery::Term;
using Groups = QList<QList<Term>>;

namespace {

// The user's own address, all in lower case, while the sample's To field holds it partly in
// capitals: to:me finds the mail only if case is ignored.
const QString me = u"me@home.example"_s;

// A plain word is a term with an empty key. The last member stays unset; comparing terms leaves it
// out, so a term built here can equal a parsed one.
Term word(const QString &value, bool negated = false)
{
    return Term{QString(), value, negated, std::nullopt};
}

// The value is stored as given. To equal a parsed term it must already be in lower case, because
// parsing lowers values: FROM:Ann is compared with op("from", "ann").
Term op(const QString &key, const QString &value, bool negated = false)
{
    return Term{key, value, negated, std::nullopt};
}

// A received mail with a Cc field and a body that the search language never reads.
Mail sample()
{
    Mail mail;
    mail.gid = u"9"_s;
    mail.account = me;
    mail.thread = u"t9"_s;
    mail.fromName = u"Tamsin Quillan"_s;
    mail.fromEmail = u"Tamsin@Quillan.example"_s;
    mail.subject = u"Big sale today"_s;
    mail.snippet = u"Prices drop"_s;
    // One hour past midnight, so that after:2026/3/10 must take in the mail's own day and
    // before:2026-03-11 must still include it. The time is also the base from which matching()
    // counts exactly one day.
    mail.date = QDateTime(QDate(2026, 3, 10), QTime(1, 0));
    mail.labels = {u"INBOX"_s, u"STARRED"_s};
    mail.to = u"Me <ME@home.example>"_s;
    // Filled in so that the search for cc.example proves something: with an empty field that row
    // would pass even if Cc were read.
    mail.cc = u"ivo@cc.example"_s;
    return mail;
}

// Reads IMAP SEARCH criteria back into atoms and quoted strings, as a server would,
// so a test can see what each value becomes on the wire.
struct Wire {
    QStringList atoms;
    QStringList strings;
    bool ok = true;
};

// For SUBJECT "a\\b" SEEN this gives the atoms SUBJECT and SEEN and the string a\b. A value that
// broke out of its quotes would show up as extra atoms. Each branch moves i forward, so the loop
// ends on malformed input too.
Wire read(const QString &criteria)
{
    Wire wire;
    for (qsizetype i = 0; i < criteria.size();) {
        const QChar c = criteria[i];
        if (c == u' ') {
            ++i;
        } else if (c == u'"') {
            QString value;
            ++i;
            while (i < criteria.size() && criteria[i] != u'"') {
                // A backslash stands for the character after it, so an escaped quote does not end
                // the string. As the very last character it has nothing to escape and is taken as
                // it is.
                if (criteria[i] == u'\\' && i + 1 < criteria.size())
                    ++i;
                value += criteria[i++];
            }
            // The inner loop stops inside the criteria only at a closing quote; reaching the end
            // means the quote is missing. The partial value is still appended, so callers check ok
            // before they compare the lists.
            wire.ok = wire.ok && i < criteria.size();
            ++i;
            wire.strings.append(value);
        } else {
            const qsizetype end = criteria.indexOf(u' ', i);
            // An atom runs to the next space or, with none left, to the end, where mid() with -1
            // takes the rest. A quote in the middle of an atom opens no string but stays part of
            // the atom.
            wire.atoms.append(criteria.mid(i, end < 0 ? -1 : end - i));
            i = end < 0 ? criteria.size() : end;
        }
    }
    return wire;
}

// What matching text means, written the slow and obvious way: the text, each character
// lower-cased and then case-folded by Qt's own tables (a lone surrogate stays as it is),
// contains the value.
QString lowered(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // Case tables work on whole code points, so a surrogate pair is joined first. Taken unit
        // by unit, 𐐀 would never become 𐐨. The extra step of i skips the low half.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        } else if (text[i].isSurrogate()) {
            out += text[i];
            continue;
        }
        // Lower-casing alone is not enough: ς and ſ are already lower case, and only folding turns
        // them into σ and s. One code point gives one code point, so ß never grows into ss.
        const char32_t folded = QChar::toCaseFolded(QChar::toLower(c));
        out += QString::fromUcs4(&folded, 1);
    }
    return out;
}

// Only the text is lowered; the value is used as it stands. A caller that wants case ignored on
// both sides passes lowered(value), and a value with capitals in it is otherwise not found.
bool containsLowered(const QString &text, const QString &value)
{
    return lowered(text).contains(value);
}

} // namespace

// Qt Test finds the tests through the meta-object, so a test runs only when it is declared among
// these private slots. Those without a _data partner, such as derived(), run once.
class TestSearch : public QObject {
    Q_OBJECT

private slots:
    void tokens_data();
    void tokens();
    void grouping_data();
    void grouping();
    void days_data();
    void days();
    void derived();
    void matching_data();
    void matching();
    void hugeAges();
    void substrings_data();
    void substrings();
    void foldedTextKeepsRowsApart();
    void copiedWordFindsItsSubject_data();
    void copiedWordFindsItsSubject();
    void imap_data();
    void imap();
    void valuesStayInsideTheirQuotes_data();
    void valuesStayInsideTheirQuotes();
};

// Tokens are raw pieces with their quotes still in them. The later step needs those quotes to tell
// the phrase "from:x" from the operator from:x.
void TestSearch::tokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tokens");

    QTest::newRow("white space of any kind") << u"a\tb\u00a0c\n d"_s << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    QTest::newRow("quotes keep spaces and stay") << "from:\"a b\" c" << QStringList{u"from:\"a b\""_s, u"c"_s};
    QTest::newRow("unbalanced quote takes the rest") << "x \"a b c" << QStringList{u"x"_s, u"\"a b c"_s};
    QTest::newRow("nothing") << "   " << QStringList();
}

void TestSearch::tokens()
{
    QFETCH(QString, text);
    QFETCH(QStringList, tokens);
    QCOMPARE(SearchQuery::tokens(text), tokens);
}

// The outer list is joined by AND and each inner list by OR, so "a b OR c" is {a} and {b, c}.
// Terms that are not understood disappear instead of turning into words.
void TestSearch::grouping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Groups>("groups");

    QTest::newRow("OR binds tighter than AND") << "a b OR c" << Groups{{word(u"a"_s)}, {word(u"b"_s), word(u"c"_s)}};
    // label:x is dropped together with the OR in front of it, and b opens a group of its own. If
    // the chain went on, b would become an alternative to a and the search would find more than
    // was asked.
    QTest::newRow("a dropped term breaks an OR chain") << "a OR label:x b" << Groups{{word(u"a"_s)}, {word(u"b"_s)}};
    QTest::newRow("double OR") << "a OR OR b" << Groups{{word(u"a"_s), word(u"b"_s)}};
    QTest::newRow("keys in any case, values lower") << "FROM:Ann Subject:Hi" << Groups{{op(u"from"_s, u"ann"_s)}, {op(u"subject"_s, u"hi"_s)}};
    QTest::newRow("a time is a word") << "10:30" << Groups{{word(u"10:30"_s)}};
    QTest::newRow("unknown or empty operators") << "re: re:hello cc:x bcc:y - \"\"" << Groups{};
    // The first minus negates and the second belongs to the word, which gives a negated "-x".
    QTest::newRow("only one minus") << "--x" << Groups{{word(u"-x"_s, true)}};
    QTest::newRow("quoted key is a phrase") << "\"from:x\"" << Groups{{word(u"from:x"_s)}};
    QTest::newRow("quotes inside a value go") << "subject:a\"b\"c" << Groups{{op(u"subject"_s, u"abc"_s)}};
    // is:flagged, has:pdf and in:archive have known keys but values outside the accepted ones, so
    // they go the way of unknown operators.
    QTest::newRow("accepted values only") << "is:unread is:flagged has:pdf in:spam in:archive"
                                          << Groups{{op(u"is"_s, u"unread"_s)}, {op(u"in"_s, u"spam"_s)}};
    // 30 February does not exist, so the before: term is dropped. The date that is kept stays as
    // typed, with its dashes and its one-digit month.
    QTest::newRow("dates with either separator") << "after:2026-3-10 before:2026/02/30"
                                                 << Groups{{op(u"after"_s, u"2026-3-10"_s)}};
}

void TestSearch::grouping()
{
    QFETCH(QString, text);
    QFETCH(Groups, groups);
    QCOMPARE(SearchQuery(text).groups, groups);
}

void TestSearch::days_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint64>>("days");

    // The largest number of days whose seconds still fit in a signed 64-bit integer:
    // 106751991167300. One day more, times 86400, would overflow, which the two rows built on this
    // value check from both sides.
    const qint64 maxDays = std::numeric_limits<qint64>::max() / 86400;
    QTest::newRow("days") << "7d" << std::optional<qint64>(7);
    QTest::newRow("months of 31") << "2m" << std::optional<qint64>(62);
    QTest::newRow("years of 366") << "1y" << std::optional<qint64>(366);
    QTest::newRow("zero") << "0d" << std::optional<qint64>();
    QTest::newRow("negative") << "-3d" << std::optional<qint64>();
    QTest::newRow("no number") << "xd" << std::optional<qint64>();
    QTest::newRow("unknown unit") << "3w" << std::optional<qint64>();
    QTest::newRow("space inside") << "3 d" << std::optional<qint64>();
    QTest::newRow("largest age in seconds") << QString::number(maxDays) + u'd' << std::optional(maxDays);
    QTest::newRow("seconds beyond 64 bits") << QString::number(maxDays + 1) + u'd' << std::optional<qint64>();
    // One more than the largest count that can be multiplied by 31, so the step from months to
    // days already overflows, before seconds come into it. The years row does the same with 366.
    QTest::newRow("months beyond 64 bits") << QString::number(std::numeric_limits<qint64>::max() / 31 + 1) + u'm'
                                           << std::optional<qint64>();
    QTest::newRow("years beyond 64 bits") << QString::number(std::numeric_limits<qint64>::max() / 366 + 1) + u'y'
                                          << std::optional<qint64>();
    QTest::newRow("count beyond 64 bits") << "99999999999999999999d" << std::optional<qint64>();
}

void TestSearch::days()
{
    QFETCH(QString, text);
    QFETCH(std::optional<qint64>, days);
    QCOMPARE(SearchQuery::days(text), days);
    // An age that days() refuses must also drop the whole newer_than: term, leaving no group. The
    // quotes keep "3 d" in one token; without them the d would become a word and add a group.
    QCOMPARE(SearchQuery(u"newer_than:\""_s + text + u'"').groups.size(), days ? 1 : 0);
}

void TestSearch::derived()
{
    // One query feeds all the getters below. terms() leaves out -x because it is negated and the
    // later a because it shares a group with to:c; from() gives the first of the two senders.
    const SearchQuery query(u"\"big sale\" -x from:a from:b a OR to:c in:sent newer_than:3d has:attachment"_s);
    QCOMPARE(query.terms(), QStringList{u"big sale"_s});
    QCOMPARE(query.from(), u"a"_s);
    QCOMPARE(query.folder(), u"sent"_s);
    QCOMPARE(query.newerDays(), 3);
    QVERIFY(query.attachment());
    QVERIFY(query.hasOperators());

    QVERIFY(SearchQuery(u"x OR -has:attachment"_s).attachment()); // anywhere, negated or in OR
    QVERIFY(!SearchQuery(u"dentist"_s).hasOperators());
    QVERIFY(!SearchQuery(u"two words"_s).hasOperators());
    // Equality looks at key, value and negation only, not at what parsing worked out.
    QCOMPARE(SearchQuery(u"after:2026/3/10"_s).groups, (Groups{{op(u"after"_s, u"2026/3/10"_s)}}));
}

void TestSearch::matching_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");

    QTest::newRow("sender address, any case") << "quillan.example" << true;
    QTest::newRow("sender name") << "\"tamsin quillan\"" << true;
    // "quillan" alone matches the sample, so a false result can only come from the date term
    // behind it.
    QTest::newRow("a date typed last still decides") << "quillan older_than:1d" << false;
    QTest::newRow("to field") << "home.example" << true;
    QTest::newRow("cc is not searched") << "cc.example" << false;
    QTest::newRow("from by name") << "from:quillan" << true;
    // "me" stands for the own addresses passed to matches(), and the sender's address is not among
    // them.
    QTest::newRow("from:me by address") << "from:me" << false;
    QTest::newRow("to:me ignores case") << "to:me" << true;
    QTest::newRow("has:attachment from the id set") << "has:attachment" << true;
    QTest::newRow("negated attachment") << "-has:attachment" << false;
    QTest::newRow("in:inbox") << "in:inbox" << true;
    QTest::newRow("in:spam") << "in:spam" << false;
    QTest::newRow("in:anywhere") << "in:anywhere" << true;
    // At an age of exactly one day newer_than:1d includes the mail and older_than:1d leaves it
    // out, so the edge belongs to one side only.
    QTest::newRow("newer_than at the edge") << "newer_than:1d" << true;
    QTest::newRow("older_than at the edge") << "older_than:1d" << false;
    QTest::newRow("after the same day") << "after:2026/3/10" << true;
    QTest::newRow("before the next day") << "before:2026-03-11" << true;
    // The mail holds neither word. The missing "receipt" makes the negated member true, and one
    // true member is enough for its group.
    QTest::newRow("negated OR member") << "invoice OR -receipt" << true;
    // The unknown operator leaves no groups at all, and with no condition to fail the mail
    // matches.
    QTest::newRow("no groups") << "label:x" << true;
}

void TestSearch::matching()
{
    QFETCH(QString, text);
    QFETCH(bool, matches);
    const Mail mail = sample();
    const QDateTime now = mail.date.addSecs(86400); // exactly one day later
    const SearchQuery query(text);
    QCOMPARE(query.matches(mail, {me}, {mail.id()}, now), matches);
    // The list's way: the words looked up in the folded text of its rows first.
    SearchText folded;
    folded.update({mail});
    // The 0 is the mail's row in the folded text. Found must come from the same query and from
    // text updated with the same rows, since its hits are read by that row number.
    QCOMPARE(query.matches(mail, 0, query.find(folded), {me}, {mail.id()}, now), matches);
}

void TestSearch::hugeAges()
{
    // The largest ages lie before any calendar: everything is newer, nothing older,
    // and IMAP gets no date it could not write.
    const Mail mail = sample();
    // The age itself is valid, as days_data() shows, because its seconds fit in 64 bits. Taking it
    // off a date is what leaves the range a calendar can hold.
    const QString age = QString::number(std::numeric_limits<qint64>::max() / 86400) + u'd';
    QVERIFY(SearchQuery(u"newer_than:"_s + age).matches(mail, {}, {}, mail.date));
    QVERIFY(!SearchQuery(u"older_than:"_s + age).matches(mail, {}, {}, mail.date));
    // The date criterion is left out and the other term still goes to the server, so SEEN stands
    // alone.
    QCOMPARE(SearchQuery(u"older_than:"_s + age + u" is:read"_s).imap(me, mail.date), u"SEEN"_s);
    // 100 years count as 100 * 366 = 36600 days, which leads from 10 March 2026 back to
    // 25-Dec-1925. The C locale keeps the month name English on any machine, as IMAP requires.
    QCOMPARE(SearchQuery(u"newer_than:100y x"_s).imap(me, mail.date),
             u"SINCE "_s + QLocale::c().toString(mail.date.addDays(-36600).date(), u"d-MMM-yyyy"_s) + u" TEXT \"x\""_s);
}

void TestSearch::substrings_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QString>("haystack");

    QTest::newRow("mixed case") << u"McDonald"_s << u"AT MCDONALD'S"_s;
    QTest::newRow("capital É for é") << u"café"_s << u"CAFÉ AU LAIT"_s;
    QTest::newRow("é typed capital") << u"CAFÉ"_s << u"café"_s;
    // Expected not to match, since ß is not widened to two letters. The capital ẞ of the next row
    // has ß as its single lower-case form and does match.
    QTest::newRow("ß is not ss") << u"straße"_s << u"STRASSE"_s;
    QTest::newRow("capital ẞ for ß") << u"straße"_s << u"STRAẞE"_s;
    QTest::newRow("dotless ı is not i") << u"kırmızı"_s << u"KIRMIZI"_s;
    QTest::newRow("dotted İ typed") << u"İstanbul"_s << u"İSTANBUL"_s;
    QTest::newRow("dotted İ in the text") << u"istanbul"_s << u"İSTANBUL"_s;
    QTest::newRow("Kelvin sign for k") << u"5k"_s << u"a reading of 5\u212A today"_s;
    QTest::newRow("Angstrom sign for å") << u"år"_s << u"\u212Br"_s;
    QTest::newRow("final sigma for capital sigma") << u"λόγος"_s << u"ΛΌΓΟΣ"_s;
    QTest::newRow("capital sigma for final sigma") << u"ΛΌΓΟΣ"_s << u"λόγος"_s;
    QTest::newRow("sigma for final sigma") << u"λόγοσ"_s << u"ΛΌΓΟς ΤΟΥ"_s;
    QTest::newRow("long s for s") << u"best"_s << u"be\u017Ft"_s;
    QTest::newRow("at the very end") << u"xyz"_s << u"abcdefghijklmnopqrstuvwxyz"_s;
    QTest::newRow("overlapping start") << u"aab"_s << u"aaab"_s;
    // A run of a without the final b: the start of the value fits again and again, the whole value
    // never.
    QTest::newRow("overlapping, never whole") << u"aab"_s << u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"_s.chopped(1);
    QTest::newRow("empty field") << u"a"_s << QString();
    QTest::newRow("longer than the field") << u"invoices"_s << u"invoice"_s;
    QTest::newRow("surrogate pair") << u"😀 ok"_s << u"THAT IS 😀 OK"_s;
    // Both characters begin with the surrogate D83D and differ only in the second unit, so
    // comparing the first unit alone would report a false match.
    QTest::newRow("same high surrogate") << u"😀"_s << u"😁"_s;
    QTest::newRow("capital outside the BMP") << u"𐐀"_s << u"𐐀"_s;
    QTest::newRow("small outside the BMP") << u"𐐨"_s << u"𐐨"_s;
    QTest::newRow("small for capital outside the BMP") << u"𐐨𐐯"_s << u"NOTES 𐐀𐐇 HERE"_s;
    QTest::newRow("capital for small outside the BMP") << u"𐒰𐓘"_s << u"𐓘𐓘"_s;
    QTest::newRow("Adlam, both cases") << u"𞤢𞤀"_s << u"x 𞤀𞤢"_s;
    QTest::newRow("lone surrogate") << QString(QChar(0xd83d)) << u"a"_s + QChar(0xd83d) + u"b"_s;
    QTest::newRow("digits and punctuation") << u"10:30"_s << u"MEET AT 10:30."_s;
}

// The substring test of matching steps over text eight units at a time and looks
// for one character of the value first; placed at every offset across such steps,
// each case must give what the plain definition gives, for a parsed query and for
// a term made by hand.
void TestSearch::substrings()
{
    QFETCH(QString, needle);
    QFETCH(QString, haystack);
    Mail mail = sample();
    // The quotes hold needles with a space, such as "😀 ok", together as one value. A needle in the
    // table must therefore not contain a quote itself.
    const SearchQuery parsed(u"subject:\""_s + needle + u'"');
    SearchQuery byHand;
    // Skips the parser and with it the lowering of the value. "McDonald" is found when parsed, but
    // by hand it is not, because the lowered subject holds only "mcdonald".
    byHand.groups = {{op(u"subject"_s, needle)}};
    QList<Mail> rows;
    // 18 offsets go round the eight-unit step more than twice, and nine units behind the value
    // leave room for a full step after it. That makes 36 subjects per case. No needle contains the
    // padding character, so the padding cannot create a match.
    for (int before = 0; before <= 17; ++before) {
        for (int after : {0, 9}) {
            mail.subject = QString(before, u'~') + haystack + QString(after, u'~');
            QCOMPARE(parsed.matches(mail, {}, {}, mail.date), containsLowered(mail.subject, lowered(needle)));
            QCOMPARE(byHand.matches(mail, {}, {}, mail.date), containsLowered(mail.subject, needle));
            rows.append(mail);
        }
    }
    // The same rows side by side in the list's folded text, each judged alone.
    SearchText folded;
    folded.update(rows);
    const SearchQuery::Found foundParsed = parsed.find(folded), foundByHand = byHand.find(folded);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QCOMPARE(parsed.matches(rows[i], i, foundParsed, {}, {}, mail.date),
                 containsLowered(rows[i].subject, lowered(needle)));
        QCOMPARE(byHand.matches(rows[i], i, foundByHand, {}, {}, mail.date), containsLowered(rows[i].subject, needle));
    }
}

// In the folded text every row's fields lie back to back: a value never matches across
// two rows or two fields, and the text follows the rows as they change.
void TestSearch::foldedTextKeepsRowsApart()
{
    Mail first = sample(), second = sample();
    // The name ends in "Ab" and the address starts with "cd", so the two read "abcd" when they lie
    // back to back without anything between them.
    first.fromName = u"Ann Ab"_s;
    first.fromEmail = u"cd@x.example"_s;
    first.subject = u"end of one"_s;
    second.fromName = u"Bo"_s;
    second.subject = u"start of two"_s;
    QList<Mail> rows{first, second};
    SearchText folded;
    folded.update(rows);
    // Returns the numbers of the matching rows. It sees rows and folded by reference, so
    // folded.update(rows) has to run after each change to the rows and before the next call;
    // otherwise the hits belong to the old text.
    const auto hits = [&](const QString &text) {
        const SearchQuery query(text);
        const SearchQuery::Found found = query.find(folded);
        QList<qsizetype> result;
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (query.matches(rows[i], i, found, {}, {}, first.date))
                result.append(i);
        return result;
    };
    QCOMPARE(hits(u"abcd"_s), QList<qsizetype>{});          // name, then address
    QCOMPARE(hits(u"\"onestart\""_s), QList<qsizetype>{});  // one row, then the next
    QCOMPARE(hits(u"subject:start"_s), QList<qsizetype>{1});
    QCOMPARE(hits(u"from:bo"_s), QList<qsizetype>{1});
    QCOMPARE(hits(u"START -from:ann"_s), QList<qsizetype>{1});

    // The new snippet replaces "Prices drop" in row 0, so "prices" may be found only in row 1
    // afterwards. Row 1 changes just a label, and its words must survive the update.
    rows[0].snippet = u"Freshly arrived words"_s;
    rows[1].labels.insert(u"UNREAD"_s);
    folded.update(rows);
    QCOMPARE(hits(u"freshly"_s), QList<qsizetype>{0});
    QCOMPARE(hits(u"prices"_s), QList<qsizetype>{1});
    // With the first row gone, the second moves up to number 0. Its hits must move with it, and
    // the words of the removed row must be gone.
    rows.removeFirst();
    folded.update(rows);
    QCOMPARE(folded.rows(), 1);
    QCOMPARE(hits(u"freshly"_s), QList<qsizetype>{});
    QCOMPARE(hits(u"prices"_s), QList<qsizetype>{0});
}

// A one-word search copied out of a subject finds that subject.
void TestSearch::copiedWordFindsItsSubject_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("word");
    QTest::newRow("dotted İ") << u"Trip to İstanbul"_s << u"İstanbul"_s;
    QTest::newRow("dotted İ in capitals") << u"İZMİR OFFICE"_s << u"İZMİR"_s;
    QTest::newRow("Deseret capital") << u"𐐀𐐨 notes"_s << u"𐐀𐐨"_s;
    QTest::newRow("Osage capital") << u"about 𐒰𐓘 today"_s << u"𐒰𐓘"_s;
    QTest::newRow("Adlam capital") << u"𞤀𞤢 group"_s << u"𞤀𞤢"_s;
    // These letters have no other case, so they must come through unchanged both in the subject
    // and in the typed word.
    QTest::newRow("mathematical bold") << u"𝐀𝐁 letter"_s << u"𝐀𝐁"_s;
    // Typed in the other case, the word still finds it.
    QTest::newRow("Deseret typed small") << u"𐐀𐐨 notes"_s << u"𐐨𐐨"_s;
    QTest::newRow("Osage typed capital") << u"about 𐓘𐓘 today"_s << u"𐒰𐒰"_s;
    QTest::newRow("Greek typed small") << u"Ο ΛΌΓΟΣ"_s << u"λόγος"_s;
    QTest::newRow("Greek typed capital") << u"ο λόγος"_s << u"ΛΌΓΟΣ"_s;
}

// The word goes in without quotes, once as a plain word and once as an operator's value, so both
// ways of reading it must treat letters outside the BMP alike.
void TestSearch::copiedWordFindsItsSubject()
{
    QFETCH(QString, subject);
    QFETCH(QString, word);
    Mail mail = sample();
    mail.subject = subject;
    QVERIFY(SearchQuery(word).matches(mail, {}, {}, mail.date));
    QVERIFY(SearchQuery(u"subject:"_s + word).matches(mail, {}, {}, mail.date));
}

// No criteria at all come back for a single plain word and for a query without groups. A phrase or
// a negated word does give criteria.
void TestSearch::imap_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("criteria");

    QTest::newRow("one word") << "dentist" << std::optional<QString>();
    QTest::newRow("nothing") << "label:x" << std::optional<QString>();
    QTest::newRow("one phrase") << "\"big sale\"" << std::optional(u"TEXT \"big sale\""_s);
    QTest::newRow("negated word") << "-spam" << std::optional(u"NOT TEXT \"spam\""_s);
    QTest::newRow("negated inside OR") << "a OR -b" << std::optional(u"OR TEXT \"a\" NOT TEXT \"b\""_s);
    // Typed as a\b. In an IMAP quoted string a backslash must itself be escaped, so the criteria
    // carry a\\b.
    QTest::newRow("backslash doubled") << "subject:a\\b" << std::optional(u"SUBJECT \"a\\\\b\""_s);
    QTest::newRow("to:me and from") << "to:me from:ann" << std::optional(u"TO \"me@home.example\" FROM \"ann\""_s);
    // in:anywhere sets no limit and adds nothing to the criteria, so only the two words remain.
    QTest::newRow("in:anywhere alone") << "in:anywhere x y" << std::optional(u"TEXT \"x\" TEXT \"y\""_s);
    QTest::newRow("newer_than") << "newer_than:1d is:starred" << std::optional(u"SINCE 9-Mar-2026 FLAGGED"_s);
    // A month counts as 31 days, and 31 days before 10 March 2026 is 7 February. SINCE and BEFORE
    // take a date without a time, so the noon that imap() passes does not show.
    QTest::newRow("older_than") << "older_than:1m" << std::optional(u"BEFORE 7-Feb-2026"_s);
    // IMAP's OR stands in front of exactly two keys, so a chain of three nests: OR a (OR b c).
    // Keys that simply follow each other mean AND, which is how d joins.
    QTest::newRow("OR chain") << "a OR b OR c d" << std::optional(u"OR TEXT \"a\" OR TEXT \"b\" TEXT \"c\" TEXT \"d\""_s);
}

void TestSearch::imap()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, criteria);
    QCOMPARE(SearchQuery(text).imap(me, QDateTime(QDate(2026, 3, 10), QTime(12, 0))), criteria);
}

void TestSearch::valuesStayInsideTheirQuotes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("me");
    QTest::addColumn<QStringList>("atoms");
    QTest::addColumn<QStringList>("strings");

    QTest::newRow("phrase with CR LF") << "\"a\r\nb\" x" << me << QStringList{u"TEXT"_s, u"TEXT"_s}
                                       << QStringList{u"a\r\nb"_s, u"x"_s};
    // The line break and the words behind it must come back as one string next to a single TEXT
    // atom. The value is in lower case because parsing lowers it.
    QTest::newRow("command after a line break")
        << "\"x\r\nA1 DELETE INBOX\"" << me << QStringList{u"TEXT"_s} << QStringList{u"x\r\na1 delete inbox"_s};
    // The _s literal keeps its full length, NUL included. A plain C string would end at the NUL
    // and the row would test something else.
    QTest::newRow("NUL, for the writer to refuse") << u"\"a\u0000b c\""_s << me << QStringList{u"TEXT"_s}
                                                   << QStringList{u"a\u0000b c"_s};
    QTest::newRow("8-bit text") << "subject:\"café menu\"" << me << QStringList{u"SUBJECT"_s} << QStringList{u"café menu"_s};
    // This value enters through the own address instead of the typed text, so escaping has to
    // cover that path as well.
    QTest::newRow("backslash and quote in me") << "from:me is:read" << u"a\\\"b\r\n"_s << QStringList{u"FROM"_s, u"SEEN"_s}
                                               << QStringList{u"a\\\"b\r\n"_s};
}

// The IMAP client sends a quoted value with CR, LF or 8-bit text as a literal; that
// works only when each value arrives whole inside its quotes, never in the command.
void TestSearch::valuesStayInsideTheirQuotes()
{
    QFETCH(QString, text);
    // Hides the constant of the same name, so that a row can bring its own address.
    QFETCH(QString, me);
    QFETCH(QStringList, atoms);
    QFETCH(QStringList, strings);
    // None of the rows has a term that depends on the date, so the current time cannot change the
    // result.
    const auto criteria = SearchQuery(text).imap(me, QDateTime::currentDateTime());
    // On failure QVERIFY leaves the function, so the optional is not read below while it is empty.
    QVERIFY(criteria);
    const Wire wire = read(*criteria);
    QVERIFY(wire.ok);
    QCOMPARE(wire.atoms, atoms);
    QCOMPARE(wire.strings, strings);
}

// Gives a main() without a GUI application. The class is declared in a .cpp file, so its moc
// output has to be included after it.
QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
