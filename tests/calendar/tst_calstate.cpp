// The calendar tab's state: the stored mode, moving the shown date, the new-draft rule,
// picks in the grid, editing an event and a meeting about a mail, the hidden calendars
// and the calendars an event may be saved into. A throwaway calendar folder and a fixed
// clock.
#include "calendar/CalState.h"
#include "calendar/Meetings.h"
#include "mailbox/Mailbox.h"
#include "model/Mail.h"
#include "platform/Async.h"
#include "prefs/Prefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Drives CalState through its public calls and checks the mode, shown date, open event and draft
// that result. Before each test init() resets the process-wide Mailbox and Prefs, builds a Cal on
// an emptied folder, sets the clock and installs Records as the meeting services; cleanup() takes
// Records out again. Each test then calls make() for a fresh state, after changing any preference,
// account filter or clock it wants in place first. Dates come from local(), in the system's zone,
// so inputs and expectations shift together from machine to machine.
QDateTime local(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::systemTimeZone());
}

// The meeting table of a test: records in memory, nothing sent.
class Records : public Meetings::Services {
public:
    // Meeting records as JSON, keyed by the event's identifier. Tests read and fill it directly.
    QHash<QString, QByteArray> rows;
    std::optional<QByteArray> meeting(const QString &event) override
    {
        // A missing row gives nullopt, which differs from a row holding an empty array.
        return rows.contains(event) ? std::optional<QByteArray>(rows.value(event)) : std::nullopt;
    }
    // Passing no data deletes the event's record.
    void setMeeting(const QString &event, const std::optional<QByteArray> &data) override
    {
        if (data)
            rows.insert(event, *data);
        else
            rows.remove(event);
    }
    // Counts calls to send(). init() does not reset it, so a test that reads it must set it to
    // zero itself.
    int sent = 0;
    // The co_return makes this a coroutine, as the return type requires; it finishes without
    // waiting for anything.
    QCoro::Task<> send(Draft) override
    {
        ++sent;
        co_return;
    }
};

