// The time fields, the send-later menu and the scheduled list as the windows use them:
// made from the real module offscreen, typed into and clicked with the pointer.
#include "time/Timers.h"
#include "prefs/Prefs.h"
#include "mailbox/Mailbox.h"
#include "platform/Clock.h"

#include "support/QuickWindow.h"

#include <QQmlExtensionPlugin>
#include <QTest>

// The macro refers to the plugin by symbol, so a statically linked build keeps it; without it the
// `import Tidewick.Time` below could fail to resolve.
Q_IMPORT_QML_PLUGIN(Tidewick_TimePlugin)

namespace {

// Handed to the window once in initTestCase, which is why the snippets given to make() carry no
// import lines.
const QByteArray imports = "import QtQuick\nimport Tidewick.Time\n";

// No zone is given, so Qt reads the value as local time; expected dates therefore hold whatever
// zone the machine is in.
QDateTime local(int year, int month, int day, int hour = 10, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

} // namespace

// Qt Test runs initTestCase first, cleanup after each test or data row, and cleanupTestCase last,
// so the tests share one window and one clock but start without each other's items.
class TestTimeViews : public QObject {
    Q_OBJECT

    QuickWindow m_window;
    // "Now" is Wednesday 4 March 2026, 10:00 local. The expected values rest on it: 1 March is
    // past, and tomorrow is 5 March.
    TestClock m_clock{local(2026, 3, 4, 10).toUTC()};

    QQuickItem *make(const QByteArray &body, const QVariantMap &properties = {})
    {
        return m_window.make(body, properties);
    }
    // An item by name anywhere under `root`, popups' overlay included.
    static QQuickItem *child(QQuickItem *root, const QString &name)
    {
        // Depth first, returning the first match; `root` itself is not compared and must not be
        // null. It follows visual children rather than QObject ownership.
        for (QQuickItem *item : root->childItems()) {
            if (item->objectName() == name)
                return item;
            if (QQuickItem *found = child(item, name))
                return found;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // Set before any item is made: the Sunday-first weeks and the 12-hour "3:00" checked below
        // depend on this locale.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        Clock::setShared(&m_clock);
        QVERIFY(m_window.open(imports, {900, 700}));
    }
    void cleanupTestCase()
    {
        // The shared clock points at a member of this object, so it is reset before the object
        // goes away.
        Clock::setShared(nullptr);
        delete m_window.view;
    }
    // Runs after a failed check too, so a later search by name cannot find an item left by an
    // earlier test.
    void cleanup() { clearItems(m_window.view); }

    // Whole weeks, Sunday first in this locale.
    void monthGridHasWholeWeeks_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<int>("cells");
        // 28 days from a Sunday fill four weeks exactly. March also starts on a Sunday, but its 31
        // days need five weeks, 35 cells. August has 6 cells before the 1st, and 6 + 31 = 37
        // rounds up to 42.
        QTest::newRow("February 2026 starts on a Sunday") << local(2026, 2, 10) << 28;
        QTest::newRow("March 2026") << local(2026, 3, 10) << 35;
        QTest::newRow("August 2026 starts on a Saturday") << local(2026, 8, 10) << 42;
    }
    void monthGridHasWholeWeeks()
    {
        QFETCH(QDateTime, date);
        QFETCH(int, cells);
        QQuickItem *grid = make("MiniMonth {}", {{"date", date}});
        QVERIFY(grid);
        QCOMPARE(grid->property("days").toList().size(), cells);
    }

    // Picking a day keeps the time; days before today cannot be picked.
    void pickingADayKeepsTheTime()
    {
        // The handler stands in for the owner of the value: it writes what `edited` carries back
        // to `date`.
        QQuickItem *grid = make("MiniMonth { onEdited: (value) => date = value }", {{"date", local(2026, 3, 10, 14, 30)}});
        QVERIFY(grid);
        const QVariantList days = grid->property("days").toList();
        // March 2026 starts on a Sunday, so no cells come before the 1st and index 3 is 4 March,
        // the test clock's today.
        QCOMPARE(days.at(0).toMap().value("past").toBool(), true); // 1 March, before today
        QCOMPARE(days.at(3).toMap().value("today").toBool(), true);
        QMetaObject::invokeMethod(grid, "edited", Q_ARG(QDateTime, local(2026, 3, 20, 14, 30)));
        QCOMPARE(grid->property("date").toDateTime(), local(2026, 3, 20, 14, 30));
    }

