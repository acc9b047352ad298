// The local calendar store on a throwaway folder: saving and removing invitation events,
// conflicts, the demo week, and files other calendar programs can read.
#include "prefs/Prefs.h"
#include "calendar/Cal.h"
#include "calendar/ICS.h"
#include "mailbox/Mailbox.h"
#include "platform/Async.h"
#include "support/ExpandedIcs.h"
#include "support/Programs.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

namespace {
// The trailing Z in the ISO text makes the result a UTC time, so the expectations hold whatever
// zone the machine runs in. Text that doesn't parse gives an invalid QDateTime and no error, so a
// typo shows up only in a later comparison.
QDateTime utc(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

// Builds a one-off, timed invitation with no organizer, attendees or notes. The default title
// matters: the tests about a meeting the user already has rely on it being equal to the title of
// their own event.
Invite meeting(const QString &uid, const char *start, const char *end, const QString &summary = QStringLiteral("Design review"))
{
    Invite invite;
    invite.uid = uid;
    invite.summary = summary;
    invite.start = utc(start);
    invite.end = utc(end);
    invite.location = QStringLiteral("Room 4");
    return invite;
}

// An invitation to a weekly meeting in Outlook's name for Berlin's zone; `lines` are the
// event's times and recurrence.
QString weeklyInvitation(const QString &lines)
{
    // The zone block puts winter at +01:00 from the last Sunday in October and summer at +02:00
    // from the last Sunday in March, so 10:00 in November is 09:00 UTC. The UID is fixed, which
    // lets a second invitation built here act as an update of the first. `lines` lands inside the
    // VEVENT, so each of its lines must end in CRLF.
    return QStringLiteral(
               "BEGIN:VCALENDAR\r\nPRODID:-//Other Mail//EN\r\nVERSION:2.0\r\nMETHOD:REQUEST\r\n"
               "BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\n"
               "BEGIN:STANDARD\r\nDTSTART:16010101T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
               "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\n"
               "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
               "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
               "BEGIN:VEVENT\r\nUID:weekly-1@example.test\r\nDTSTAMP:20301001T120000Z\r\n"
               "ORGANIZER;CN=Dorian:mailto:dorian@example.test\r\n"
               "ATTENDEE;CN=Tess Ter;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:Tester@Example.test\r\n"
               "ATTENDEE;CN=Ann;PARTSTAT=ACCEPTED:mailto:ann@example.test\r\nSUMMARY:Weekly sync\r\n") +
           lines + QStringLiteral("END:VEVENT\r\nEND:VCALENDAR\r\n");
}

// Five Mondays from 4 November 2030 at `hour` for an hour, the third taken out: four meetings.
QString fourMondays(int hour, int sequence)
{
    // Pads the hour to two digits, so 9 would become T09. The end uses hour + 1, so `hour` has to
    // stay below 23.
    const QString at = QStringLiteral("T%1").arg(hour, 2, 10, QLatin1Char('0'));
    const QString zone = QStringLiteral(";TZID=W. Europe Standard Time:");
    // The count of five covers 4, 11, 18 and 25 November and 2 December; the EXDATE then removes
    // the 18th and leaves four. It repeats the start hour because an exception date has to equal
    // the start of the occurrence it takes out. A date left at the old hour would no longer match
    // after a move.
    return QStringLiteral("DTSTART") + zone + QStringLiteral("20301104") + at + QStringLiteral("0000\r\nDTEND") + zone +
           QStringLiteral("20301104T%1").arg(hour + 1, 2, 10, QLatin1Char('0')) + QStringLiteral("0000\r\nSEQUENCE:") +
           QString::number(sequence) + QStringLiteral("\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\nEXDATE") + zone +
           QStringLiteral("20301118") + at + QStringLiteral("0000\r\n");
}

// Keeps the order the store returned and doesn't sort, so comparing with this list checks the
// order of the events as well as their times.
QStringList utcStarts(const QList<CalEvent> &events)
{
    QStringList out;
    for (const CalEvent &e : events)
        out << e.start.toUTC().toString(Qt::ISODate);
    return out;
}

// Looks exactly two levels deep, calendar folder and then *.ics, and returns paths relative to the
// root such as personal/x.ics. A root that doesn't exist gives an empty list, so tests can also
// use it to show that nothing was written.
QStringList eventFiles(const QString &root)
{
    QStringList out;
    for (const QString &calendar : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString &file : QDir(root + QLatin1Char('/') + calendar).entryList({QStringLiteral("*.ics")}))
            out << calendar + QLatin1Char('/') + file;
    return out;
}
} // namespace

// Leaves the identifier unset. The tests read it from the same object after saveEvent, which fills
// it in.
CalEvent timed(const QString &title, const QDateTime &start, const QDateTime &end)
{
    CalEvent e;
    e.title = title;
    e.start = start;
    e.end = end;
    return e;
}

// Qt Test calls the private slots one by one on a single object and runs init before each, so no
// test may count on what another one stored. The temporary folder lasts as long as the object; the
// store inside it is replaced for every test.
class TestCal : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Declared after m_dir, so it is destroyed first and the store is gone before its folder is
    // deleted.
    std::unique_ptr<Cal> m_cal;

private slots:
    // Runs before every test and before each data row. Mailbox and Prefs are shared by the whole
    // process, so their state would otherwise carry over from one test to the next.
    void init()
    {
        // A failed check returns from a test at once, so the demo test may not reach its own line
        // that turns demo mode off.
        Mailbox::shared().setDemo(false);
        // This map leads from an invitation's UID to the identifier of the event saved for it. An
        // old entry would point at an event whose file is deleted just below.
        Prefs::shared().setCalendarEvents({});
        QDir(m_dir.filePath(QStringLiteral("calendars"))).removeRecursively();
        m_cal = std::make_unique<Cal>(m_dir.filePath(QStringLiteral("calendars")));
    }

