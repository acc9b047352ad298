/*
 * Feeds model answers to Gen::parse and checks which parts come out: prose, message cards, tables,
 * people and actions. A fenced block is read as JSON, held to limits and checked against the known
 * message ids, and what is left over stays prose. Separate tables cover how a cell is read as an
 * amount and how such amounts add up to a total row. The last test covers the helpers that turn
 * parts into plain text, list their message ids and shorten a string.
 */
#include "ask/Gen.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Gen::Part;

// The data tables below carry these types as columns, which needs them known to Qt's meta-type
// system.
Q_DECLARE_METATYPE(QList<Gen::Part>)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<QStringList>)

namespace {

// The messages an answer may refer to. A number counts from 1, so 2 means a/2 and 5 means nothing.
const QStringList ids{u"a/1"_s, u"a/2"_s, u"a/3"_s};

QString block(const QString &json)
{
    return u"```tidewick\n"_s + json + u"\n```"_s;
}

QString people(int count)
{
    QStringList list;
    // Numbered from 0. The pattern has %1 twice, and the one arg() call fills both.
    for (int i = 0; i < count; ++i)
        list.append(uR"({"name":"P%1","email":"p%1@x.example"})"_s.arg(i));
    return block(uR"({"type":"people","people":[)"_s + list.join(u',') + u"]}"_s);
}

} // namespace

