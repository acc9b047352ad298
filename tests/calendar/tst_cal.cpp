// The local calendar store on a throwaway folder: saving and removing invitation events,
// conflicts, the demo week, and files other calendar programs can read.
#include "prefs/Prefs.h"
#include "calendar/Cal.h"
#include "calendar/ICS.h"
#include "mailbox/Mailbox.h"
#include "platform/Async.h"
#include "support/Programs.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
QDateTime utc(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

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

QStringList eventFiles(const QString &root)
{
    QStringList out;
    for (const QString &calendar : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString &file : QDir(root + QLatin1Char('/') + calendar).entryList({QStringLiteral("*.ics")}))
            out << calendar + QLatin1Char('/') + file;
    return out;
}
} // namespace

CalEvent timed(const QString &title, const QDateTime &start, const QDateTime &end)
{
    CalEvent e;
    e.title = title;
    e.start = start;
    e.end = end;
    return e;
}

class TestCal : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<Cal> m_cal;

private slots:
    void init()
    {
        Mailbox::shared().setDemo(false);
        Prefs::shared().setCalendarEvents({});
        QDir(m_dir.filePath(QStringLiteral("calendars"))).removeRecursively();
        m_cal = std::make_unique<Cal>(m_dir.filePath(QStringLiteral("calendars")));
    }

    void savesUpdatesAndRemovesItsOwnEvent()
    {
        Invite invite = meeting(QStringLiteral("m1"), "2026-11-15T15:00:00Z", "2026-11-15T16:00:00Z");
        m_cal->save(invite, false);
        QCOMPARE(eventFiles(m_cal->folder()).size(), 1);
        const QString id = Prefs::shared().calendarEvents().value(QStringLiteral("m1"));
        QVERIFY(!id.isEmpty());
        QCOMPARE(m_cal->event(id)->location, QStringLiteral("Room 4"));

        // An update of the same invitation changes the one event.
        invite.start = utc("2026-11-15T17:00:00Z");
        invite.end = utc("2026-11-15T18:00:00Z");
        m_cal->save(invite, true);
        QCOMPARE(eventFiles(m_cal->folder()).size(), 1);
        QCOMPARE(m_cal->event(id)->start, utc("2026-11-15T17:00:00Z"));
        QVERIFY(m_cal->event(id)->tentative);

        // A meeting the user made by hand stays when the invitation is declined.
        CalEvent own = timed(QStringLiteral("Lunch"), utc("2026-11-15T11:00:00Z"), utc("2026-11-15T12:00:00Z"));
        m_cal->saveEvent(own);
        m_cal->removeOwn(invite);
        QCOMPARE(eventFiles(m_cal->folder()).size(), 1);
        QVERIFY(m_cal->event(own.identifier));
        QVERIFY(!Prefs::shared().calendarEvents().contains(QStringLiteral("m1")));
        m_cal->removeOwn(invite); // never saved: nothing happens
        QCOMPARE(eventFiles(m_cal->folder()).size(), 1);
    }

    void anExistingMeetingIsNeitherDuplicatedNorAConflict()
    {
        CalEvent mine = timed(QStringLiteral("Design review"), utc("2026-11-15T15:00:00Z"), utc("2026-11-15T16:00:00Z"));
        m_cal->saveEvent(mine);
        CalEvent overlapping = timed(QStringLiteral("Dentist"), utc("2026-11-15T15:30:00Z"), utc("2026-11-15T16:30:00Z"));
        m_cal->saveEvent(overlapping);
        CalEvent touching = timed(QStringLiteral("Before"), utc("2026-11-15T14:00:00Z"), utc("2026-11-15T15:00:00Z"));
        m_cal->saveEvent(touching);
        const Invite invite = meeting(QStringLiteral("m2"), "2026-11-15T15:00:00Z", "2026-11-15T16:00:00Z");
        m_cal->save(invite, false);
        QCOMPARE(eventFiles(m_cal->folder()).size(), 3);
        QVERIFY(Prefs::shared().calendarEvents().isEmpty());
        const QList<CalEvent> conflicts = m_cal->conflicts(invite);
        QCOMPARE(conflicts.size(), 1);
        QCOMPARE(conflicts.first().title, QStringLiteral("Dentist"));

        Invite allDay = invite;
        allDay.allDay = true;
        QVERIFY(m_cal->conflicts(allDay).isEmpty());
    }

    void allDayEndsOnItsLastSecond()
    {
        Invite invite;
        invite.uid = QStringLiteral("d");
        invite.summary = QStringLiteral("Off");
        invite.allDay = true;
        invite.start = QDateTime(QDate(2026, 12, 24), QTime(0, 0), QTimeZone::systemTimeZone());
        invite.end = invite.start->addSecs(86400);
        m_cal->save(invite, false);
        const auto event = m_cal->event(Prefs::shared().calendarEvents().value(QStringLiteral("d")));
        QVERIFY(event);
        QVERIFY(event->allDay);
        QCOMPARE(event->end, invite.start->addSecs(86399));
    }

    // Other calendar programs read the store: Python's icalendar sees the same events.
    void filesReadByAnotherProgram()
    {
        // Debian's own interpreter, the one python3-icalendar installs into; another python3
        // first on the PATH need not have the module.
        const QString interpreter = QStringLiteral("/usr/bin/python3");
        TIDEWICK_NEEDS("/usr/bin/python3", "python3");
        if (QProcess::execute(interpreter, {QStringLiteral("-c"), QStringLiteral("import icalendar")}) != 0)
            QFAIL("needs Python's icalendar module (Debian package python3-icalendar; scripts/deps installs it)");
        Invite invite = meeting(QStringLiteral("p1"), "2026-11-15T15:00:00Z", "2026-11-15T16:00:00Z",
                                QStringLiteral("Plan, Q1; budget \\ and more"));
        invite.notes = QStringLiteral("line one\nline two");
        m_cal->save(invite, false);
        QProcess python;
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

    void demoWeekIsNeverWritten()
    {
        Mailbox::shared().setDemo(true);
        QVERIFY(Async::wait(m_cal->access()));
        QCOMPARE(m_cal->calendars().size(), 3);
        const QList<CalEvent> week = m_cal->events(QDateTime::currentDateTime().addDays(-8), QDateTime::currentDateTime().addDays(15));
        QCOMPARE(week.size(), 14);
        QCOMPARE(week.at(11).title, QStringLiteral("Brunch")); // the table's order, not by time
        CalEvent added = timed(QStringLiteral("Demo task"), week.first().start, week.first().end);
        m_cal->saveEvent(added);
        QVERIFY(eventFiles(m_cal->folder()).isEmpty());
        QVERIFY(!QDir(m_cal->folder()).exists());
        // Demo events carry identifiers: an overlapping demo meeting is a conflict.
        const CalEvent design = week.at(1);
        Invite invite;
        invite.uid = QStringLiteral("x");
        invite.summary = QStringLiteral("Something else");
        invite.start = design.start;
        invite.end = design.end;
        QVERIFY(!m_cal->conflicts(invite).isEmpty());
        QVERIFY(m_cal->removeEvent(added.identifier));
        Mailbox::shared().setDemo(false);
    }

    void remindersGoToTheirOwnList()
    {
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
        QCOMPARE(file.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        QVERIFY(m_cal->events(utc("2026-11-01T00:00:00Z"), utc("2027-01-01T00:00:00Z")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCal)
#include "tst_cal.moc"