    // "3pm" and Return gives 15:00 on the same day; "25:00" puts the old time back.
    void typedTimes()
    {
        QQuickItem *field = make("TimeField { onEdited: (value) => date = value }", {{"date", local(2026, 3, 5, 10)}});
        QVERIFY(field);
        QQuickItem *input = child(field, QStringLiteral("timeInput"));
        QVERIFY(input);
        // Only the start is compared, which leaves out how the locale writes the AM/PM part.
        QVERIFY(input->property("text").toString().startsWith(QStringLiteral("10:00")));
        m_window.click(input);
        // Keys are sent to the window, which passes them to the focused item, so typing has to
        // wait for the focus.
        QTRY_VERIFY(input->hasActiveFocus());
        // Emptied first so that "3pm" replaces the old time instead of being added to it.
        input->setProperty("text", QString());
        for (char key : QByteArray("3pm"))
            QTest::keyClick(m_window.view, key);
        QTest::keyClick(m_window.view, Qt::Key_Return);
        QCOMPARE(field->property("date").toDateTime(), local(2026, 3, 5, 15));
        QVERIFY(input->property("text").toString().startsWith(QStringLiteral("3:00")));

        // The text is set directly, but Return still goes through the window and relies on the
        // input having kept its focus.
        input->setProperty("text", QStringLiteral("25:00"));
        QTest::keyClick(m_window.view, Qt::Key_Return);
        QCOMPARE(field->property("date").toDateTime(), local(2026, 3, 5, 15));
        QVERIFY(input->property("text").toString().startsWith(QStringLiteral("3:00")));
    }

    // Send later, Tomorrow morning: the draft leaves the composer and waits in the
    // scheduled list; its cancel keeps it as a draft.
    void sendLaterThenCancel()
    {
        auto &box = Mailbox::shared();
        box.setDemo(true); // lists in memory only
        // The mailbox is shared, so both lists are emptied to make the exact counts below hold.
        // Demo mode is already on, which keeps this clearing in memory.
        box.setScheduled({});
        box.setDrafts({});
        Draft draft;
        draft.from = QStringLiteral("you@example.com");
        draft.to = QStringLiteral("Bo <bo@example.test>");
        draft.subject = QStringLiteral("Plans");
        draft.body = QStringLiteral("Line one\nline two");
        box.setDraft(draft);

        QQuickItem *button = make("SendLaterButton { x: 400; y: 500 }");
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        m_window.click(button);
        QTRY_VERIFY(button->property("open").toBool());
        QQuickItem *pick = nullptr;
        // The search is repeated until the menu has made its entry. It starts at the window's
        // content item because a popup's items sit in the overlay, not under the button.
        QTRY_VERIFY((pick = child(m_window.view->contentItem(), QStringLiteral("choice:Tomorrow morning"))));
        m_window.click(pick);
        QTRY_VERIFY(!button->property("open").toBool());
        QVERIFY(!box.draft());
        QCOMPARE(box.scheduled().size(), 1);
        // The clock says 4 March, so tomorrow morning is 5 March at 08:00.
        QCOMPARE(box.scheduled().first().at, local(2026, 3, 5, 8));
        QVERIFY(box.toast()->text.startsWith(QStringLiteral("Scheduled for Tomorrow ")));

        // A second message waits behind it: cancelling the first must keep the first.
        Draft other = draft;
        other.subject = QStringLiteral("Other plans");
        // Due a day after the first message, so it is last in the list whether entries are kept in
        // order of adding or of time.
        Timers::schedule(other, local(2026, 3, 6, 8));
        const QString otherId = box.scheduled().last().id;

        QQuickItem *list = make("ScheduledList { width: 700; height: 300 }");
        QVERIFY(list);
        const QVariantList rows = list->property("rows").toList();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.first().toMap().value("title").toString(), QStringLiteral("To: Bo"));
        QCOMPARE(rows.first().toMap().value("preview").toString(), QStringLiteral("Line one line two"));
        // Read before the click, since the entry is gone afterwards; the id names both the cancel
        // button and, prefixed with "new-", the draft that is kept.
        const QString id = box.scheduled().first().id;
        QQuickItem *cancel = nullptr;
        QTRY_VERIFY((cancel = child(list, QStringLiteral("cancel:") + id)));
        m_window.click(cancel);
        QCOMPARE(box.scheduled().size(), 1);
        QCOMPARE(box.scheduled().first().id, otherId);
        QVERIFY(!box.draft()); // the cross does not open the message
        QCOMPARE(box.toast()->text, QStringLiteral("Not sending: kept as a draft"));
        QCOMPARE(box.drafts().size(), 1);
        QCOMPARE(box.drafts().value(QStringLiteral("new-") + id).subject, QStringLiteral("Plans"));
        // Polled, so the view may catch up with the mailbox after the click has been handled.
        QTRY_COMPARE(list->property("rows").toList().size(), 1);
        box.setDemo(false);
    }
};

QTEST_MAIN(TestTimeViews)
#include "tst_timeviews.moc"
