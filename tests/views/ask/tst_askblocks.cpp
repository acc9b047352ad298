/*
 * Calls the C++ helpers behind the Ask views directly, without opening a window or loading QML,
 * and compares the texts, rows and sizes they return with literal values or with a fresh
 * computation. Made-up mails go into a MailIndex, where titles, people lines and tool cards look
 * messages up by account and gid. Two cases depend on order within themselves: the part list and
 * the row dates each take one object through successive inputs, since what it keeps from the
 * earlier ones is being checked. The cases share nothing but the mail() helper and the account
 * prefix, so they can run in any order.
 */
#include "views/ask/AskBlocks.h"
#include "views/ask/AskTranscript.h"
#include "views/ask/FlowRow.h"
#include "model/Fmt.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The account is the same for every mail made here, so gid alone tells two of them apart. Passing
// one gid twice gives two mails with one key, which toolCard() relies on.
Mail mail(const QString &gid, const QString &name, const QString &email, const QString &subject = u"Hi"_s)
{
    Mail m;
    m.account = u"a@x.example"_s;
    m.gid = gid;
    m.fromName = name;
    m.fromEmail = email;
    m.subject = subject;
    return m;
}

// Ends in the slash that joins account and gid: account + "1" is the id under which mail(u"1"_s,
// …) is found. It must stay in step with the account set in mail().
const QString account = u"a@x.example/"_s;

} // namespace

// The decisions of the Ask views, as the views draw them.
class AskBlocksTest : public QObject {
    Q_OBJECT

private slots:
    // While a text streams its blocks keep their rows: a block that did not change is not
    // drawn again, a new one is inserted, a changed one redrawn, and the rows always read
    // as the blocks now are.
    void aTextsBlocksChangeByRow()
    {
        using Part = Gen::Part;
        // Lives through all the steps, so that each update is compared with the rows the step
        // before left behind. A new list per step would report insertions only.
        AskPartList list;
        AskContext context;
        QSignalSpy changed(&list, &AskPartList::dataChanged);
        QSignalSpy inserted(&list, &AskPartList::rowsInserted);
        QSignalSpy removed(&list, &AskPartList::rowsRemoved);
        // Reads the rows through the model's own data(), as a view would, so a row that was
        // changed inside but is served stale shows up here.
        const auto rows = [&list] {
            QVariantList out;
            for (int i = 0; i < list.rowCount(); ++i)
                out.append(list.data(list.index(i), AskPartList::PartRole));
            return out;
        };
        // The same part stands in the first three steps, where it must cause no signal of its own.
        const Part cards = Part::makeMessages({account + u"1"_s});
        // From an empty list the first step inserts 2 rows. The second adds "And" below them, the
        // third turns that row into "And more" in place. The last goes from 3 parts to 1: row 0 is
        // changed and the other 2 are removed, hence {1, 0, 2}.
        const QList<QList<Part>> steps{
            {Part::makeText(u"Two **people**"_s), cards},
            {Part::makeText(u"Two **people**"_s), cards, Part::makeText(u"And"_s)},
            {Part::makeText(u"Two **people**"_s), cards, Part::makeText(u"And more"_s)},
            {Part::makeText(u"Done"_s)},
        };
        // Per step: the rows changed, inserted and removed.
        const QList<std::array<int, 3>> expected{{0, 2, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 2}};
        for (qsizetype i = 0; i < steps.size(); ++i) {
            // The spies pile up signals across updates; emptied here, they count this step alone.
            changed.clear();
            inserted.clear();
            removed.clear();
            list.update(steps[i], context, false);
            // One signal may cover several rows: its arguments 1 and 2 are the first and last row,
            // both included. Rows 0 to 1 count as 1 - 0 + 1 = 2, so the totals hold whether rows
            // come singly or in one batch.
            int added = 0, gone = 0;
            for (const QList<QVariant> &args : std::as_const(inserted))
                added += args[2].toInt() - args[1].toInt() + 1;
            for (const QList<QVariant> &args : std::as_const(removed))
                gone += args[2].toInt() - args[1].toInt() + 1;
            // Changes are counted by signal, not by row, so one dataChanged over two rows would
            // count as 1. The outer parentheses keep the commas in the braces from splitting the
            // macro's arguments.
            QCOMPARE((std::array<int, 3>{int(changed.size()), added, gone}), expected[i]);
            // Right counts could still leave wrong content, so the rows are also compared with the
            // parts worked out afresh from this step.
            QCOMPARE(rows(), AskParts::parts(steps[i], context));
        }
    }