    // Follows one invitation through accept, update and decline. The link between them is the
    // entry in Prefs: the update finds its event through the UID, and removal clears the entry.
    void savesUpdatesAndRemovesItsOwnEvent()
    {
        Invite invite = meeting(QStringLiteral("m1"), "2026-11-15T15:00:00Z", "2026-11-15T16:00:00Z");
        Async::wait(m_cal->save(invite, false));
        QCOMPARE(eventFiles(m_cal->folder()).size(), 1);
        const QString id = Prefs::shared().calendarEvents().value(QStringLiteral("m1"));
        QVERIFY(!id.isEmpty());
        QCOMPARE(m_cal->event(id)->location, QStringLiteral("Room 4"));

        // An update of the same invitation changes the one event.
        invite.start = utc("2026-11-15T17:00:00Z");
        invite.end = utc("2026-11-15T18:00:00Z");
        // The second argument marks the answer as a maybe, which the stored event shows as
        // tentative. The identifier read before the update still finds the event afterwards.
        Async::wait(m_cal->save(invite, true));
        QCOMPARE(eventFiles(m_cal->folder()).size(), 1);
        QCOMPARE(m_cal->event(id)->start, utc("2026-11-15T17:00:00Z"));
        QVERIFY(m_cal->event(id)->tentative);

        // A meeting the user made by hand stays when the invitation is declined.
        CalEvent own = timed(QStringLiteral("Lunch"), utc("2026-11-15T11:00:00Z"), utc("2026-11-15T12:00:00Z"));
        m_cal->saveEvent(own);
        m_cal->removeOwn(invite);
        // Two files were there before the removal, the invitation's event and Lunch; only Lunch
        // may remain.
        QCOMPARE(eventFiles(m_cal->folder()).size(), 1);
        QVERIFY(m_cal->event(own.identifier));
        QVERIFY(!Prefs::shared().calendarEvents().contains(QStringLiteral("m1")));
        m_cal->removeOwn(invite); // never saved: nothing happens
        QCOMPARE(eventFiles(m_cal->folder()).size(), 1);
    }