// Lays out a calendar as a subfolder named by its id, with the title as UTF-8 in a file called
// displayname. QVERIFY returns without a value when it fails, so this helper has to stay void.
void calendarFolder(const QString &root, const QString &id, const QString &title)
{
    QDir().mkpath(root + QLatin1Char('/') + id);
    QFile file(root + QLatin1Char('/') + id + QStringLiteral("/displayname"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(title.toUtf8());
}

} // namespace

class TestCalState : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Declared before m_state, so when the test object is destroyed the state goes before the
    // calendar it was built on.
    std::unique_ptr<Cal> m_cal;
    std::unique_ptr<CalState> m_state;
    // The state's clock reads this at each call, so a test can move the time even after make().
    QDateTime m_now;
    Records m_records;

    // Each call replaces the previous state, so a reference from an earlier call must not be used
    // afterwards.
    CalState &make()
    {
        m_state = std::make_unique<CalState>(*m_cal, Mailbox::shared(), [this] { return m_now; });
        return *m_state;
    }

private slots:
    void init()
    {
        // Mailbox and Prefs outlive each test, and a failed check leaves a test before its own
        // clean-up. Resetting them here keeps demo mode, a filter or hidden calendars from leaking
        // into the next test.
        Mailbox::shared().setDemo(false);
        Mailbox::shared().setAccountFilter(std::nullopt);
        Account first;
        first.email = QStringLiteral("me@first.example");
        Account second;
        second.email = QStringLiteral("me@second.example");
        // The order matters: without an account filter, newDraft() expects the first account as
        // the sender.
        Mailbox::shared().setAccounts({first, second});
        Prefs::shared().setCalendarMode(QStringLiteral("week"));
        Prefs::shared().setHiddenCalendars({});
        // The temporary directory lasts for the whole run, so calendars left by the previous test
        // are removed before the new Cal opens the folder.
        QDir(m_dir.filePath(QStringLiteral("calendars"))).removeRecursively();
        m_cal = std::make_unique<Cal>(m_dir.filePath(QStringLiteral("calendars")));
        m_now = local(2026, 11, 18, 10, 20); // a Wednesday
        Meetings::setServices(&m_records);
        m_records.rows.clear();
    }
    // Runs after failed tests too, so Meetings is not left with a pointer to m_records once this
    // object is gone.
    void cleanup() { Meetings::setServices(nullptr); }

    void storedMode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("mode");
        QTest::newRow("month") << "month" << "month";
        QTest::newRow("day") << "day" << "day";
        // A stored name that is no mode, or an empty one, falls back to the week.
        QTest::newRow("unknown") << "year" << "week";
        QTest::newRow("empty") << "" << "week";
    }
    void storedMode()
    {
        QFETCH(QString, stored);
        QFETCH(QString, mode);
        Prefs::shared().setCalendarMode(stored);
        QCOMPARE(make().modeName(), mode);
    }

    void modeIsWrittenAtOnce()
    {
        CalState &state = make();
        state.setMode(CalMode::month);
        QCOMPARE(Prefs::shared().calendarMode(), QStringLiteral("month"));
        // Unlike a bad stored value, a bad name given to a running state is ignored: the month
        // stays and does not turn into the week.
        state.setModeName(QStringLiteral("nonsense"));
        QCOMPARE(state.mode(), CalMode::month);
        state.setModeName(QStringLiteral("day"));
        QCOMPARE(Prefs::shared().calendarMode(), QStringLiteral("day"));
    }

    void move_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QDateTime>("anchor");
        QTest::addColumn<int>("n");
        QTest::addColumn<QDateTime>("expected");
        // A month on from the 31st ends on the last day of February, and the time of day is kept.
        QTest::newRow("month from Jan 31") << "month" << local(2026, 1, 31, 12) << 1 << local(2026, 2, 28, 12);
        QTest::newRow("week back") << "week" << local(2026, 11, 18, 12) << -1 << local(2026, 11, 11, 12);
        QTest::newRow("day on") << "day" << local(2026, 11, 18, 12) << 1 << local(2026, 11, 19, 12);
    }
    void move()
    {
        QFETCH(QString, mode);
        QFETCH(QDateTime, anchor);
        QFETCH(int, n);
        QFETCH(QDateTime, expected);
        CalState &state = make();
        // The mode has to be set before move(), because it decides whether n counts days, weeks or
        // months.
        state.setModeName(mode);
        state.setAnchor(anchor);
        state.move(n);
        QCOMPARE(state.anchor(), expected);
    }

    // The new-draft rule: the next full hour when the shown day (month) is the current one,
    // else 09:00 on the shown day.
    void newDraft_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("anchor");
        QTest::addColumn<QDateTime>("start");
        QTest::newRow("today at 10:20") << "week" << local(2026, 11, 18, 10, 20) << local(2026, 11, 18, 10, 20)
                                        << local(2026, 11, 18, 11);
        // A time already on the hour counts as the next full hour: 09:00 stays 09:00 and does not
        // become 10:00.
        QTest::newRow("today on the hour") << "week" << local(2026, 11, 18, 9) << local(2026, 11, 18, 9)
                                           << local(2026, 11, 18, 9);
        QTest::newRow("another day") << "week" << local(2026, 11, 18, 10, 20) << local(2026, 11, 25, 15)
                                     << local(2026, 11, 25, 9);
        // In month mode the shown month is compared, not the day. November is the current month,
        // so the draft goes to today, the 18th, and not to the 3rd that is shown.
        QTest::newRow("month: another day this month")
            << "month" << local(2026, 11, 18, 10, 20) << local(2026, 11, 3) << local(2026, 11, 18, 11);
        // December is not the current month, so the shown day is used, at 09:00.
        QTest::newRow("month: another month") << "month" << local(2026, 11, 18, 10, 20) << local(2026, 12, 3)
                                              << local(2026, 12, 3, 9);
        // Rounding 23:30 up gives 00:00 on the 19th, so the draft starts on the day after the one
        // shown.
        QTest::newRow("late evening: midnight") << "day" << local(2026, 11, 18, 23, 30) << local(2026, 11, 18, 23, 30)
                                                << local(2026, 11, 19);
    }
    void newDraft()
    {
        QFETCH(QString, mode);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, anchor);
        QFETCH(QDateTime, start);
        m_now = now;
        CalState &state = make();
        state.setModeName(mode);
        state.setAnchor(anchor);
        state.newEvent();
        // The draft is optional; this check leaves the test before the lines below would
        // dereference an empty one.
        QVERIFY(state.editing());
        QCOMPARE(state.editing()->start, start);
        // A new draft lasts one hour.
        QCOMPARE(state.editing()->end, start.addSecs(3600));
        QCOMPARE(state.editing()->from, QStringLiteral("me@first.example"));
        // -1 stands for no alert, since 0 already means an alert at the start.
        QCOMPARE(state.editing()->alert, -1);
        QCOMPARE(state.anchor(), anchor); // the rule moves nothing
    }

    void newDraftSendsFromTheListsAccount()
    {
        // With the mail list limited to one account, the draft is sent from that account instead
        // of the first.
        Mailbox::shared().setAccountFilter(QStringLiteral("me@second.example"));
        CalState &state = make();
        state.newEvent();
        QCOMPARE(state.editing()->from, QStringLiteral("me@second.example"));
        // This test creates no calendar folder, and the draft still names the personal calendar.
        QCOMPARE(state.editing()->calendarID, QStringLiteral("personal"));
    }

    void picks()
    {
        CalState &state = make();
        const QDateTime a = local(2026, 11, 18, 9), b = local(2026, 11, 18, 10, 45);
        CalEvent event;
        event.identifier = QStringLiteral("e1");
        event.title = QStringLiteral("Standup");
        event.start = local(2026, 11, 18, 8);
        event.end = local(2026, 11, 18, 8, 15);

        // A detail open: a pick only closes it; the next one opens the editor.
        state.open(event);
        QCOMPARE(state.selectedKey(), event.key());
        // With a detail showing, the pick is used up by closing it, so the same pick has to be
        // repeated to open the editor.
        state.pick(a, b);
        QVERIFY(!state.selected() && !state.editing());
        state.pick(a, b);
        QVERIFY(state.editing());
        QCOMPARE(state.editing()->start, a);
        QCOMPARE(state.editing()->end, b);
        // Kept to show further down that a pick in an open editor changes the same draft; a
        // replaced draft could otherwise pass unnoticed.
        const QUuid opened = state.editing()->opened;

        // The editor open on an all-day draft: a pick retimes it and makes it timed.
        EventDraft draft = *state.editing();
        draft.allDay = true;
        draft.title = QStringLiteral("Kept");
        // The test edits a copy, so the changes reach the state only through this call.
        state.setEditing(draft);
        // 900 seconds after 10:45 is 11:00. Only the times and the all-day flag may change; the
        // title typed so far must survive.
        state.pick(b, b.addSecs(900));
        QCOMPARE(state.editing()->start, b);
        QVERIFY(!state.editing()->allDay);
        QCOMPARE(state.editing()->title, QStringLiteral("Kept"));
        QCOMPARE(state.editing()->opened, opened);

        // Opening an event closes the editor; close() closes everything.
        state.open(event);
        QVERIFY(!state.editing());
        // Set so that close() has a pending delete question to clear; left standing, it would
        // outlive the event it was asked about.
        state.setConfirmDelete(true);
        state.close();
        QVERIFY(!state.selected() && !state.confirmDelete());
    }

    void edit_data()
    {
        QTest::addColumn<std::optional<qint64>>("alarm");
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<qint64>("alert");
        QTest::addColumn<QString>("invitees");
        QTest::addColumn<QString>("from");
        QTest::newRow("alarm 30 minutes before") << std::optional<qint64>(30) << false << qint64(30) << ""
                                                 << "me@first.example";
        // An alarm at 0 minutes is a real alarm and must not be mistaken for none, which becomes
        // -1 in the next row.
        QTest::newRow("alarm at the start") << std::optional<qint64>(0) << false << qint64(0) << "" << "me@first.example";
        // With a meeting record, the sender is the recorded organizer, even though that address is
        // not one of the two accounts, and the attendees are joined with a comma and a space.
        QTest::newRow("no alarm, a meeting") << std::optional<qint64>() << true << qint64(-1)
                                             << "Ann Lee <ann@x.example>, bo@y.example" << "boss@org.example";
    }
    void edit()
    {
        QFETCH(std::optional<qint64>, alarm);
        QFETCH(bool, recorded);
        QFETCH(qint64, alert);
        QFETCH(QString, invitees);
        QFETCH(QString, from);
        CalEvent event;
        event.identifier = QStringLiteral("e2");
        event.calendar = QStringLiteral("work");
        event.title = QStringLiteral("Review");
        event.start = local(2026, 11, 19, 14);
        event.end = local(2026, 11, 19, 15);
        event.alarm = alarm;
        event.url = QStringLiteral("https://example.org/x");
        // The record must be in the table under the event's identifier before edit() is called,
        // since the draft's sender and invitees are taken from it.
        if (recorded)
            m_records.setMeeting(event.identifier,
                                 MeetingRecord{QStringLiteral("u@t"), QStringLiteral("boss@org.example"),
                                               {QStringLiteral("Ann Lee <ann@x.example>"), QStringLiteral("bo@y.example")}, 2}
                                     .toJson());
        CalState &state = make();
        state.open(event);
        state.edit(event);
        QVERIFY(state.selected()); // the detail stays underneath
        QCOMPARE(state.editing()->alert, alert);
        QCOMPARE(state.editing()->invitees, invitees);
        QCOMPARE(state.editing()->from, from);
        QCOMPARE(state.editing()->calendarID, QStringLiteral("work"));
        QCOMPARE(state.editing()->url, QStringLiteral("https://example.org/x"));
        // The draft carries the event it was made from, which tells it apart from a draft for a
        // new one.
        QCOMPARE(state.editing()->event->identifier, QStringLiteral("e2"));
    }

    void meetingAboutAMail_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("title");
        // Prefixes are removed one after another and whatever their case: first RE:, then Fwd:.
        QTest::newRow("a chain of prefixes") << "RE: Fwd: Budget review" << "Budget review";
        QTest::newRow("German answer") << "AW: Plan" << "Plan";
        // A prefix needs its colon directly after it, so a word that merely starts with Re stays
        // whole.
        QTest::newRow("a word that begins like one") << "Review: Q1" << "Review: Q1";
        // Only the start of the subject is stripped.
        QTest::newRow("in the middle") << "Plan re: budget" << "Plan re: budget";
    }
    void meetingAboutAMail()
    {
        QFETCH(QString, subject);
        QFETCH(QString, title);
        CalState &state = make();
        // Stands in for the reply-all lookup with a fixed list, so the invitees checked below do
        // not depend on the mail's own recipients.
        state.hooks().replyAll = [](const Mail &, const QSet<QString> &) {
            return QStringList{QStringLiteral("Ann <ann@x.example>"), QStringLiteral("bo@y.example")};
        };
        Mail mail;
        mail.account = QStringLiteral("me@second.example");
        mail.gid = QStringLiteral("g1");
        mail.subject = subject;
        // An event is opened first, even an empty one, so that the check after schedule() proves
        // the detail was closed.
        state.open(CalEvent{});
        state.schedule(mail);
        QVERIFY(!state.selected());
        QCOMPARE(state.editing()->title, title);
        QCOMPARE(state.editing()->invitees, QStringLiteral("Ann <ann@x.example>, bo@y.example"));
        QCOMPARE(state.editing()->from, QStringLiteral("me@second.example"));
        QVERIFY(!state.editing()->url.isEmpty());
        // The notes hold the link to the mail and nothing else.
        QCOMPARE(state.editing()->notes, state.editing()->url);
        // The start follows the new-draft rule: the clock stands at 10:20, so the meeting begins
        // at 11:00.
        QCOMPARE(state.editing()->start, local(2026, 11, 18, 11));
    }

    void dateFoundInAMail()
    {
        CalState &state = make();
        Mail mail;
        mail.account = QStringLiteral("me@first.example");
        mail.gid = QStringLiteral("g2");
        mail.subject = QStringLiteral("Re: Dinner");
        mail.fromEmail = QStringLiteral("tam@x.example");
        // The last argument is a length in seconds: 7200 after 19:00 gives the end at 21:00.
        state.add(mail, local(2026, 11, 20, 19), 7200);
        // Unlike schedule(), add() keeps the subject as it is, prefix included.
        QCOMPARE(state.editing()->title, QStringLiteral("Re: Dinner"));
        QCOMPARE(state.editing()->end, local(2026, 11, 20, 21));
        // The mail has an address but no sender name, so the address fills both places.
        QVERIFY(state.editing()->notes.startsWith(QLatin1String("From tam@x.example <tam@x.example>\n")));
        // A date taken from a mail becomes a plain event; nobody is invited, again unlike
        // schedule().
        QVERIFY(state.editing()->invitees.isEmpty());
    }

    // The demo sends nothing, yet keeps the meeting as a real save would.
    void demoMeetingSendsNothing()
    {
        Mailbox::shared().setDemo(true);
        m_records.sent = 0;
        CalState &state = make();
        state.newEvent();
        EventDraft draft = *state.editing();
        draft.title = QStringLiteral("Demo meeting");
        draft.invitees = QStringLiteral("Ann <ann@x.example>, bo@y.example");
        // Waits for the save to finish, so the toast and the record can be checked right after it.
        QVERIFY(Async::wait(Meetings::save(draft)));
        // The 2 is the number of addresses in the comma-separated invitees.
        QCOMPARE(Mailbox::shared().toast()->text, QStringLiteral("Added to Personal · invitations sent to 2"));
        QCOMPARE(m_records.sent, 0);
        // Exactly one row must exist before the next check dereferences cbegin().
        QCOMPARE(m_records.rows.size(), 1);
        QCOMPARE(MeetingRecord::fromJson(m_records.rows.cbegin().value())->attendees,
                 (QStringList{"Ann <ann@x.example>", "bo@y.example"}));
        Mailbox::shared().setDemo(false);
    }

    void hiddenCalendarsAndWritable()
    {
        const QString root = m_cal->folder();
        calendarFolder(root, QStringLiteral("personal"), QStringLiteral("Personal"));
        calendarFolder(root, QStringLiteral("work"), QStringLiteral("Work"));
        calendarFolder(root, QStringLiteral("archive"), QStringLiteral("Archive"));
        // The events are saved out of time order, so the expected Gym at 8, Standup at 9 and
        // Review at 14 show that events() sorts by start across calendars.
        for (const auto &[calendar, title, hour] : {std::tuple{"work", "Standup", 9}, std::tuple{"personal", "Gym", 8},
                                                      std::tuple{"work", "Review", 14}}) {
            CalEvent event;
            event.calendar = QString::fromLatin1(calendar);
            event.title = QString::fromLatin1(title);
            event.start = local(2026, 11, 18, hour);
            event.end = event.start.addSecs(3600);
            m_cal->saveEvent(event);
        }
        CalState &state = make();
        // Asks the state again at each call, so a changed preference has to show up without
        // building a new state.
        const auto titles = [&] {
            QStringList out;
            for (const CalEvent &event : state.events(local(2026, 11, 18), local(2026, 11, 19)))
                out.append(event.title);
            return out;
        };
        QCOMPARE(titles(), (QStringList{"Gym", "Standup", "Review"}));
        // Calendars are hidden by id, not by title.
        Prefs::shared().setHiddenCalendars({QStringLiteral("work")});
        QCOMPARE(titles(), QStringList{"Gym"});
        Prefs::shared().setHiddenCalendars({QStringLiteral("work"), QStringLiteral("personal")});
        QVERIFY(titles().isEmpty());

        // A folder the user cannot write is left out (root writes everywhere, so there it stays).
        const QString archive = root + QStringLiteral("/archive");
        // Taking away the owner's write permission makes the folder read-only for an ordinary
        // user.
        QFile::setPermissions(archive, QFile::ReadOwner | QFile::ExeOwner);
        // Measured rather than assumed, because the expected list further down depends on it.
        const bool readOnly = !QFileInfo(archive).isWritable();
        QStringList writable;
        for (const CalCalendar &calendar : state.writable())
            writable.append(calendar.id);
        // Write permission comes back before the comparison, which may leave the test early.
        // Without it, the displayname file inside could not be deleted when the folder is cleared.
        QFile::setPermissions(archive, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The default calendar first, then by title.
        const QStringList expected = readOnly ? QStringList{"personal", "work"} : QStringList{"personal", "archive", "work"};
        QCOMPARE(writable, expected);

        // In demo mode no calendar is offered for saving, although the same state listed some a
        // moment ago.
        Mailbox::shared().setDemo(true);
        QVERIFY(state.writable().isEmpty());
        Mailbox::shared().setDemo(false);
    }
};

// Needs no display, as only a QCoreApplication is created.
QTEST_GUILESS_MAIN(TestCalState)
#include "tst_calstate.moc"