    // The kept texts read as Fmt's own: two of today's rows an hour apart, rows of one
    // earlier day, another month and last year; and once the day turns, this morning's
    // rows read as a day, no longer as a time.
    void rowDatesAreFmtDates()
    {
        // One object serves both days, so texts kept for the first are there to go stale on the
        // second.
        RowDates dates;
        const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
        // The row a minute before noon comes first and last: asked again after other days, months
        // and years, it must still read the same. On the second pass, with the day at 16 June,
        // that 11:59 row belongs to yesterday.
        const QList<QDateTime> rows{now.addSecs(-60),        now.addSecs(-3600), now.addDays(-1),
                                    now.addDays(-1).addSecs(-7200), now.addMonths(-2), now.addYears(-1),
                                    now.addSecs(-60)};
        for (const QDateTime &day : {now, now.addDays(1)})
            for (const QDateTime &row : rows)
                QCOMPARE(dates.text(row, day), Fmt::date(row, day));
    }

    void arrange_data()
    {
        // Qt Test runs arrange() once for each row added here. Values are matched to columns by
        // order and exact type, which is why the widths are written 100.0 and not 100.
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<QSizeF>>("items");
        QTest::addColumn<QList<QList<int>>>("rows");
        QTest::addColumn<QSizeF>("size");
        // With the gap of 8, the first two take 40 + 8 + 50 = 98 and all three 98 + 8 + 60 = 166.
        // A row is as high as its highest item, so two rows come to 20 + 8 + 15 = 43.
        const QList<QSizeF> three{{40, 10}, {50, 20}, {60, 15}};
        QTest::newRow("two rows") << 100.0 << three << QList<QList<int>>{{0, 1}, {2}} << QSizeF(98, 43);
        QTest::newRow("98 still fits two") << 98.0 << three << QList<QList<int>>{{0, 1}, {2}} << QSizeF(98, 43);
        // One below the 98 that two items need. Three rows are as wide as the widest item, 60, and
        // 10 + 8 + 20 + 8 + 15 = 61 high.
        QTest::newRow("97 gives one a row") << 97.0 << three << QList<QList<int>>{{0}, {1}, {2}} << QSizeF(60, 61);
        QTest::newRow("no width: one row") << qInf() << three << QList<QList<int>>{{0, 1, 2}} << QSizeF(166, 20);
        // An item wider than the room is neither dropped nor shrunk: it gets a row of its own, and
        // the size reports its full 40. The next item starts a new row, so the height is 10 + 8 +
        // 10 = 28.
        QTest::newRow("too wide overflows alone") << 30.0 << QList<QSizeF>{{40, 10}, {10, 10}}
                                                  << QList<QList<int>>{{0}, {1}} << QSizeF(40, 28);
        // Nothing to place gives no rows at all, rather than one empty row, and no gap is counted
        // into the size.
        QTest::newRow("no items") << 100.0 << QList<QSizeF>{} << QList<QList<int>>{} << QSizeF(0, 0);
    }
    void arrange()
    {
        QFETCH(double, width);
        QFETCH(QList<QSizeF>, items);
        QFETCH(QList<QList<int>>, rows);
        QFETCH(QSizeF, size);
        // The gap of 8 is passed here and again to size(); the two must agree, or the size would
        // not be that of the rows laid out.
        const QList<FlowRow::Row> got = FlowRow::arrange(width, items, 8);
        QList<QList<int>> indexes;
        for (const FlowRow::Row &row : got)
            indexes.append(row.items);
        QCOMPARE(indexes, rows);
        QCOMPARE(FlowRow::size(got, 8), size);
    }

