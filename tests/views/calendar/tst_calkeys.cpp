// The calendar's single keys against each condition that turns them off, on a calendar
// state over a throwaway calendar folder and a fixed clock: the view keys, today, a new
// event (closing an open detail), and Delete asking only for an event of a writable
// calendar.
#include "calendar/Cal.h"
#include "calendar/CalState.h"
#include "mailbox/Mailbox.h"
#include "platform/Clock.h"
#include "views/calendar/CalKeys.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Change = std::function<void(Keys::State &)>;

// Builds the key snapshot that the tests hand to CalKeys: the calendar is showing and all else
// keeps its default, then the change sets the fields a row is about. A new snapshot is made per
// call, so no row sees another's change.
Keys::State calendarState(const Change &change = {})
{
    Keys::State s;
    s.calendar = true;
    // Rows without a change pass an empty function, and calling an empty std::function throws.
    if (change)
        change(s);
    return s;
}

// The event goes straight into the state with open() and is not saved to the store first. Its
// calendar id is what the remove rows vary.
CalEvent eventIn(const QString &calendar)
{
    CalEvent e;
    e.identifier = u"e1"_s;
    e.calendar = calendar;
    e.title = u"Standup"_s;
    e.start = QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::systemTimeZone());
    e.end = e.start.addSecs(1800);
    return e;
}

} // namespace

// Lets a data column carry the change itself, so a row names its condition and sets it in one
// place.
Q_DECLARE_METATYPE(Change)

class TestCalKeys : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Replaced in each init(). By then cleanup() has dropped the state built on the old Cal, so no
    // state outlives its Cal.
    std::unique_ptr<Cal> m_cal;
    std::unique_ptr<CalState> m_state;
    TestClock m_clock;
    // The anchor init() leaves behind; keys other than t must not move it.
    QDateTime m_shown;