// The answer-block reader over the answers a model writes, good and bad.
class GenTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("cite");
        QTest::addColumn<QList<Part>>("parts");

        // Only [2] has a message among the three ids; [5] gets no card, but the prose keeps both
        // markers.
        QTest::newRow("citations become cards, in range only")
            << u"See [2] and [5]."_s << true << QList<Part>{Part::makeText(u"See [2] and [5]."_s), Part::makeMessages({u"a/2"_s})};
        QTest::newRow("no citation cards without cite")
            << u"See [2]."_s << false << QList<Part>{Part::makeText(u"See [2]."_s)};
        // The citations read 3, 1, 2, 3. The second 3 adds nothing, so the cards are a/3, a/1,
        // a/2.
        QTest::newRow("at most 6 cited, in order of first citation")
            << u"[3] [1, 2] [3]"_s << true << QList<Part>{Part::makeText(u"[3] [1, 2] [3]"_s), Part::makeMessages({u"a/3"_s, u"a/1"_s, u"a/2"_s})};
        QTest::newRow("an unclosed block runs to the end")
            << u"Here:\n```tidewick\n{\"type\":\"messages\",\"emails\":[1]}"_s << true
            << QList<Part>{Part::makeText(u"Here:"_s), Part::makeMessages({u"a/1"_s})};
        QTest::newRow("an empty answer") << QString() << true << QList<Part>{};
        // Number 8 is out of range, so the block yields no part. The prose before and after it
        // must become one text with a single line break, not two parts.
        QTest::newRow("a block with nothing real joins the prose around it")
            << u"Before\n"_s + block(uR"({"type":"messages","emails":[8]})"_s) + u"\nafter"_s << true
            << QList<Part>{Part::makeText(u"Before\nafter"_s)};
        // Cards named in a block appear even with cite off, which only governs markers in prose.
        QTest::newRow("json fence, any case, spaces around")
            << u"  ```JSON  \n{\"type\":\"messages\",\"ids\":[\"a/3\"]}\n ``` "_s << false << QList<Part>{Part::makeMessages({u"a/3"_s})};
        QTest::newRow("another language's fence is prose")
            << u"```python\nx = 1\n```"_s << false << QList<Part>{Part::makeText(u"```python\nx = 1\n```"_s)};
        // "[2]" gives a/2, the id gives a/3, and 1.9 loses its fraction and gives a/1. The other
        // entries must add no card; 1e300 is also far beyond any integer type, so it has to be
        // range-checked before a conversion.
        QTest::newRow("references: \"[2]\", an id, a fraction, 1e300, \"--3\", \"+1\"")
            << block(uR"({"type":"messages","emails":["[2]","a/3",1.9,1e300,"--3","+1",-1,"zz/9"]})"_s) << false
            << QList<Part>{Part::makeMessages({u"a/2"_s, u"a/3"_s, u"a/1"_s})};
        // Only the last entry is one plain address. The others hold a comma, parentheses, angle
        // brackets, two @ signs or nothing before the @.
        QTest::newRow("a list of addresses is no person")
            << block(uR"({"type":"people","people":[{"name":"Two","email":"a@x.org,b@y.org"},{"name":"Q","email":"q(x)@x.org"},{"email":"<c@z.org>"},{"email":"d@e@f.org"},{"email":"@x.org"},{"email":"ok@x.org"}]})"_s)
            << false << QList<Part>{Part::makePeople({{QString(), u"ok@x.org"_s}})};
        QTest::newRow("a quoted address is no person")
            << block(u"{\"type\":\"people\",\"people\":[{\"email\":\"\\\"q\\\"@x.org\"}]}"_s) << false << QList<Part>{};
        // The first twelve people are kept in their order, P0 to P11.
        QList<Gen::Person> twelve;
        for (int i = 0; i < 12; ++i)
            twelve.append({u"P%1"_s.arg(i), u"p%1@x.example"_s.arg(i)});
        QTest::newRow("15 people keep 12") << people(15) << false << QList<Part>{Part::makePeople(twelve)};
        // The parentheses matter: they ask for four copies of one action.
        QList<Gen::Act> four(4, Gen::Act{u"search"_s, {}, {}, u"x"_s});
        QTest::newRow("6 actions keep 4")
            << block(uR"({"type":"actions","actions":[{"do":"search","query":"x"},{"do":"search","query":"x"},{"do":"search","query":"x"},{"do":"search","query":"x"},{"do":"search","query":"x"},{"do":"search","query":"x"}]})"_s)
            << false << QList<Part>{Part::makeActions(four)};
        // "Star" is lower-cased and taken from "kind" in place of "do", and a single "id" becomes
        // a list of one. In the raw string \n is a JSON escape, so the query really holds a line
        // break once it is parsed.
        QTest::newRow("actions: kind from kind, reply by id, a query with a line break is dropped")
            << block(uR"({"type":"actions","actions":[{"kind":"Star","label":"Star it","ids":["a/1"]},{"do":"reply","id":"a/2"},{"do":"search","query":"a\nb"}]})"_s)
            << false
            << QList<Part>{Part::makeActions({{u"star"_s, u"Star it"_s, {u"a/1"_s}, {}}, {u"reply"_s, {}, {u"a/2"_s}, {}}})};
        // Numeric headings become text. The row has four cells and is padded to the six columns
        // kept: 1.5 stays "1.5", true becomes "1" and null an empty cell.
        QTest::newRow("8 columns keep 6; no total with one row")
            << block(uR"({"type":"table","columns":[1,2,3,4,5,6,7,8],"rows":[["a",1.5,true,null]]})"_s) << false
            << QList<Part>{Part::makeTable({{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s},
                                            {{u"a"_s, u"1.5"_s, u"1"_s, {}, {}, {}}},
                                            std::nullopt})};
        // The JSON is shown without its fences.
        QTest::newRow("a table without columns is prose")
            << block(uR"({"type":"table","rows":[["a"]]})"_s) << false
            << QList<Part>{Part::makeText(uR"({"type":"table","rows":[["a"]]})"_s)};
    }
    void parse()
    {
        QFETCH(QString, answer);
        QFETCH(bool, cite);
        QFETCH(QList<Part>, parts);
        // The message ids are the same for every row; only the answer and the cite flag vary.
        QCOMPARE(Gen::parse(answer, ids, cite), parts);
    }

    // A megabyte of prose with a block at its end reads whole and in one piece.
    void bigAnswer()
    {
        // 200,000 times five characters, less the trailing space, makes 999,999.
        const QString prose = QString(u"word "_s).repeated(200'000).trimmed();
        const QList<Part> parts = Gen::parse(prose + u'\n' + block(uR"({"type":"messages","ids":["a/1"]})"_s), ids, true);
        QCOMPARE(parts.size(), 2);
        // The line break before the block belongs to neither part, so the text is exactly as long
        // as the prose.
        QCOMPARE(parts[0].text.size(), prose.size());
        QCOMPARE(parts[1], Part::makeMessages({u"a/1"_s}));
    }

    void amount_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<std::optional<double>>("value");
        QTest::newRow("dollars with thousands") << u"$1,234.50"_s << std::optional<double>(1234.5);
        // U+2212 is the typographic minus, accepted like a hyphen and allowed in front of the
        // currency sign.
        QTest::newRow("minus sign, euro") << u"\u2212€3"_s << std::optional<double>(-3);
        QTest::newRow("spaces dropped") << u"£ 1 000"_s << std::optional<double>(1000);
        QTest::newRow("a date") << u"Nov 2"_s << std::optional<double>();
        // Hyphens between digits must not be dropped or read as a sign, or dates would be summed.
        QTest::newRow("an ISO date") << u"2026-11-02"_s << std::optional<double>();
        QTest::newRow("two minus signs") << u"--3"_s << std::optional<double>();
        // U+0663 is the Arabic-Indic digit three: digits count by their value, not only in ASCII.
        QTest::newRow("other digits") << u"\u0663"_s << std::optional<double>(3);
    }
    void amount()
    {
        QFETCH(QString, cell);
        QFETCH(std::optional<double>, value);
        // Compares optionals, so "not an amount" stays different from an amount of 0.
        QCOMPARE(Gen::amount(cell), value);
    }

    void total_data()
    {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<std::optional<QStringList>>("total");
        QTest::newRow("whole numbers") << QList<QStringList>{{u"a"_s, u"3"_s}, {u"b"_s, u"4"_s}}
                                       << std::optional<QStringList>({u"Total"_s, u"7"_s});
        QTest::newRow("one row") << QList<QStringList>{{u"a"_s, u"$3"_s}} << std::optional<QStringList>();
        // One cell that is no amount leaves the column without a sum, and with no sum there is no
        // total row.
        QTest::newRow("not an amount") << QList<QStringList>{{u"a"_s, u"x"_s}, {u"b"_s, u"4"_s}} << std::optional<QStringList>();
        // The sum keeps the dollar sign, and because one amount has decimals it shows two: 1.50 +
        // 2 gives $3.50.
        QTest::newRow("an empty cell is skipped")
            << QList<QStringList>{{u"a"_s, u"$1.50"_s}, {u"b"_s, {}}, {u"c"_s, u"$2"_s}}
            << std::optional<QStringList>({u"Total"_s, u"$3.50"_s});
        // There are two rows but only one amount, and a sum needs at least two.
        QTest::newRow("one non-empty cell does not sum")
            << QList<QStringList>{{u"a"_s, u"5"_s}, {u"b"_s, {}}} << std::optional<QStringList>();
        // -2 - 0.5 + 1 is -1.5, written with the minus before the currency sign and with two
        // decimals.
        QTest::newRow("negative, with decimals")
            << QList<QStringList>{{u"a"_s, u"-€2"_s}, {u"b"_s, u"-€0.5"_s}, {u"c"_s, u"€1"_s}}
            << std::optional<QStringList>({u"Total"_s, u"-€1.50"_s});
        // The sum is 2^71, too large for a 64-bit integer, so it has to be formatted without
        // passing through one.
        QTest::newRow("a sum beyond any integer")
            << QList<QStringList>{{u"a"_s, u"1180591620717411303424"_s}, {u"b"_s, u"1180591620717411303424"_s}}
            << std::optional<QStringList>({u"Total"_s, u"2361183241434822606848"_s}); // 2^70 twice, exact in a double
    }
    void total()
    {
        QFETCH(QList<QStringList>, rows);
        QFETCH(std::optional<QStringList>, total);
        QCOMPARE(Gen::total(rows), total);
    }

    void plainAndRefs()
    {
        const QList<Part> parts{Part::makeText(u"Hi"_s), Part::makeMessages({u"a/1"_s, u"a/2"_s}),
                                Part::makeTable({{u"A"_s, u"B"_s}, {{u"1"_s, u"2"_s}}, QStringList{u"Total"_s, u"2"_s}}),
                                Part::makePeople({{u"T"_s, u"t@x.org"_s}}),
                                Part::makeActions({{u"reply"_s, {}, {u"a/1"_s}, {}}})};
        // Each part other than prose becomes one line in parentheses. The table's total row is
        // left out, people appear by address and actions by kind.
        QCOMPARE(Gen::plain(parts),
                 u"Hi\n(showed 2 emails)\n(table: A | B; 1 | 2)\n(people: t@x.org)\n(offered: reply)"_s);
        // Duplicates stay: a/1 comes once from the cards and again from the reply action.
        QCOMPARE(Gen::refs(parts), (QStringList{u"a/1"_s, u"a/2"_s, u"a/1"_s}));
        // Each accented letter is two code units, e and a combining accent. A prefix of 2 keeps
        // two whole letters, four units, and never parts a letter from its accent.
        QCOMPARE(Gen::prefix(u"e\u0301e\u0301e"_s, 2), u"e\u0301e\u0301"_s);
    }
};

QTEST_GUILESS_MAIN(GenTest)
#include "tst_gen.moc"