    void title_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("title");
        // Message 3 is not in the index title() builds, yet it counts in "Archive these 3": the
        // number comes from the ids, not from the mails found.
        const QStringList three{account + u"1"_s, account + u"2"_s, account + u"3"_s};
        QTest::newRow("label wins") << u"archive"_s << u"Clear these out"_s << three << QString() << u"Clear these out"_s;
        QTest::newRow("archive three") << u"archive"_s << QString() << three << QString() << u"Archive these 3"_s;
        QTest::newRow("archive one") << u"archive"_s << QString() << three.mid(0, 1) << QString() << u"Archive it"_s;
        QTest::newRow("star two") << u"star"_s << QString() << three.mid(0, 2) << QString() << u"Star these 2"_s;
        QTest::newRow("star one") << u"star"_s << QString() << three.mid(0, 1) << QString() << u"Star it"_s;
        QTest::newRow("reply: sender name") << u"reply"_s << QString() << three.mid(0, 1) << QString()
                                            << u"Draft reply to Tamsin Quillan"_s;
        // Message 2 has an empty sender name, so the title falls back to its address; with no
        // cached mail at all, as for id 9 below, it says "them".
        QTest::newRow("reply: address") << u"reply"_s << QString() << QStringList{account + u"2"_s} << QString()
                                        << u"Draft reply to ann@x.example"_s;
        QTest::newRow("reply: not cached") << u"reply"_s << QString() << QStringList{account + u"9"_s} << QString()
                                           << u"Draft reply to them"_s;
        QTest::newRow("search") << u"search"_s << QString() << QStringList() << u"from:apple"_s
                                << u"Search \u201Cfrom:apple\u201D"_s;
    }
    void title()
    {
        QFETCH(QString, kind);
        QFETCH(QString, label);
        QFETCH(QStringList, ids);
        QFETCH(QString, query);
        QFETCH(QString, title);
        const MailIndex index({mail(u"1"_s, u"Tamsin Quillan"_s, u"t@q.example"_s), mail(u"2"_s, QString(), u"ann@x.example"_s)});
        QCOMPARE(PartView::title({kind, label, ids, query}, index), title);
    }

    void prose_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        // The html column holds only the inner markup; prose() adds the span around it.
        QTest::newRow("escaped") << u"<b>x</b> & \"y\""_s << u"&lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot;"_s;
        QTest::newRow("strong and emphasis") << u"**Dorian** wants *it* now"_s << u"<b>Dorian</b> wants <i>it</i> now"_s;
        QTest::newRow("strong with underscores") << u"__big__ deal"_s << u"<b>big</b> deal"_s;
        QTest::newRow("snake_case stays") << u"a_b_c"_s << u"a_b_c"_s;
        QTest::newRow("inline code keeps its stars") << u"run `a*b*c` now"_s << u"run <code>a*b*c</code> now"_s;
        QTest::newRow("https link") << u"see [the page](https://x.example/a?b=1&c=2)"_s
                                    << u"see <a href=\"https://x.example/a?b=1&amp;c=2\">the page</a>"_s;
        QTest::newRow("mailto link") << u"[write](mailto:ann@x.example)"_s << u"<a href=\"mailto:ann@x.example\">write</a>"_s;
        // A target that is not turned into a link keeps its brackets and address as plain text, so
        // the reader sees what was written.
        QTest::newRow("other schemes stay as written") << u"[x](javascript:alert(1))"_s << u"[x](javascript:alert(1))"_s;
        QTest::newRow("file link stays") << u"[x](file:///etc/passwd)"_s << u"[x](file:///etc/passwd)"_s;
        QTest::newRow("image syntax stays") << u"![logo](https://x.example/t.png)"_s << u"![logo](https://x.example/t.png)"_s;
        // The quote in the address becomes &quot;, so it cannot end the href attribute and start
        // another one.
        QTest::newRow("quotes cannot leave the link") << u"[x](https://x.example/\"onclick=)"_s
                                                      << u"<a href=\"https://x.example/&quot;onclick=\">x</a>"_s;
        QTest::newRow("block syntax stays, lines kept") << u"# Title\n- one\n- two"_s << u"# Title<br>- one<br>- two"_s;
        QTest::newRow("lone star") << u"2 * 3 = 6"_s << u"2 * 3 = 6"_s;
        QTest::newRow("unclosed strong") << u"**open"_s << u"**open"_s;
        QTest::newRow("escaped star") << u"\\*not\\*"_s << u"*not*"_s;
    }
    void prose()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        // pre-wrap keeps runs of spaces and leading blanks, which rich text would otherwise fold
        // into one.
        QCOMPARE(AskText::html(text), u"<span style=\"white-space: pre-wrap\">"_s + html + u"</span>"_s);
    }

    void tableAlignment_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QList<bool>>("trailing");
        const QStringList columns{u"Merchant"_s, u"Amount"_s, u"Date"_s};
        // "Nov 2" holds a digit but is no amount, so its column stays leading.
        QTest::newRow("amount column") << columns << QList<QStringList>{{u"Apple"_s, u"$9.99"_s, u"Nov 2"_s}}
                                       << QList<bool>{false, true, false};
        QTest::newRow("first row decides") << columns
                                           << QList<QStringList>{{u"Apple"_s, u"soon"_s, u"Nov 2"_s}, {u"B"_s, u"$1"_s, u"$2"_s}}
                                           << QList<bool>{false, false, false};
        // The row has two cells for three columns; the missing one counts as no amount, and the
        // result still has one entry per column.
        QTest::newRow("first column always leading") << columns << QList<QStringList>{{u"$5"_s, u"$9.99"_s}}
                                                     << QList<bool>{false, true, false};
        QTest::newRow("no rows") << columns << QList<QStringList>{} << QList<bool>{false, false, false};
    }
    void tableAlignment()
    {
        QFETCH(QStringList, columns);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QList<bool>, trailing);
        QCOMPARE(TableBlock::trailing({columns, rows, std::nullopt}), trailing);
    }

    void peopleLine()
    {
        // The first two addresses differ only in case and count as one person's, hence "2 emails".
        // An address with no mail in the index gets no count at all, not "0 emails".
        const MailIndex index({mail(u"1"_s, u"T"_s, u"T@Q.example"_s), mail(u"2"_s, u"T"_s, u"t@q.example"_s),
                               mail(u"3"_s, u"A"_s, u"a@x.example"_s)});
        QCOMPARE(PeopleBlock::line({u"T"_s, u"t@q.example"_s}, index), u"t@q.example · 2 emails"_s);
        QCOMPARE(PeopleBlock::line({u""_s, u"a@x.example"_s}, index), u"a@x.example · 1 email"_s);
        QCOMPARE(PeopleBlock::line({u"N"_s, u"n@x.example"_s}, index), u"n@x.example"_s);
    }

    void toolCard()
    {
        // Older and newer share gid 1 and so one key, with different subjects to tell which of
        // them a lookup took.
        Mail older = mail(u"1"_s, u"Old"_s, u"o@x.example"_s, u"Before"_s);
        Mail newer = mail(u"1"_s, u"New"_s, u"n@x.example"_s, u"After"_s);
        const MailIndex index({older, newer, mail(u"2"_s, QString(), u"b@x.example"_s, QString())});
        Step search;
        search.kind = Step::Kind::tool;
        search.tool = u"search_mail"_s;
        // Rows come in the order of these ids, not of the index. Id 9 is not cached and is left
        // out, so three ids give two rows.
        search.ids = {account + u"2"_s, account + u"9"_s, account + u"1"_s};
        search.text = u"[…]"_s;
        QVERIFY(ToolCard::rows(search, index).isEmpty()); // still running
        search.ok = true;
        const QList<Mail> rows = ToolCard::rows(search, index);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].gid, u"2"_s);
        QCOMPARE(rows[1].subject, u"After"_s); // the later of two rows with one key
        // Copies the ids and the ok too, so the empty result below is due to the tool's name
        // alone.
        Step read = search;
        read.tool = u"read_message"_s;
        QVERIFY(ToolCard::rows(read, index).isEmpty());
        read.input = {{u"id"_s, account + u"2"_s}};
        QCOMPARE(ToolCard::cachedSubject(read, index), u"(no subject) · b@x.example"_s);
        read.input = {{u"id"_s, account + u"1"_s}};
        // Here the earlier of the two mails with this key is taken, while rows() above took the
        // later. A lookup shared by both would break one of these checks.
        QCOMPARE(ToolCard::cachedSubject(read, index), u"Before · Old"_s);
        read.input = {};
        QCOMPARE(ToolCard::cachedSubject(read, index), QString());

        // In a raw string \n stays two characters, which the JSON parser turns into a line break.
        // The body has five lines; the empty one and the one of two spaces are dropped, and the
        // tab before "three" is kept.
        read.text = uR"({"id":"a/1","body":"one\n\n  \ntwo\n\tthree"})"_s;
        QCOMPARE(ToolCard::lines(read), (QStringList{u"one"_s, u"two"_s, u"\tthree"_s}));
    }

    void moreLines_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("more");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("button");
        // Five lines fit without a button; beyond that the button counts the hidden ones, 8 - 5 =
        // 3. Opened, all 8 show and the button offers to fold them again.
        QTest::newRow("5 lines: all, no button") << 5 << false << 5 << QString();
        QTest::newRow("6 lines: 1 more line") << 6 << false << 5 << u"Show 1 more line"_s;
        QTest::newRow("8 lines: 3 more lines") << 8 << false << 5 << u"Show 3 more lines"_s;
        QTest::newRow("8 lines opened") << 8 << true << 8 << u"Show less"_s;
    }
    void moreLines()
    {
        QFETCH(int, lines);
        QFETCH(bool, more);
        QFETCH(int, shown);
        QFETCH(QString, button);
        QStringList list;
        for (int i = 0; i < lines; ++i)
            list.append(QString::number(i));
        QCOMPARE(ToolCard::shown(list, more).size(), shown);
        QCOMPARE(ToolCard::moreTitle(lines, more), button);
    }

    void thinking()
    {
        // Begins with blank lines and one of spaces only, which the one-line preview must skip to
        // reach "First thought". With the last argument true the text comes back untouched, blank
        // lines included.
        const QString text = u"\n\n  \nFirst thought\nSecond"_s;
        QCOMPARE(ThinkingRow::preview(text, false, false), u"First thought"_s);
        QCOMPARE(ThinkingRow::preview(u"\n\n"_s, false, false), QString());
        QCOMPARE(ThinkingRow::preview(text, false, true), text);
        // 303 characters, longer than both limits. The preview with its second argument true keeps
        // the end, 240 characters closing with "end"; the spoken text keeps the beginning, the
        // first 200.
        const QString long_ = QString(300, u'x') + u"end"_s;
        QCOMPARE(ThinkingRow::preview(long_, true, false).size(), 240);
        QVERIFY(ThinkingRow::preview(long_, true, false).endsWith(u"end"_s));
        QCOMPARE(ThinkingRow::spoken(long_, true), u"Thinking: "_s + QString(200, u'x'));
        QCOMPARE(ThinkingRow::spoken(u"Done"_s, false), u"Thought: Done"_s);
    }

    void turnTexts()
    {
        // "Stopped." is the one message here shown as it is; others get the prefix, which stays
        // even when the reason is empty.
        QCOMPARE(TurnText::error(u"Stopped."_s), u"Stopped."_s);
        QCOMPARE(TurnText::error(u"quota"_s), u"Couldn't get an answer: quota"_s);
        QCOMPARE(TurnText::error(QString()), u"Couldn't get an answer: "_s);
        QCOMPARE(TurnText::questions(1), u"1 question"_s);
        QCOMPARE(TurnText::questions(3), u"3 questions"_s);
        Conversation chat;
        QCOMPARE(TurnText::title(chat), u"New chat"_s);
        Turn turn;
        turn.question = u"Where is it?"_s;
        chat.turns = {turn};
        QCOMPARE(TurnText::title(chat), u"Where is it?"_s);
    }

    void workingLine_data()
    {
        // Both "live" and "t0" are text steps without an ok, yet the line hides for the first and
        // shows for the second: the id tells a streaming step from a finished one. A tool step is
        // told by its ok instead.
        QTest::addColumn<QString>("lastId");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("ok"); // -1 none
        QTest::addColumn<bool>("shown");
        QTest::newRow("no steps") << QString() << 0 << -1 << true;
        QTest::newRow("streaming text") << u"live"_s << 0 << -1 << false;
        QTest::newRow("streaming thinking") << u"thinking"_s << 2 << -1 << false;
        QTest::newRow("tool running") << u"tu1"_s << 1 << -1 << false;
        QTest::newRow("tool answered") << u"tu1"_s << 1 << 1 << true;
        QTest::newRow("finished text") << u"t0"_s << 0 << -1 << true;
    }
    void workingLine()
    {
        QFETCH(QString, lastId);
        QFETCH(int, kind);
        QFETCH(int, ok);
        QFETCH(bool, shown);
        Turn turn;
        turn.pending = true;
        // The steps are optional: they are set to an empty list first, since append() below needs
        // a list to be there. The "no steps" row thus tests an empty list, not an unset one.
        turn.steps = QList<Step>();
        if (!lastId.isEmpty()) {
            Step step;
            step.id = lastId;
            // The table holds kinds as numbers: 0 text, 1 tool, 2 thinking, as its row names say.
            // Reordering the enum would change what these rows test.
            step.kind = Step::Kind(kind);
            // ok has three states: unset while a tool runs, then true or false. For -1 it must
            // stay unset, as false would mean an answer had come.
            if (ok >= 0)
                step.ok = ok == 1;
            turn.steps->append(step);
        }
        QCOMPARE(TurnText::working(turn), shown);
    }
};

// The test class is declared in this .cpp, so the moc output included below must come after it.
QTEST_MAIN(AskBlocksTest)
#include "tst_askblocks.moc"