    void anExistingMeetingIsNeitherDuplicatedNorAConflict()
    {
        // Same title and same times as the invitation below, which is what makes it count as the
        // meeting already being in the calendar.
        CalEvent mine = timed(QStringLiteral("Design review"), utc("2026-11-15T15:00:00Z"), utc("2026-11-15T16:00:00Z"));
        m_cal->saveEvent(mine);
        CalEvent overlapping = timed(QStringLiteral("Dentist"), utc("2026-11-15T15:30:00Z"), utc("2026-11-15T16:30:00Z"));
        m_cal->saveEvent(overlapping);
        CalEvent touching = timed(QStringLiteral("Before"), utc("2026-11-15T14:00:00Z"), utc("2026-11-15T15:00:00Z"));
        m_cal->saveEvent(touching);
        const Invite invite = meeting(QStringLiteral("m2"), "2026-11-15T15:00:00Z", "2026-11-15T16:00:00Z");
        Async::wait(m_cal->save(invite, false));
        // Still the three files saved by hand: accepting wrote no fourth and recorded no
        // identifier. A later decline therefore has no entry that would lead it to the user's own
        // event.
        QCOMPARE(eventFiles(m_cal->folder()).size(), 3);
        QVERIFY(Prefs::shared().calendarEvents().isEmpty());
        const QList<CalEvent> conflicts = m_cal->conflicts(invite);
        // Against 15:00 to 16:00, Dentist overlaps from 15:30. Before ends at 15:00, just as the
        // invitation starts, and touching isn't overlapping. The user's own Design review is the
        // same meeting, so it isn't a conflict either.
        QCOMPARE(conflicts.size(), 1);
        QCOMPARE(conflicts.first().title, QStringLiteral("Dentist"));

        // The times still overlap Dentist, so the empty answer comes from the all-day flag alone.
        Invite allDay = invite;
        allDay.allDay = true;
        QVERIFY(m_cal->conflicts(allDay).isEmpty());
    }