private slots:
    // Runs before each data row too, so every row starts in week mode, anchored at 17 March, with
    // no event open.
    void init()
    {
        Mailbox::shared().setDemo(false);
        // Set before the Cal and the state are built, so that code reading the shared clock finds
        // the test's time from the start.
        Clock::setShared(&m_clock);
        m_clock.set(QDateTime(QDate(2026, 3, 10), QTime(10, 20), QTimeZone::systemTimeZone()));
        m_cal = std::make_unique<Cal>(m_dir.path());
        m_state = std::make_unique<CalState>(*m_cal, Mailbox::shared(), [this] { return m_clock.now(); });
        // The handle rows count on this: week is the mode they expect when a key changes nothing.
        m_state->setMode(CalMode::week);
        // A week ahead, so that t visibly comes back.
        m_shown = m_clock.now().addDays(7);
        m_state->setAnchor(m_shown);
    }
    void cleanup()
    {
        // The state's clock function reads m_clock, and m_clock is destroyed before m_state would
        // be, so the state is dropped here and not left to the destructor.
        m_state.reset();
        // m_clock belongs to this object, so no shared pointer to it may stay behind.
        Clock::setShared(nullptr);
    }

    void off_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("off");
        QTest::newRow("nothing in the way") << Change() << false;
        QTest::newRow("the palette") << Change([](Keys::State &s) { s.palette = true; }) << true;
        QTest::newRow("the briefing") << Change([](Keys::State &s) { s.briefing = true; }) << true;
        QTest::newRow("the editor") << Change([](Keys::State &s) { s.eventEditing = true; }) << true;
        QTest::newRow("Ask with a provider") << Change([](Keys::State &s) { s.ask = true; }) << true;
        QTest::newRow("a text field has the keys") << Change([](Keys::State &s) { s.textFocus = true; }) << true;
        // The snapshot reads Ask as open only with a provider: open without one is false.
        QTest::newRow("Ask without a provider") << Change([](Keys::State &s) { s.ask = false; }) << false;
        // singleKeys and picked differ from a plain calendar state here, and off() must ignore
        // both.
        QTest::newRow("the list's own conditions are not the calendar's")
            << Change([](Keys::State &s) { s.singleKeys = false; s.picked = 2; s.draft = false; }) << false;
    }
    void off()
    {
        QFETCH(Change, change);
        QFETCH(bool, off);
        QCOMPARE(CalKeys::off(calendarState(change)), off);
    }

    // Makes 33 rows: five keys, each acting once and blocked by five conditions, and three strings
    // that are no key at all.
    void handle_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("used");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("today");
        QTest::addColumn<bool>("editing");
        const QStringList keys{u"d"_s, u"w"_s, u"m"_s, u"t"_s, u"n"_s};
        const QList<std::pair<const char *, Change>> offs{
            {"palette", [](Keys::State &s) { s.palette = true; }},
            {"briefing", [](Keys::State &s) { s.briefing = true; }},
            {"editor", [](Keys::State &s) { s.eventEditing = true; }},
            {"ask", [](Keys::State &s) { s.ask = true; }},
            {"text field", [](Keys::State &s) { s.textFocus = true; }},
        };
        for (const QString &key : keys) {
            // Only d and m lead away from week: w lands on it, and t and n leave the mode alone.
            const QString mode = key == u"d"_s ? u"day"_s : key == u"m"_s ? u"month"_s : u"week"_s;
            QTest::addRow("%s acts", qPrintable(key)) << key << Change() << true << mode << (key == u"t"_s) << (key == u"n"_s);
            // A blocked key must be reported as unused and leave mode, anchor and editor as init()
            // set them.
            for (const auto &[name, change] : offs)
                QTest::addRow("%s under the %s", qPrintable(key), name) << key << change << false << u"week"_s << false << false;
        }
        // Keys are matched by exact case.
        QTest::newRow("D is not d") << u"D"_s << Change() << false << u"week"_s << false << false;
        QTest::newRow("another key") << u"x"_s << Change() << false << u"week"_s << false << false;
        // The whole string must match, not just its first character.
        QTest::newRow("two characters") << u"dd"_s << Change() << false << u"week"_s << false << false;
    }
    void handle()
    {
        QFETCH(QString, key);
        QFETCH(Change, change);
        QFETCH(bool, used);
        QFETCH(QString, mode);
        QFETCH(bool, today);
        QFETCH(bool, editing);
        QCOMPARE(CalKeys::handle(key, calendarState(change), *m_state), used);
        QCOMPARE(m_state->modeName(), mode);
        // t brings the anchor from 17 March back to the clock's 10 March, 10:20. After any other
        // key it is still m_shown.
        QCOMPARE(m_state->anchor(), today ? m_clock.now() : m_shown);
        QCOMPARE(m_state->editingOpen(), editing);
    }

    // n with another event's detail open closes it and opens a new draft at the next hour.
    void newEventClosesTheDetail()
    {
        // init() anchors a week ahead; here the anchor is now, the time the draft's start is
        // worked out from below.
        m_state->setAnchor(m_clock.now());
        m_state->open(eventIn(u"personal"_s));
        // A delete question is left pending as well, and n must clear it along with the selection.
        m_state->setConfirmDelete(true);
        QVERIFY(CalKeys::handle(u"n"_s, calendarState(), *m_state));
        QVERIFY(!m_state->selected());
        QVERIFY(!m_state->confirmDelete());
        // Checked before the draft is dereferenced below.
        QVERIFY(m_state->editing());
        // The clock stands at 10:20, so the next full hour is 11:00.
        QCOMPARE(m_state->editing()->start.time(), QTime(11, 0));
        // An empty title shows that the draft is new and not a copy of the open Standup event.
        QCOMPARE(m_state->editing()->title, QString());
    }

    void remove_data()
    {
        QTest::addColumn<QString>("calendar"); // "" selects nothing
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("used");
        QTest::newRow("a writable calendar asks") << u"personal"_s << Change() << true;
        QTest::newRow("a read-only calendar does nothing") << u"holidays"_s << Change() << false;
        // The id gone matches neither calendar in the list remove() gets, and an unknown calendar
        // counts as not writable.
        QTest::newRow("an event without a calendar") << u"gone"_s << Change() << false;
        QTest::newRow("nothing selected") << QString() << Change() << false;
        QTest::newRow("keys off") << u"personal"_s << Change([](Keys::State &s) { s.textFocus = true; }) << false;
    }
    void remove()
    {
        QFETCH(QString, calendar);
        QFETCH(Change, change);
        QFETCH(bool, used);
        // The last value of each entry is what sets the writable calendar apart from the read-only
        // one.
        const QList<CalCalendar> calendars{{u"personal"_s, u"Personal"_s, Qt::blue, {}, true},
                                           {u"holidays"_s, u"Holidays"_s, Qt::red, {}, false}};
        if (!calendar.isEmpty())
            m_state->open(eventIn(calendar));
        // The return value and the question go together: the key counts as used exactly when the
        // question is up.
        QCOMPARE(CalKeys::remove(calendarState(change), *m_state, calendars), used);
        QCOMPARE(m_state->confirmDelete(), used);
        // Pressed again, the question simply stays.
        if (used) {
            // A second press is still taken as used; it neither fails nor toggles the question
            // off.
            QVERIFY(CalKeys::remove(calendarState(change), *m_state, calendars));
            QVERIFY(m_state->confirmDelete());
        }
    }
};

// The state is driven directly, without widgets or windows, so a core application is enough.
QTEST_GUILESS_MAIN(TestCalKeys)
#include "tst_calkeys.moc"
