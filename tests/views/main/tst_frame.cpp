// The frame's rules: the header's count text, the rail's badge and width switch, when the
// calendar's views are made, the chip rename field, and the toast's ring and lifetime.
#include "mailbox/Mailbox.h"
#include "views/kit/Symbol.h"
#include "views/main/Frame.h"
#include "views/main/Suggest.h"
#include "views/main/Toasts.h"

#include <QSignalSpy>
#include <QTest>

// Checks the frame's pure calculations from tables of input and expected output, and its stateful
// parts through a local Mailbox. In the stateful tests a Frame, ToastLife or Suggest is built on
// that mailbox, the test changes the mailbox or calls the object, and then reads back what the
// object reports. The toast and suggestion tests depend on timers, so they wait with the event
// loop running instead of checking at once.
class FrameTest : public QObject {
    Q_OBJECT

private slots:
    void countText_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<bool>("search");
        QTest::addColumn<QString>("text");
        QTest::newRow("one email") << qint64(1) << false << "1 email";
        QTest::newRow("no emails") << qint64(0) << false << "0 emails";
        QTest::newRow("grouped") << qint64(1204) << false << "1,204 emails";
        QTest::newRow("one result") << qint64(1) << true << "1 result";
        QTest::newRow("no results") << qint64(0) << true << "0 results";
    }
    void countText()
    {
        QFETCH(qint64, n);
        QFETCH(bool, search);
        QFETCH(QString, text);
        // The locale is passed in, so the comma in 1,204 does not depend on the machine's
        // settings.
        QCOMPARE(Frame::countText(n, search, QLocale(QLocale::English, QLocale::UnitedStates)), text);
    }

    // In the Inbox the count is the servers' total: none is shown while no server has
    // told it for the accounts in view, whatever rows the cache lists.
    void inboxCountWaitsForATotal_data()
    {
        QTest::addColumn<Totals>("totals");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("text");
        // Totals are keyed by account address; the rows below filter by this account and by one
        // that has no entry.
        const Totals one{{"a@x.org", 1204}};
        QTest::newRow("no total yet") << Totals() << "" << "" << false << "";
        QTest::newRow("a total") << one << "" << "" << true << "1,204 emails";
        QTest::newRow("a total of none") << Totals{{"a@x.org", 0}} << "" << "" << true << "0 emails";
        QTest::newRow("the filtered account's") << one << "a@x.org" << "" << true << "1,204 emails";
        QTest::newRow("another account's only") << one << "b@x.org" << "" << false << "";
        // With a search the count shows even though no server total exists. An empty text means
        // the wording is not compared for the row.
        QTest::newRow("a search counts its rows") << Totals() << "" << "lunch" << true << "";
    }
    void inboxCountWaitsForATotal()
    {
        QFETCH(Totals, totals);
        QFETCH(QString, filter);
        QFETCH(QString, search);
        QFETCH(bool, shown);
        QFETCH(QString, text);
        // No locale is passed to the frame's own countText() below, so the default is fixed to get
        // "1,204" with a comma.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Mailbox box;
        QList<Mail> rows;
        // Two cached rows, a number that matches neither total in the table: a frame that counted
        // rows would say 2 where 1,204 or 0 is expected.
        for (const QString gid : {"1", "2"}) {
            Mail mail;
            mail.account = QStringLiteral("a@x.org");
            mail.gid = gid;
            mail.subject = QStringLiteral("lunch");
            mail.labels = {QStringLiteral("INBOX"), QStringLiteral("UNREAD")};
            mail.date = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
            rows.append(mail);
        }
        box.setMails(rows);
        box.setTotals(totals);
        if (!filter.isEmpty())
            box.setAccountFilter(filter);
        box.setSearch(search);
        Frame frame(box);
        QCOMPARE(frame.countShown(), shown);
        if (!text.isEmpty())
            QCOMPARE(frame.countText(), text);
    }

    void rail()
    {
        // Zero and negative counts give no badge, 99 is the last exact number, and from 100 on the
        // text stays "99+".
        const QList<std::pair<int, QString>> badges{{0, ""}, {-3, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {1500, "99+"}};
        for (const auto &[count, text] : badges)
            QCOMPARE(Frame::badge(count), text);
        // The switch is inclusive: 1540 is already wide, 1539 is not.
        QVERIFY(!Frame::wide(1539));
        QVERIFY(Frame::wide(1540));
        // Each place of the rail draws a glyph of its own.
        QMap<QString, QString> drawn;
        // Maps each glyph to the place that drew it first, so a clash can name both places in the
        // failure message.
        for (const QVariant &place : Frame().places()) {
            const QString glyph = Symbols::glyph(place.toMap().value("symbol").toString());
            QVERIFY2(!drawn.contains(glyph), qPrintable(place.toMap().value("name").toString() + " draws as " + drawn.value(glyph)));
            drawn.insert(glyph, place.toMap().value("name").toString());
        }
        // Every insert above was of a new glyph, so this size is also the number of places.
        QCOMPARE(drawn.size(), 8);
    }

    // The calendar's views are wanted from its first showing on, and not before.
    void calendarMadeOnceShown()
    {
        Mailbox box;
        Frame frame(box);
        QVERIFY(!frame.calendarMade());
        box.setFolder(Folder::sent);
        QVERIFY(!frame.calendarMade());
        box.setFolder(Folder::calendar);
        QVERIFY(frame.calendar());
        QVERIFY(frame.calendarMade());
        // Leaving the calendar ends its showing, but the made flag stays set, so the views are not
        // wanted afresh on each visit.
        box.setFolder(Folder::inbox);
        QVERIFY(!frame.calendar());
        QVERIFY(frame.calendarMade());
    }

    // The header's search field gives way to the account chips down to 220.
    void searchFieldWidth_data()
    {
        QTest::addColumn<double>("room");
        QTest::addColumn<double>("chips");
        QTest::addColumn<double>("width");
        // The expected width is the room less the chips, held between 220 and 340. Here 800 - 250
        // = 550 is cut to 340; in the next row 590 - 250 is exactly 340.
        QTest::newRow("room for both") << 800.0 << 250.0 << 340.0;
        QTest::newRow("exactly") << 590.0 << 250.0 << 340.0;
        QTest::newRow("gives way") << 550.0 << 250.0 << 300.0;
        // 550.8 - 250.5 = 300.3, and the fraction is dropped.
        QTest::newRow("in whole pixels") << 550.8 << 250.5 << 300.0;
        // 400 - 250 = 150 is raised to 220. The minimum also wins over the room itself, as the
        // next row shows: 200 of room still gives 220.
        QTest::newRow("down to its minimum") << 400.0 << 250.0 << 220.0;
        QTest::newRow("no chips") << 200.0 << 0.0 << 220.0;
    }
    void searchFieldWidth()
    {
        QFETCH(double, room);
        QFETCH(double, chips);
        QFETCH(double, width);
        QCOMPARE(Frame::searchFieldWidth(room, chips), width);
    }

    // The field does not shrink in proportion to the name: 4 characters get 60, while 12 get 90.
    // Committing strips spaces and tabs at both ends but keeps line breaks, and a name of spaces
    // alone comes out empty.
    void rename()
    {
        QCOMPARE(Frame::renameWidth(QStringLiteral("abcd")), 60.0);
        QCOMPARE(Frame::renameWidth(QStringLiteral("abcdefghijkl")), 90.0);
        QCOMPARE(Frame::committedName(QStringLiteral(" \tWork \t")), QStringLiteral("Work"));
        QCOMPARE(Frame::committedName(QStringLiteral("   ")), QString());
        QCOMPARE(Frame::committedName(QStringLiteral("\nA\n")), QStringLiteral("\nA\n"));
    }

    // The fraction is the time left over the whole time, and the number is the seconds left
    // rounded up. With 0.8 of 6 s gone, 5.2 s remain: the fraction is 5.2 / 6 and the number 6.
    // Past the end both stay at 0 instead of going negative, and a toast of 0 seconds must give 0
    // and not a division by zero.
    void ring_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("number");
        QTest::newRow("full at first") << 6.0 << 0.0 << 1.0 << 6;
        QTest::newRow("5.2 s left shows 6") << 6.0 << 0.8 << 5.2 / 6 << 6;
        QTest::newRow("the last second shows 1") << 6.0 << 5.5 << 0.5 / 6 << 1;
        QTest::newRow("time up") << 6.0 << 7.0 << 0.0 << 0;
        QTest::newRow("no time at all") << 0.0 << 0.0 << 0.0 << 0;
    }
    void ring()
    {
        QFETCH(double, seconds);
        QFETCH(double, elapsed);
        QFETCH(double, fraction);
        QFETCH(int, number);
        // Start and current time are in milliseconds while the duration is in seconds: 0.8 s
        // elapsed is passed as 1800. The start of 1000 makes sure the difference is used, not the
        // current time alone.
        const ToastLife::Ring ring = ToastLife::ring(1000, seconds, 1000 + elapsed * 1000);
        // Values such as 5.2 / 6 have no exact binary form, so they are compared within a
        // tolerance.
        QVERIFY(qAbs(ring.fraction - fraction) < 1e-9);
        QCOMPARE(ring.number, number);
    }

    // A toast goes after its own time; one that replaces it gets its full time, and the
    // first one's timer never removes it.
    void lifetime()
    {
        Mailbox box;
        ToastLife life(box);
        Toast first;
        first.text = QStringLiteral("Archived");
        first.seconds = 0.05;
        box.setToast(first);
        QCOMPARE(life.text(), QStringLiteral("Archived"));
        QTRY_VERIFY(!box.toast());

        // A fresh id makes this a different toast from the one that has just gone, though its text
        // and its 50 ms are the same.
        first.id = QUuid::createUuid();
        box.setToast(first);
        Toast second;
        second.text = QStringLiteral("Moved to Trash");
        second.seconds = 60;
        box.setToast(second);
        // 300 ms is well past the first toast's 50 ms and far short of the second's 60 s, so only
        // a leftover timer could have removed the second.
        QTest::qWait(300);
        QVERIFY(box.toast() && box.toast()->id == second.id);

        Toast zero;
        // Zero seconds means gone almost at once, not kept for good.
        zero.seconds = 0;
        box.setToast(zero);
        QTRY_VERIFY(!box.toast());
    }

    // Undo runs the toast's action once and takes the toast away, so a second call finds nothing
    // to run. The counter shows this by staying at 1.
    void undo()
    {
        Mailbox box;
        ToastLife life(box);
        int undone = 0;
        Toast toast;
        toast.text = QStringLiteral("Archived");
        toast.undo = [&] { ++undone; };
        box.setToast(toast);
        QVERIFY(life.undoable());
        QVERIFY(life.undoKey());
        QCOMPARE(life.announcement(), QStringLiteral("Archived. Ctrl+Z to undo"));
        // While a draft is open the toast gives up its undo key. The draft is closed again before
        // the undo below.
        box.setDraft(Draft());
        QVERIFY(!life.undoKey());
        box.setDraft(std::nullopt);
        life.undo();
        QCOMPARE(undone, 1);
        QVERIFY(!box.toast());
        life.undo();
        QCOMPARE(undone, 1);

        Toast plain;
        plain.text = QStringLiteral("Saved to Drafts");
        box.setToast(plain);
        QVERIFY(!life.undoable());
        // Without an undo action the announcement is the bare text, with no key hint.
        QCOMPARE(life.announcement(), QStringLiteral("Saved to Drafts"));
    }

    // Suggestions wait for a pause in typing; the dropdown goes a moment after the field
    // loses focus, unless it has focus again, and whenever another message is opened.
    void suggestions()
    {
        Mailbox box;
        Suggest suggest(box);
        QSignalSpy updated(&suggest, &Suggest::updated);
        suggest.update(QStringLiteral("a"), true);
        suggest.update(QStringLiteral("an"), true);
        suggest.update(QStringLiteral("ann"), true);
        // The three updates came within one pause, so nothing is open yet, and together they yield
        // a single updated signal.
        QVERIFY(!suggest.open());
        QTRY_COMPARE(updated.count(), 1);
        QVERIFY(suggest.open());
        // Waiting two pauses more shows that no late signal follows from the earlier keystrokes.
        QTest::qWait(2 * Suggest::pauseMs);
        QCOMPARE(updated.count(), 1);

        // With nothing picked the pick is -1, so one step down lands on row 0.
        QVERIFY(suggest.move(1));
        QCOMPARE(suggest.pick(), 0);
        suggest.update(QStringLiteral("ann "), true);
        QCOMPARE(suggest.pick(), -1); // at once, before the pause
        QTRY_COMPARE(updated.count(), 2);
        // Stepping up from -1 wraps to the end. Rows run from 0 to rowCount() - 1, so a pick equal
        // to rowCount() is one past the last row.
        QVERIFY(suggest.move(-1));
        QCOMPARE(suggest.pick(), suggest.rowCount()); // the entry after the rows

        // Regaining focus cancels the pending close; after twice the delay the dropdown is still
        // open.
        suggest.focusLost();
        suggest.focusGained();
        QTest::qWait(2 * Suggest::closeMs);
        QVERIFY(suggest.open());
        suggest.focusLost();
        QTRY_VERIFY(!suggest.open());
        // A closed dropdown refuses the move, and the false result tells the caller so.
        QVERIFY(!suggest.move(1));

        // Blank text still goes through the pause and signals an update, but it opens nothing.
        suggest.update(QStringLiteral("   "), true);
        QTRY_COMPARE(updated.count(), 3);
        QVERIFY(!suggest.open());

        suggest.update(QStringLiteral("ann"), true);
        QTRY_VERIFY(suggest.open());
        box.setSelected(QStringLiteral("a/1"));
        // Checked without waiting: a change of the selected message closes the dropdown directly,
        // not after the focus delay.
        QVERIFY(!suggest.open());
    }
};

QTEST_GUILESS_MAIN(FrameTest)
#include "tst_frame.moc"