    // Accepting looks for the meeting among every file's events, a bad file in the folder
    // too, without holding the window's thread: other work runs before the bad file is
    // given up, and the answer comes after it. The meeting the user has in a series, on the
    // same worker behind the bad file, is not doubled.
    void acceptingNeverHoldsTheWindowForABadFile_data()
    {
        QTest::addColumn<bool>("hasIt");
        QTest::newRow("the user has it in a series") << true;
        QTest::newRow("a new meeting") << false;
    }
    void acceptingNeverHoldsTheWindowForABadFile()
    {
        QFETCH(bool, hasIt);
        const QString team = m_cal->folder() + QStringLiteral("/team");
        QVERIFY(QDir().mkpath(team));
        // Writes straight to disk, past the store, as another program would. A QVERIFY in here
        // returns only from the lambda: the failure is recorded, but the test goes on.
        const auto put = [&](const QString &name, const QByteArray &event) {
            QFile file(team + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\n" + event + "END:VEVENT\r\nEND:VCALENDAR\r\n");
        };
        // A rule with a count is searched from its start, years back, in one step.
        put(QStringLiteral("a-never.ics"), "UID:never\r\nDTSTART:20161104T090000Z\r\nDTEND:20161104T100000Z\r\n"
                                           "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30;COUNT=3\r\nSUMMARY:Never\r\n");
        // Weekly from 1 November gives the 1st, the 8th and the 15th, so the third occurrence has
        // the time and title of the invitation saved below. Only expanding the series can find it,
        // as the file itself names no date but the first.
        if (hasIt)
            put(QStringLiteral("b-weekly.ics"), "UID:weekly-review\r\nDTSTART:20261101T150000Z\r\nDTEND:20261101T160000Z\r\n"
                                                "RRULE:FREQ=WEEKLY\r\nSUMMARY:Design review\r\n");
        // Opens the store afresh on the files just written behind the old one's back.
        m_cal = std::make_unique<Cal>(m_dir.filePath(QStringLiteral("calendars")));
        const QStringList before = eventFiles(m_cal->folder());

        std::optional<QStringList> unreadableMeanwhile;
        // A zero timer fires once the event loop gets to run, so it samples the list while the
        // save is still waiting. It has to be set before the save begins. If the save held the
        // thread, the sample would be missing or would already name the bad file.
        QTimer::singleShot(0, m_cal.get(), [&] { unreadableMeanwhile = m_cal->unreadable(); });
        // A QCoro task starts running when it is called, up to its first suspension, not when it
        // is waited for.
        QCoro::Task<> saving = m_cal->save(meeting(QStringLiteral("m3"), "2026-11-15T15:00:00Z", "2026-11-15T16:00:00Z"), false);
        Async::wait(std::move(saving));
        QCOMPARE(unreadableMeanwhile, std::optional(QStringList()));
        // The rule asks for 30 February, a day that doesn't exist, so its count of three can't be
        // reached and the search has no natural end. The file is reported by calendar folder and
        // name.
        QCOMPARE(m_cal->unreadable(), QStringList{QStringLiteral("team/a-never.ics")});
        // With the series there are two files before and after. Without it, the single bad file is
        // joined by the new meeting, and only then is an identifier recorded.
        QCOMPARE(eventFiles(m_cal->folder()).size(), before.size() + (hasIt ? 0 : 1));
        QCOMPARE(Prefs::shared().calendarEvents().contains(QStringLiteral("m3")), !hasIt);
    }

    void allDayEndsOnItsLastSecond()
    {
        Invite invite;
        invite.uid = QStringLiteral("d");
        invite.summary = QStringLiteral("Off");
        invite.allDay = true;
        // An all-day event is a matter of local dates, so this is midnight in the system's zone
        // and not in UTC.
        invite.start = QDateTime(QDate(2026, 12, 24), QTime(0, 0), QTimeZone::systemTimeZone());
        invite.end = invite.start->addSecs(86400);
        Async::wait(m_cal->save(invite, false));
        const auto event = m_cal->event(Prefs::shared().calendarEvents().value(QStringLiteral("d")));
        QVERIFY(event);
        QVERIFY(event->allDay);
        // The invitation ends at midnight on the 25th, the first moment after the day. The stored
        // event ends one second earlier, 86399 seconds after its start, and so stays within the
        // 24th.
        QCOMPARE(event->end, invite.start->addSecs(86399));
    }

    // Other calendar programs read the store: Python's icalendar sees the same events.
    void filesReadByAnotherProgram()
    {
        // Debian's own interpreter, the one python3-icalendar installs into; another python3
        // first on the PATH need not have the module.
        const QString interpreter = QStringLiteral("/usr/bin/python3");
        TIDEWICK_NEEDS("/usr/bin/python3", "python3");
        // Any result but 0 counts, including an interpreter that couldn't be started. A missing
        // module fails the test and doesn't skip it.
        if (QProcess::execute(interpreter, {QStringLiteral("-c"), QStringLiteral("import icalendar")}) != 0)
            QFAIL("needs Python's icalendar module (Debian package python3-icalendar; scripts/deps installs it)");
        // Comma, semicolon and backslash have to be escaped in iCalendar text, and so does the
        // line break in the notes. Python must get them back unescaped.
        Invite invite = meeting(QStringLiteral("p1"), "2026-11-15T15:00:00Z", "2026-11-15T16:00:00Z",
                                QStringLiteral("Plan, Q1; budget \\ and more"));
        invite.notes = QStringLiteral("line one\nline two");
        Async::wait(m_cal->save(invite, false));
        QProcess python;
        // The glob looks at the same two levels as eventFiles. repr keeps the line break in the
        // description as a visible \n, so each event prints as one line.
        python.start(interpreter,
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, icalendar, glob\n"
                                     "for f in glob.glob(sys.argv[1] + '/*/*.ics'):\n"
                                     "    for e in icalendar.Calendar.from_ical(open(f, 'rb').read()).walk('VEVENT'):\n"
                                     "        print(e['SUMMARY'], e['DTSTART'].dt.isoformat(), e['DTEND'].dt.isoformat(), repr(str(e['DESCRIPTION'])), sep='|')\n"),
                      m_cal->folder()});
        QVERIFY(python.waitForFinished(30000));
        QCOMPARE(python.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
                 QStringLiteral("Plan, Q1; budget \\ and more|2026-11-15T15:00:00+00:00|2026-11-15T16:00:00+00:00|'line one\\nline two'"));
    }

    // Accepting a repeating invitation keeps the invitation's own event: every occurrence,
    // its UID, organizer and attendees with the user's answer, for this program and for
    // Python's reading of the file; the organizer's updates find it again.
    void anAcceptedSeriesIsKeptWhole()
    {
        TIDEWICK_NEEDS("/usr/bin/python3", "python3");
        const std::optional<Invite> invite = ICS::parse(weeklyInvitation(fourMondays(10, 0)));
        QVERIFY(invite);
        Async::wait(m_cal->save(*invite, false, QStringLiteral("tester@example.test")));
        const QDateTime from = utc("2030-11-01T00:00:00Z"), to = utc("2031-01-01T00:00:00Z");
        // 10:00 in Berlin's winter time is 09:00 UTC. The missing 18 November is the excluded
        // date.
        QStringList four{"2030-11-04T09:00:00Z", "2030-11-11T09:00:00Z", "2030-11-25T09:00:00Z", "2030-12-02T09:00:00Z"};
        const QList<CalEvent> events = m_cal->events(from, to);
        QCOMPARE(utcStarts(events), four);
        for (const CalEvent &e : events) {
            // Each occurrence carries the identifier of the whole series, which is the
            // invitation's UID.
            QCOMPARE(e.identifier, invite->uid);
            QCOMPARE(e.title, QStringLiteral("Weekly sync"));
            QCOMPARE(e.organizer.email, QStringLiteral("dorian@example.test"));
            // Only the user's answer changes, from NEEDS-ACTION to ACCEPTED. The address keeps the
            // spelling of the invitation, and Ann's answer stays as it came.
            QCOMPARE(e.attendees, (QList<Invite::Person>{{"Tester@Example.test", "Tess Ter", "ACCEPTED"}, {"ann@example.test", "Ann", "ACCEPTED"}}));
            QVERIFY(!e.tentative);
        }
        QCOMPARE(Prefs::shared().calendarEvents().value(invite->uid), invite->uid);
        const QStringList files = eventFiles(m_cal->folder());
        QCOMPARE(files.size(), 1);
        QFile file(m_cal->folder() + QLatin1Char('/') + files.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("METHOD")); // a stored event is no message

        QJsonArray read = ExpandedIcs::read(m_cal->folder());
        QCOMPARE(read.size(), 1);
        const QJsonObject series = read.first().toObject();
        QCOMPARE(series[u"uid"].toString(), invite->uid);
        QCOMPARE(series[u"organizer"].toString(), QStringLiteral("mailto:dorian@example.test"));
        QCOMPARE(ExpandedIcs::strings(series[u"attendees"]),
                 (QStringList{"mailto:Tester@Example.test|ACCEPTED", "mailto:ann@example.test|ACCEPTED"}));
        QCOMPARE(ExpandedIcs::strings(series[u"starts"]), four);

        // The organizer moves the series an hour later and the user answers maybe: the one
        // event changes.
        const std::optional<Invite> later = ICS::parse(weeklyInvitation(fourMondays(11, 1)));
        // Same UID with a higher sequence number, so it replaces the stored series and adds no
        // second file. All starts move from 09:00 to 10:00 UTC, and the 18th stays out because its
        // exception date moved too.
        Async::wait(m_cal->save(*later, true, QStringLiteral("tester@example.test")));
        QCOMPARE(eventFiles(m_cal->folder()).size(), 1);
        four.replaceInStrings(QStringLiteral("T09:"), QStringLiteral("T10:"));
        QCOMPARE(utcStarts(m_cal->events(from, to)), four);
        QVERIFY(m_cal->events(from, to).first().tentative);
        QCOMPARE(m_cal->events(from, to).first().attendees.first().partstat, QStringLiteral("TENTATIVE"));

        // Then moves one occurrence: that one changes, the series stays.
        const std::optional<Invite> moved = ICS::parse(weeklyInvitation(QStringLiteral(
            "RECURRENCE-ID;TZID=W. Europe Standard Time:20301125T110000\r\n"
            "DTSTART;TZID=W. Europe Standard Time:20301125T150000\r\nDTEND;TZID=W. Europe Standard Time:20301125T160000\r\n"
            "SEQUENCE:2\r\n")));
        Async::wait(m_cal->save(*moved, false, QStringLiteral("tester@example.test")));
        // 25 November is the third of the four remaining meetings, and 15:00 in Berlin is 14:00
        // UTC. It still comes before 2 December, so the order of the list holds.
        four[2] = QStringLiteral("2030-11-25T14:00:00Z");
        QCOMPARE(utcStarts(m_cal->events(from, to)), four);
        read = ExpandedIcs::read(m_cal->folder());
        // The moved occurrence is read as part of the series and not as a second event.
        QCOMPARE(read.size(), 1);
        QCOMPARE(ExpandedIcs::strings(read.first()[u"starts"]), four);
        QCOMPARE(ExpandedIcs::strings(read.first()[u"stray"]), QStringList());

        // Declining takes the series out.
        m_cal->removeOwn(*invite);
        QVERIFY(eventFiles(m_cal->folder()).isEmpty());
    }

    // khal on the same folder, with a configuration of its own: it lists the accepted
    // series as four meetings, and the store reads the series khal writes as khal does.
    void khalSharesTheFolder()
    {
        TIDEWICK_NEEDS("khal", "khal");
        const std::optional<Invite> invite = ICS::parse(weeklyInvitation(fourMondays(10, 0)));
        QVERIFY(invite);
        Async::wait(m_cal->save(*invite, false, QStringLiteral("tester@example.test")));
        // Holds khal's configuration, database and home, so the test neither reads nor changes the
        // khal setup of whoever runs it.
        QTemporaryDir home;
        QFile config(home.filePath(QStringLiteral("khal.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // arg replaces only a percent sign followed by a digit, so %H, %M and the like reach khal
        // unchanged. Both paths go in with one call, so a %2 inside the first path wouldn't be
        // replaced in turn.
        config.write(QStringLiteral("[calendars]\n[[personal]]\npath = %1\ntype = calendar\n"
                                    "[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                                    "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                                    "local_timezone = Europe/Berlin\ndefault_timezone = Europe/Berlin\n"
                                    "[sqlite]\npath = %2\n")
                         .arg(m_cal->folder() + QStringLiteral("/personal"), home.filePath(QStringLiteral("khal.db")))
                         .toUtf8());
        // Writes out what is still buffered; khal is a separate process and reads the file from
        // disk.
        config.close();
        // Runs khal once and returns its output as lines. A failed or slow run only prints a
        // warning here, and it is the caller's comparison that fails the test.
        const auto khal = [&](const QStringList &arguments) {
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
                environment.insert(QLatin1String(name), home.path());
            process.setProcessEnvironment(environment);
            process.start(QStringLiteral("khal"), QStringList{QStringLiteral("-c"), config.fileName()} + arguments);
            if (!process.waitForFinished(60000) || process.exitCode() != 0)
                qWarning("%s", process.readAllStandardError().constData());
            return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        // The empty day format suppresses the heading for each day; blank lines left over are
        // dropped when the output is split.
        const QStringList list{"list", "--format", "{start} {title} {uid}", "--day-format", ""};
        QCOMPARE(khal(list + QStringList{"2030-11-01", "2030-12-31"}),
                 (QStringList{"2030-11-04 10:00 Weekly sync weekly-1@example.test", "2030-11-11 10:00 Weekly sync weekly-1@example.test",
                              "2030-11-25 10:00 Weekly sync weekly-1@example.test", "2030-12-02 10:00 Weekly sync weekly-1@example.test"}));

        // A weekly meeting khal makes, in its own zone's definition, through summer time.
        khal({"new", "-a", "personal", "-r", "weekly", "-u", "2030-07-30", "2030-07-08", "14:00", "15:00", "Made by khal"});
        const QStringList byKhal = khal(list + QStringList{"2030-07-01", "2030-08-31"});
        // Without a minimum, two empty lists would compare equal below and the test would pass
        // with nothing read.
        QVERIFY(byKhal.size() >= 3);
        // A new store has to take the series from the file khal wrote, with nothing remembered
        // from before.
        const Cal again(m_cal->folder());
        QStringList byUs;
        // Puts each event in khal's own list format, Berlin time, title and UID, so the two lists
        // can be compared line by line, order included.
        for (const CalEvent &e : again.events(utc("2030-07-01T00:00:00Z"), utc("2030-09-01T00:00:00Z")))
            byUs << e.start.toTimeZone(QTimeZone("Europe/Berlin")).toString(QStringLiteral("yyyy-MM-dd HH:mm ")) + e.title +
                        QLatin1Char(' ') + e.identifier;
        QCOMPARE(byUs, byKhal);
    }

    // In demo mode the store answers from built-in events and takes changes without touching the
    // disk.
    void demoWeekIsNeverWritten()
    {
        Mailbox::shared().setDemo(true);
        QVERIFY(Async::wait(m_cal->access()));
        QCOMPARE(m_cal->calendars().size(), 3);
        // The demo events lie around today, so the range is taken from the current time and not
        // from fixed dates.
        const QList<CalEvent> week = m_cal->events(QDateTime::currentDateTime().addDays(-8), QDateTime::currentDateTime().addDays(15));
        QCOMPARE(week.size(), 14);
        QCOMPARE(week.at(11).title, QStringLiteral("Brunch")); // the table's order, not by time
        CalEvent added = timed(QStringLiteral("Demo task"), week.first().start, week.first().end);
        m_cal->saveEvent(added);
        QVERIFY(eventFiles(m_cal->folder()).isEmpty());
        // init removed the folder, and neither opening the store nor saving in demo mode may bring
        // it back.
        QVERIFY(!QDir(m_cal->folder()).exists());
        // Demo events carry identifiers: an overlapping demo meeting is a conflict.
        const CalEvent design = week.at(1);
        Invite invite;
        invite.uid = QStringLiteral("x");
        // A different title, since an event with the same title and times would pass for the same
        // meeting and not count as a conflict.
        invite.summary = QStringLiteral("Something else");
        invite.start = design.start;
        invite.end = design.end;
        QVERIFY(!m_cal->conflicts(invite).isEmpty());
        // Succeeds only if the store kept the added event, though no file was written for it.
        QVERIFY(m_cal->removeEvent(added.identifier));
        Mailbox::shared().setDemo(false);
    }

    void remindersGoToTheirOwnList()
    {
        // The false goes with a due date without a time: the nine o'clock given here is dropped,
        // and the file has DUE;VALUE=DATE:20261201.
        Async::wait(m_cal->addReminder(QStringLiteral("Pay rent"), QDateTime(QDate(2026, 12, 1), QTime(9, 0)), false,
                                       QStringLiteral("vidizarirodo://message?id=a"), QStringLiteral("notes")));
        const QStringList files = eventFiles(m_cal->folder());
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first().startsWith(QLatin1String("reminders/")));
        QFile file(m_cal->folder() + QLatin1Char('/') + files.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(QLatin1String("DUE;VALUE=DATE:20261201\r\n")));
        QVERIFY(text.contains(QLatin1String("BEGIN:VTODO")));
        // Neither the group nor others may read the file; the mask leaves the owner's own rights
        // out of the check.
        QCOMPARE(file.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        // The range includes the due date, 1 December, so the empty answer shows that a VTODO
        // isn't listed among the events.
        QVERIFY(m_cal->events(utc("2026-11-01T00:00:00Z"), utc("2027-01-01T00:00:00Z")).isEmpty());
    }
};

// Starts a QCoreApplication with no GUI, so the tests run without a display but still have the
// event loop that timers and waiting need.
QTEST_GUILESS_MAIN(TestCal)
#include "tst_cal.moc"
