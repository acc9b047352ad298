// The calendar store's events as the calendar tab reads and writes them: a weekly series
// written by another program (overrides, EXDATE, an alarm, attendees, X- properties and a
// time zone) expanded into occurrences, one occurrence edited or deleted, and every file
// read back by another program (Python's icalendar) with all it had.
#include "calendar/Cal.h"
#include "calendar/CalFile.h"
#include "calendar/ICS.h"
#include "mailbox/Mailbox.h"
#include "support/ExpandedIcs.h"
#include "support/Programs.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QDateTime london(int m, int d, int h, int min = 0)
{
    return QDateTime(QDate(2026, m, d), QTime(h, min), QTimeZone("Europe/London"));
}

// Six Wednesdays at 09:00 London time from 4 November 2026; 18 November is taken out and
// 25 November moved to 14:00.
const char *weekly = "BEGIN:VCALENDAR\r\n"
                     "VERSION:2.0\r\n"
                     "PRODID:-//Other Program//EN\r\n"
                     "X-WR-CALNAME:Team\r\n"
                     "BEGIN:VTIMEZONE\r\n"
                     "TZID:Europe/London\r\n"
                     "BEGIN:STANDARD\r\n"
                     "DTSTART:19701025T020000\r\n"
                     "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
                     "TZOFFSETFROM:+0100\r\n"
                     "TZOFFSETTO:+0000\r\n"
                     "END:STANDARD\r\n"
                     "BEGIN:DAYLIGHT\r\n"
                     "DTSTART:19700329T010000\r\n"
                     "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
                     "TZOFFSETFROM:+0000\r\n"
                     "TZOFFSETTO:+0100\r\n"
                     "END:DAYLIGHT\r\n"
                     "END:VTIMEZONE\r\n"
                     "BEGIN:VEVENT\r\n"
                     "UID:standup-1@other.example\r\n"
                     "DTSTAMP:20261001T120000Z\r\n"
                     "DTSTART;TZID=Europe/London:20261104T090000\r\n"
                     "DTEND;TZID=Europe/London:20261104T091500\r\n"
                     "RRULE:FREQ=WEEKLY;COUNT=6\r\n"
                     "EXDATE;TZID=Europe/London:20261118T090000\r\n"
                     "SUMMARY:Standup\r\n"
                     "LOCATION:Room 2\r\n"
                     "X-OTHER-COLOUR:teal\r\n"
                     "ORGANIZER;CN=Ann Lee:mailto:ann@other.example\r\n"
                     "ATTENDEE;CN=Bo;PARTSTAT=ACCEPTED:mailto:bo@other.example\r\n"
                     "ATTENDEE;PARTSTAT=TENTATIVE:mailto:cy@other.example\r\n"
                     "BEGIN:VALARM\r\n"
                     "ACTION:DISPLAY\r\n"
                     "DESCRIPTION:Standup soon\r\n"
                     "TRIGGER:-PT15M\r\n"
                     "END:VALARM\r\n"
                     "END:VEVENT\r\n"
                     "BEGIN:VEVENT\r\n"
                     "UID:standup-1@other.example\r\n"
                     "DTSTAMP:20261001T120000Z\r\n"
                     "RECURRENCE-ID;TZID=Europe/London:20261125T090000\r\n"
                     "DTSTART;TZID=Europe/London:20261125T140000\r\n"
                     "DTEND;TZID=Europe/London:20261125T141500\r\n"
                     "SUMMARY:Standup (moved)\r\n"
                     "END:VEVENT\r\n"
                     "END:VCALENDAR\r\n";

// The zone Outlook defines under a name of its own: United States rules.
const char *outlookZone = "BEGIN:VTIMEZONE\r\n"
                          "TZID:(UTC-05:00) Eastern Time (US & Canada)\r\n"
                          "BEGIN:STANDARD\r\n"
                          "DTSTART:16010101T020000\r\n"
                          "TZOFFSETFROM:-0400\r\n"
                          "TZOFFSETTO:-0500\r\n"
                          "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=1SU;BYMONTH=11\r\n"
                          "END:STANDARD\r\n"
                          "BEGIN:DAYLIGHT\r\n"
                          "DTSTART:16010101T020000\r\n"
                          "TZOFFSETFROM:-0500\r\n"
                          "TZOFFSETTO:-0400\r\n"
                          "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=2SU;BYMONTH=3\r\n"
                          "END:DAYLIGHT\r\n"
                          "END:VTIMEZONE\r\n";
const QString outlookTzid = QStringLiteral("(UTC-05:00) Eastern Time (US & Canada)");

// Onsets by date: each part's DTSTART is its first onset, RDATE the others.
const char *byDatesZone = "BEGIN:VTIMEZONE\r\n"
                          "TZID:Berlin By Dates\r\n"
                          "BEGIN:STANDARD\r\n"
                          "DTSTART:20261025T030000\r\n"
                          "RDATE:20271031T030000\r\n"
                          "TZOFFSETFROM:+0200\r\n"
                          "TZOFFSETTO:+0100\r\n"
                          "END:STANDARD\r\n"
                          "BEGIN:DAYLIGHT\r\n"
                          "DTSTART:20260329T020000\r\n"
                          "RDATE:20270328T020000\r\n"
                          "TZOFFSETFROM:+0100\r\n"
                          "TZOFFSETTO:+0200\r\n"
                          "END:DAYLIGHT\r\n"
                          "END:VTIMEZONE\r\n";

// One event (or with `rule`, a series) of an hour at `wall` in the zone `tzid`, which
// `zone` defines when it is not empty.
QByteArray zoned(const QString &tzid, const QByteArray &zone, const QString &wall, const QString &rule = {})
{
    const QString at = QStringLiteral(";TZID=\"") + tzid + QStringLiteral("\":");
    QString end = wall;
    end.replace(9, 2, QStringLiteral("%1").arg(wall.mid(9, 2).toInt() + 1, 2, 10, QLatin1Char('0')));
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other Program//EN\r\n" + zone +
                      "BEGIN:VEVENT\r\nUID:zoned-1@other.example\r\nDTSTAMP:20261001T120000Z\r\n";
    text += ("DTSTART" + at + wall + "\r\nDTEND" + at + end + "\r\n").toUtf8();
    if (!rule.isEmpty())
        text += ("RRULE:" + rule + "\r\n").toUtf8();
    return text + "SUMMARY:Sync\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

QString interpreter()
{
    // Debian's own interpreter, the one python3-icalendar installs into.
    return QStringLiteral("/usr/bin/python3");
}

// Every VEVENT of every file as Python's icalendar reads it: its property names and the
// values the test asks about.
QJsonArray readByPython(const QString &folder)
{
    QProcess python;
    python.start(interpreter(),
                 {QStringLiteral("-c"),
                  QStringLiteral(
                      "import sys, json, glob, icalendar\n"
                      "out = []\n"
                      "for f in sorted(glob.glob(sys.argv[1] + '/*/*.ics')):\n"
                      "    cal = icalendar.Calendar.from_ical(open(f, 'rb').read())\n"
                      "    tz = [str(t['TZID']) for t in cal.walk('VTIMEZONE')]\n"
                      "    for e in cal.walk('VEVENT'):\n"
                      "        ex = []\n"
                      "        for x in (e.get('EXDATE') if isinstance(e.get('EXDATE'), list) else [e.get('EXDATE')] if e.get('EXDATE') else []):\n"
                      "            ex += [d.dt.isoformat() for d in x.dts]\n"
                      "        out.append({'file': f, 'names': sorted(set(e.keys())), 'summary': str(e.get('SUMMARY', '')),\n"
                      "                    'start': e['DTSTART'].dt.isoformat(), 'end': e['DTEND'].dt.isoformat() if 'DTEND' in e else '',\n"
                      "                    'rid': e['RECURRENCE-ID'].dt.isoformat() if 'RECURRENCE-ID' in e else '',\n"
                      "                    'exdates': ex, 'alarms': [str(a['TRIGGER'].to_ical(), 'ascii') for a in e.walk('VALARM')],\n"
                      "                    'x': str(e.get('X-OTHER-COLOUR', '')), 'zones': tz,\n"
                      "                    'calname': str(cal.get('X-WR-CALNAME', ''))})\n"
                      "print(json.dumps(out))\n"),
                  folder});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("%s", python.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

QJsonObject find(const QJsonArray &events, const QString &rid)
{
    for (const QJsonValue &v : events)
        if (v.toObject().value(QStringLiteral("rid")).toString() == rid)
            return v.toObject();
    return {};
}

QStringList names(const QJsonObject &event)
{
    QStringList out;
    for (const QJsonValue &v : event.value(QStringLiteral("names")).toArray())
        out.append(v.toString());
    return out;
}

} // namespace

class TestCalStore : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<Cal> m_cal;

    QString folder() const { return m_cal->folder() + QStringLiteral("/team"); }

    void writeWeekly()
    {
        QDir().mkpath(folder());
        QFile file(folder() + QStringLiteral("/standup.ics"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(weekly);
        file.close();
        m_cal = std::make_unique<Cal>(m_dir.filePath(QStringLiteral("calendars")));
    }

    QList<CalEvent> november() const { return m_cal->events(london(11, 1, 0), london(12, 31, 0)); }

    void writeFile(const QByteArray &text)
    {
        QDir().mkpath(folder());
        QFile file(folder() + QStringLiteral("/zoned.ics"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        m_cal = std::make_unique<Cal>(m_dir.filePath(QStringLiteral("calendars")));
    }
    // Puts an event file, one VEVENT of the lines given, into the team calendar.
    void put(const QString &name, const QByteArray &event)
    {
        QDir().mkpath(folder());
        QSaveFile file(folder() + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other Program//EN\r\nBEGIN:VEVENT\r\n" + event +
                   "DTSTAMP:20261001T120000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        QVERIFY(file.commit());
    }
    // A single lunch, a rule that cannot be shown (by default one libical would search for
    // years: counted from its start long before the week, it never matches) between them,
    // and a rule without end.
    void putWeekWithABadFile(const QByteArray &rule = "FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30;COUNT=3")
    {
        put(QStringLiteral("lunch.ics"), "UID:lunch\r\nDTSTART:20261105T120000Z\r\nDTEND:20261105T130000Z\r\nSUMMARY:Lunch\r\n");
        put(QStringLiteral("never.ics"), "UID:never\r\nDTSTART:20161104T090000Z\r\nDTEND:20161104T100000Z\r\n"
                                         "RRULE:" + rule + "\r\nSUMMARY:Never\r\n");
        put(QStringLiteral("often.ics"), "UID:often\r\nDTSTART:20261103T000000Z\r\nDTEND:20261103T000030Z\r\n"
                                         "RRULE:FREQ=MINUTELY;COUNT=2147483647\r\nSUMMARY:Often\r\n");
        m_cal = std::make_unique<Cal>(m_dir.filePath(QStringLiteral("calendars")));
    }
    static QMap<QString, int> titles(const QList<CalEvent> &events)
    {
        QMap<QString, int> out;
        for (const CalEvent &e : events)
            ++out[e.title];
        return out;
    }
    const QDateTime weekStart{QDate(2026, 11, 2), QTime(0, 0), QTimeZone::utc()};
    const QMap<QString, int> goodWeek{{QStringLiteral("Lunch"), 1}, {QStringLiteral("Often"), int(CalFile::maxOccurrences)}};

    // The calendar workers of this process, by their thread's name.
    static int workers()
    {
        int count = 0;
        for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "calendar worker")
                ++count;
        }
        return count;
    }
    QStringList startsInUtc(const QDateTime &from, const QDateTime &to) const
    {
        QStringList out;
        for (const CalEvent &e : m_cal->events(from, to))
            out << e.start.toUTC().toString(Qt::ISODate);
        return out;
    }

private slots:
    void initTestCase()
    {
        TIDEWICK_NEEDS("/usr/bin/python3", "python3");
        if (QProcess::execute(interpreter(), {QStringLiteral("-c"), QStringLiteral("import icalendar")}) != 0)
            QFAIL("needs Python's icalendar module (Debian package python3-icalendar; scripts/deps installs it)");
    }

    void init()
    {
        Mailbox::shared().setDemo(false);
        QDir(m_dir.filePath(QStringLiteral("calendars"))).removeRecursively();
        m_cal = std::make_unique<Cal>(m_dir.filePath(QStringLiteral("calendars")));
    }

    void aSeriesExpands()
    {
        writeWeekly();
        const QList<CalEvent> events = november();
        QStringList seen;
        for (const CalEvent &e : events)
            seen << e.start.toTimeZone(QTimeZone("Europe/London")).toString(QStringLiteral("MM-dd HH:mm ")) + e.title;
        QCOMPARE(seen, (QStringList{"11-04 09:00 Standup", "11-11 09:00 Standup", "11-25 14:00 Standup (moved)",
                                    "12-02 09:00 Standup", "12-09 09:00 Standup"}));
        QSet<QString> keys;
        for (const CalEvent &e : events) {
            QCOMPARE(e.identifier, QStringLiteral("standup-1@other.example"));
            QCOMPARE(e.calendar, QStringLiteral("team"));
            keys.insert(e.key());
        }
        QCOMPARE(keys.size(), 5);
        const CalEvent &first = events.first();
        QCOMPARE(first.end, london(11, 4, 9, 15));
        QCOMPARE(first.alarm, std::optional<qint64>(15));
        QCOMPARE(first.location, QStringLiteral("Room 2"));
        QCOMPARE(first.organizer.email, QStringLiteral("ann@other.example"));
        QCOMPARE(first.attendees.size(), 2);
        QCOMPARE(first.attendees.at(0).partstat, QStringLiteral("ACCEPTED"));
        QCOMPARE(first.attendees.at(1).partstat, QStringLiteral("TENTATIVE"));
        QCOMPARE(events.at(2).occurrence, london(11, 25, 9)); // the moved one keeps its place in the series

        // A range that holds only part of the series.
        const QList<CalEvent> week = m_cal->events(london(11, 23, 0), london(11, 30, 0));
        QCOMPARE(week.size(), 1);
        QCOMPARE(week.first().title, QStringLiteral("Standup (moved)"));
    }

    void keys_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QString>("key");
        QTest::newRow("whole seconds") << QDateTime(QDate(2025, 12, 10), QTime(9, 0), QTimeZone::utc()) << "e|1765357200.0";
        QTest::newRow("a fraction") << QDateTime(QDate(2025, 12, 10), QTime(9, 0, 0, 500), QTimeZone::utc()) << "e|1765357200.5";
        QTest::newRow("no start") << QDateTime() << "e|0.0";
    }
    void keys()
    {
        QFETCH(QDateTime, start);
        QFETCH(QString, key);
        CalEvent event;
        event.identifier = QStringLiteral("e");
        event.start = start;
        QCOMPARE(event.key(), key);
    }

    void oneOccurrenceEditedKeepsTheRest()
    {
        writeWeekly();
        CalEvent second = november().at(3); // 2 December
        second.title = QStringLiteral("Standup with guests");
        second.start = london(12, 2, 10);
        second.end = london(12, 2, 10, 30);
        second.alarm = 30;
        m_cal->saveEvent(second);

        QStringList titles;
        for (const CalEvent &e : november())
            titles << e.title;
        QCOMPARE(titles, (QStringList{"Standup", "Standup", "Standup (moved)", "Standup with guests", "Standup"}));
        QCOMPARE(november().at(3).start, london(12, 2, 10));

        const QJsonArray read = readByPython(m_cal->folder());
        QCOMPARE(read.size(), 3);
        const QJsonObject main = find(read, QString());
        for (const char *name : {"RRULE", "EXDATE", "X-OTHER-COLOUR", "ORGANIZER", "ATTENDEE", "LOCATION", "DTSTAMP", "UID"})
            QVERIFY2(names(main).contains(QLatin1String(name)), name);
        QCOMPARE(main.value(QStringLiteral("x")).toString(), QStringLiteral("teal"));
        QCOMPARE(main.value(QStringLiteral("alarms")).toArray().first().toString(), QStringLiteral("-PT15M"));
        QCOMPARE(main.value(QStringLiteral("zones")).toArray().first().toString(), QStringLiteral("Europe/London"));
        QCOMPARE(main.value(QStringLiteral("calname")).toString(), QStringLiteral("Team"));
        QCOMPARE(main.value(QStringLiteral("exdates")).toArray().size(), 1);
        QVERIFY(!find(read, QStringLiteral("2026-11-25T09:00:00+00:00")).isEmpty());
        const QJsonObject edited = find(read, QStringLiteral("2026-12-02T09:00:00+00:00"));
        QCOMPARE(edited.value(QStringLiteral("summary")).toString(), QStringLiteral("Standup with guests"));
        QCOMPARE(edited.value(QStringLiteral("start")).toString(), QStringLiteral("2026-12-02T10:00:00+00:00"));
        QCOMPARE(edited.value(QStringLiteral("alarms")).toArray().first().toString(), QStringLiteral("-PT30M"));
        QVERIFY(!names(edited).contains(QStringLiteral("RRULE")));
        QVERIFY(names(edited).contains(QStringLiteral("ATTENDEE")));
    }

    void oneOccurrenceDeletedIsAnExdate()
    {
        writeWeekly();
        m_cal->removeOccurrence(november().at(4)); // 9 December
        m_cal->removeOccurrence(november().at(2)); // the moved one: its override goes too
        QStringList starts;
        for (const CalEvent &e : november())
            starts << e.start.toTimeZone(QTimeZone("Europe/London")).toString(QStringLiteral("MM-dd"));
        QCOMPARE(starts, (QStringList{"11-04", "11-11", "12-02"}));
        const QJsonArray read = readByPython(m_cal->folder());
        QCOMPARE(read.size(), 1);
        QStringList exdates;
        for (const QJsonValue &v : read.first().toObject().value(QStringLiteral("exdates")).toArray())
            exdates << v.toString();
        exdates.sort();
        QCOMPARE(exdates, (QStringList{"2026-11-18T09:00:00+00:00", "2026-11-25T09:00:00+00:00", "2026-12-09T09:00:00+00:00"}));
        QVERIFY(names(read.first().toObject()).contains(QStringLiteral("RRULE")));
    }

    void savedByTheTab()
    {
        CalEvent event;
        event.title = QStringLiteral("Plan, Q1; budget");
        event.start = QDateTime(QDate(2026, 11, 20), QTime(15, 0), QTimeZone::utc());
        event.end = event.start.addSecs(1800);
        event.location = QStringLiteral("Room 4");
        event.notes = QStringLiteral("line one\nline two");
        event.url = QStringLiteral("https://example.org/a?b=c");
        event.alarm = 10;
        m_cal->saveEvent(event);
        CalEvent allDay;
        allDay.title = QStringLiteral("Off");
        allDay.allDay = true;
        allDay.start = QDateTime(QDate(2026, 12, 24), QTime(0, 0));
        allDay.end = QDateTime(QDate(2026, 12, 25), QTime(23, 59, 59));
        m_cal->saveEvent(allDay);

        const QJsonArray read = readByPython(m_cal->folder());
        QCOMPARE(read.size(), 2);
        QJsonObject timed, off;
        for (const QJsonValue &v : read)
            (v.toObject().value(QStringLiteral("summary")).toString() == QLatin1String("Off") ? off : timed) = v.toObject();
        for (const char *name : {"UID", "DTSTAMP", "DTSTART", "DTEND", "SUMMARY", "LOCATION", "DESCRIPTION", "URL"})
            QVERIFY2(names(timed).contains(QLatin1String(name)), name);
        QCOMPARE(timed.value(QStringLiteral("summary")).toString(), QStringLiteral("Plan, Q1; budget"));
        QCOMPARE(timed.value(QStringLiteral("start")).toString(), QStringLiteral("2026-11-20T15:00:00+00:00"));
        QCOMPARE(timed.value(QStringLiteral("alarms")).toArray().first().toString(), QStringLiteral("-PT10M"));
        QCOMPARE(off.value(QStringLiteral("start")).toString(), QStringLiteral("2026-12-24"));
        QCOMPARE(off.value(QStringLiteral("end")).toString(), QStringLiteral("2026-12-26"));

        // Read back by the store as it was saved; an edit without an alarm removes it.
        std::optional<CalEvent> back = m_cal->event(event.identifier);
        QVERIFY(back);
        QCOMPARE(back->notes, event.notes);
        QCOMPARE(back->url, event.url);
        QCOMPARE(back->alarm, std::optional<qint64>(10));
        back->alarm.reset();
        m_cal->saveEvent(*back);
        QVERIFY(!m_cal->event(event.identifier)->alarm);
        QCOMPARE(m_cal->event(allDay.identifier)->end, allDay.end);
    }

    void aFileThatDoesNotReadIsNeverReplaced()
    {
        writeWeekly();
        const CalEvent first = november().first();
        QFile::remove(folder() + QStringLiteral("/standup.ics"));
        QFile broken(folder() + QStringLiteral("/standup.ics"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a calendar");
        broken.close();
        // The store still holds what it read; the edit fails rather than write over the file.
        CalEvent edited = first;
        edited.title = QStringLiteral("x");
        QVERIFY_THROWS_EXCEPTION(Failure, m_cal->saveEvent(edited));
        QFile again(folder() + QStringLiteral("/standup.ics"));
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), QByteArray("not a calendar"));
    }

    // Times in the zones files name: read by the file's own definition, whatever the
    // machine's zone (ctest runs this under Berlin's too).
    void zonesOfAFile_data()
    {
        QTest::addColumn<QString>("tzid");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("wall");
        QTest::addColumn<QDateTime>("start");
        const auto utc = [](const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); };
        QTest::newRow("Outlook's own name, winter") << outlookTzid << QByteArray(outlookZone) << "20261116T100000"
                                                    << utc("2026-11-16T15:00:00Z");
        QTest::newRow("Outlook's own name, summer") << outlookTzid << QByteArray(outlookZone) << "20260715T100000"
                                                    << utc("2026-07-15T14:00:00Z");
        QTest::newRow("onsets by date, the first summer") << "Berlin By Dates" << QByteArray(byDatesZone) << "20260715T100000"
                                                          << utc("2026-07-15T08:00:00Z");
        QTest::newRow("onsets by date, winter") << "Berlin By Dates" << QByteArray(byDatesZone) << "20270115T100000"
                                                << utc("2027-01-15T09:00:00Z");
        QTest::newRow("Exchange's UTC") << "tzone://Microsoft/Utc" << QByteArray() << "20260715T100000" << utc("2026-07-15T10:00:00Z");
        QTest::newRow("a Windows name") << "Central European Standard Time" << QByteArray() << "20260715T100000"
                                        << utc("2026-07-15T08:00:00Z");
    }
    void zonesOfAFile()
    {
        QFETCH(QString, tzid);
        QFETCH(QByteArray, zone);
        QFETCH(QString, wall);
        QFETCH(QDateTime, start);
        writeFile(zoned(tzid, zone, wall));
        const QList<CalEvent> events = m_cal->events(start.addDays(-2), start.addDays(2));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().start.toUTC(), start);
        QCOMPARE(events.first().end.toUTC(), start.addSecs(3600));
    }

    // A weekly series in Outlook's zone across the end of summer time: one occurrence moved
    // and one deleted name occurrences of the series, for Python's reading of the file too.
    void editedInAZoneTheFileDefines()
    {
        writeFile(zoned(outlookTzid, outlookZone, QStringLiteral("20261026T100000"), QStringLiteral("FREQ=WEEKLY;COUNT=4")));
        const QDateTime from(QDate(2026, 10, 20), QTime(0, 0), QTimeZone::utc());
        const QDateTime to = from.addDays(40);
        QCOMPARE(startsInUtc(from, to), (QStringList{"2026-10-26T14:00:00Z", "2026-11-02T15:00:00Z", "2026-11-09T15:00:00Z",
                                                     "2026-11-16T15:00:00Z"}));
        CalEvent third = m_cal->events(from, to).at(2);
        third.start = third.start.addSecs(7200);
        third.end = third.end.addSecs(7200);
        m_cal->saveEvent(third);
        m_cal->removeOccurrence(m_cal->events(from, to).at(3));
        const QStringList shown{"2026-10-26T14:00:00Z", "2026-11-02T15:00:00Z", "2026-11-09T17:00:00Z"};
        QCOMPARE(startsInUtc(from, to), shown);

        const QJsonArray read = ExpandedIcs::read(m_cal->folder());
        QCOMPARE(read.size(), 1);
        QCOMPARE(ExpandedIcs::strings(read.first()[QStringLiteral("starts")]), shown);
        QCOMPARE(ExpandedIcs::strings(read.first()[QStringLiteral("stray")]), QStringList());
        QFile file(folder() + QStringLiteral("/zoned.ics"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll().replace("\r\n ", "");
        QVERIFY(text.contains("RECURRENCE-ID;TZID=\"(UTC-05:00) Eastern Time (US & Canada)\":20261109T100000"));
        QVERIFY(text.contains("EXDATE;TZID=\"(UTC-05:00) Eastern Time (US & Canada)\":20261116T100000"));
    }

    // A rule that cannot be shown leaves its file out, reported, while the other files'
    // events come, and its worker ends; a rule without end gives what a view can show.
    void aRuleThatCannotBeShownLeavesOnlyItsFileOut_data()
    {
        QTest::addColumn<QByteArray>("rule");
        // Counted from its start ten years back, libical would search it second by second.
        QTest::newRow("never matches, counted") << QByteArray("FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30;COUNT=3");
        // Its instants before the week are more than a query walks: none of the week's is known.
        QTest::newRow("every second, counted") << QByteArray("FREQ=SECONDLY;COUNT=2000000000");
    }
    void aRuleThatCannotBeShownLeavesOnlyItsFileOut()
    {
        QFETCH(QByteArray, rule);
        putWeekWithABadFile(rule);
        QSignalSpy told(m_cal.get(), &Cal::unreadableChanged);
        const auto titles = [&] { return TestCalStore::titles(m_cal->events(weekStart, weekStart.addDays(7))); };
        QCOMPARE(titles(), goodWeek);
        QCOMPARE(m_cal->unreadable(), QStringList{QStringLiteral("team/never.ics")});
        QTRY_COMPARE(told.count(), 1);
        QCOMPARE(titles(), goodWeek); // not tried again while it is the same file
        QTRY_COMPARE_WITH_TIMEOUT(workers(), 0, 30000); // nothing keeps working on it

        // Changed by its program, it is read again.
        QSignalSpy changed(m_cal.get(), &Cal::revisionChanged);
        QFile::remove(folder() + QStringLiteral("/never.ics"));
        put(QStringLiteral("never.ics"), "UID:never\r\nDTSTART:20261104T090000Z\r\nDTEND:20261104T100000Z\r\n"
                                         "RRULE:FREQ=DAILY;COUNT=2\r\nSUMMARY:Never\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 60000);
        QCOMPARE(titles().value(QStringLiteral("Never")), 2);
        QVERIFY(m_cal->unreadable().isEmpty());
    }

    // Each rewrite of a file whose rule never matches starts a worker for the new version
    // and ends the one for the old: there is never more than one, and none once it is out.
    void aRewriteReplacesItsFilesWorker()
    {
        const QByteArray never = "DTSTART:20161104T090000Z\r\nDTEND:20161104T100000Z\r\n"
                                 "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30;COUNT=3\r\n";
        put(QStringLiteral("never.ics"), "UID:never\r\nSUMMARY:Never 0\r\n" + never);
        m_cal = std::make_unique<Cal>(m_dir.filePath(QStringLiteral("calendars")));
        for (int round = 1; round <= 8; ++round) {
            m_cal->ready(weekStart, weekStart.addDays(7)); // the window's question starts a worker
            // The old version's worker may still be ending its step beside the new one, and
            // a thread just started takes its name a moment later, so the count can dip and
            // rise again. What matters is that it comes down; QTRY looks a second time and
            // would take such a rise for a timeout.
            QVERIFY(QTest::qWaitFor([] { return workers() <= 1; }, 30000));
            const QString title = QStringLiteral("Never %1").arg(round);
            put(QStringLiteral("never.ics"), "UID:never\r\nSUMMARY:" + title.toUtf8() + "\r\n" + never);
            QTRY_COMPARE_WITH_TIMEOUT(m_cal->event(QStringLiteral("never"))->title, title, 60000); // the store has seen it
        }
        QVERIFY(m_cal->ready(weekStart, weekStart.addDays(7)).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_cal->unreadable(), QStringList{QStringLiteral("team/never.ics")}, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(workers(), 0, 30000);
    }

    // The window's answer comes at once from what is ready: the lunch, read without a
    // worker; the rule without end, behind the bad file on the same worker, comes with a
    // new revision once the bad file is given up.
    void theWindowsAnswerNeverWaitsForABadFile()
    {
        putWeekWithABadFile();
        QSignalSpy changed(m_cal.get(), &Cal::revisionChanged);
        QSignalSpy told(m_cal.get(), &Cal::unreadableChanged);
        const QMap<QString, int> first{{QStringLiteral("Lunch"), 1}};
        QCOMPARE(titles(m_cal->ready(weekStart, weekStart.addDays(7))), first);
        QVERIFY(m_cal->unreadable().isEmpty());
        QCOMPARE(titles(m_cal->ready(weekStart, weekStart.addDays(7))), first); // asked again: no second worker
        QTRY_COMPARE_WITH_TIMEOUT(titles(m_cal->ready(weekStart, weekStart.addDays(7))), goodWeek, 60000);
        QVERIFY(changed.count() > 0);
        QCOMPARE(m_cal->unreadable(), QStringList{QStringLiteral("team/never.ics")});
        QTRY_COMPARE(told.count(), 1);
        // The waiting answer is the same, from the expansions kept.
        QCOMPARE(titles(m_cal->events(weekStart, weekStart.addDays(7))), goodWeek);

        // A change of the store drops what was worked out for the files as they were.
        put(QStringLiteral("often.ics"), "UID:often\r\nDTSTART:20261103T000000Z\r\nDTEND:20261103T000030Z\r\n"
                                         "RRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Often\r\n");
        const QMap<QString, int> changedWeek{{QStringLiteral("Lunch"), 1}, {QStringLiteral("Often"), 3}};
        QTRY_COMPARE_WITH_TIMEOUT(titles(m_cal->ready(weekStart, weekStart.addDays(7))), changedWeek, 60000);
    }

    // One step of libical's iterator ends just past the span asked for: a rule that never
    // matches, started that week, gives none for a day of it instead of searching to the
    // year 2582 (hours).
    void oneStepEndsPastTheSpanAsked()
    {
        put(QStringLiteral("never.ics"), "UID:never\r\nDTSTART:20261104T090000Z\r\nDTEND:20261104T100000Z\r\n"
                                         "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\nSUMMARY:Never\r\n");
        QFile file(folder() + QStringLiteral("/never.ics"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<CalFile::Series> series = CalFile::read(QString::fromUtf8(file.readAll()), QStringLiteral("team"));
        QCOMPARE(series.size(), 1);
        const std::optional<QList<CalEvent>> day = CalFile::occurrences(series.first(), weekStart, weekStart.addDays(1));
        QVERIFY(day);
        QVERIFY(day->isEmpty());
    }

    // A rule repeating within the day, without a count, started ten years before the day
    // asked: searched from shortly before that day, it gives the day's times in the phase
    // of its start, and a rule that never matches gives none at once instead of searching
    // the ten years second by second.
    void aRuleWithinTheDayIsSearchedFromTheSpanAsked_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<int>("every");    // seconds between the times; 0: none
        QTest::addColumn<int>("weekday");  // the only weekday it gives; 0: any
        QTest::newRow("every 7 minutes") << QByteArray("FREQ=MINUTELY;INTERVAL=7") << 420 << 0;
        QTest::newRow("every 4001 seconds") << QByteArray("FREQ=SECONDLY;INTERVAL=4001") << 4001 << 0;
        QTest::newRow("every 5 hours on Wednesdays") << QByteArray("FREQ=HOURLY;INTERVAL=5;BYDAY=WE") << 18000 << 3;
        QTest::newRow("never") << QByteArray("FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30") << 0 << 0;
    }
    void aRuleWithinTheDayIsSearchedFromTheSpanAsked()
    {
        QFETCH(QByteArray, rule);
        QFETCH(int, every);
        QFETCH(int, weekday);
        const QDateTime start(QDate(2016, 1, 15), QTime(9, 30, 17), QTimeZone::utc());
        put(QStringLiteral("within.ics"), "UID:within\r\nDTSTART:20160115T093017Z\r\nDTEND:20160115T093117Z\r\nRRULE:" + rule +
                                              "\r\nSUMMARY:Within\r\n");
        QFile file(folder() + QStringLiteral("/within.ics"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<CalFile::Series> series = CalFile::read(QString::fromUtf8(file.readAll()), QStringLiteral("team"));
        QCOMPARE(series.size(), 1);
        const QDateTime day = weekStart.addDays(2); // a Wednesday
        // Each lasts a minute: one that starts in the minute before the day is in it too.
        QStringList expected;
        if (every > 0)
            for (QDateTime at = start.addSecs((start.secsTo(day) - 59 + every - 1) / every * every); at < day.addDays(1); at = at.addSecs(every))
                if (weekday == 0 || at.date().dayOfWeek() == weekday)
                    expected << at.toUTC().toString(Qt::ISODate);
        QVERIFY(every == 0 || !expected.isEmpty());
        const std::optional<QList<CalEvent>> found = CalFile::occurrences(series.first(), day, day.addDays(1));
        QVERIFY(found);
        QStringList starts;
        for (const CalEvent &e : *found)
            starts << e.start.toUTC().toString(Qt::ISODate);
        QCOMPARE(starts, expected);
    }

    // A zone whose definition puts it a day or more from UTC is read as a zone the file
    // does not define (in this machine's zone, and the invitation says so): the event is
    // shown at that wall clock, and the answer to it names that time, as Python's
    // icalendar reads it.
    void aZoneOffsetNoPlaceHasIsRefused_data()
    {
        QTest::addColumn<QByteArray>("offset");
        QTest::newRow("+9999") << QByteArray("+9999");
        QTest::newRow("+235959") << QByteArray("+235959");
        QTest::newRow("+2200") << QByteArray("+2200");
        QTest::newRow("-2400") << QByteArray("-2400");
        QTest::newRow("-1801") << QByteArray("-1801");
    }
    void aZoneOffsetNoPlaceHasIsRefused()
    {
        QFETCH(QByteArray, offset);
        const QByteArray zone = "BEGIN:VTIMEZONE\r\nTZID:Far Away\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                                "TZOFFSETFROM:+0100\r\nTZOFFSETTO:" + offset + "\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
        const QByteArray text = zoned(QStringLiteral("Far Away"), zone, QStringLiteral("20261116T100000"));
        const QDateTime wall(QDate(2026, 11, 16), QTime(10, 0), QTimeZone::systemTimeZone());
        writeFile(text);
        const QList<CalEvent> events = m_cal->events(wall.addDays(-2), wall.addDays(2));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().start, wall);
        QCOMPARE(events.first().end, wall.addSecs(3600));

        const std::optional<Invite> invite = ICS::parse(QString::fromUtf8(text));
        QVERIFY(invite);
        QVERIFY(!invite->zoneNote.isEmpty());
        const QString answer = ICS::reply(*invite, Invite::Person{QStringLiteral("me@example.test"), {}, {}},
                                          QStringLiteral("ACCEPTED"), QDateTime::currentDateTimeUtc());
        QProcess python;
        python.start(interpreter(), {QStringLiteral("-c"),
                                     QStringLiteral("import sys, icalendar\n"
                                                    "e = icalendar.Calendar.from_ical(sys.stdin.buffer.read()).walk('VEVENT')[0]\n"
                                                    "print(e['DTSTART'].dt.isoformat(), e['DTEND'].dt.isoformat())\n")});
        python.write(answer.toUtf8());
        python.closeWriteChannel();
        QVERIFY(python.waitForFinished(60000));
        QCOMPARE(python.exitCode(), 0);
        const QString iso = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'+00:00'");
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
                 wall.toUTC().toString(iso) + QLatin1Char(' ') + wall.addSecs(3600).toUTC().toString(iso));
    }

    // A file holding two calendars, as some programs write them: the events of both are
    // listed, as Python's icalendar lists them, and an edit keeps both.
    void aFileOfTwoCalendarsShowsBoth()
    {
        writeFile("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other Program//EN\r\n" + QByteArray(byDatesZone) +
                  "BEGIN:VEVENT\r\nUID:plan@other.example\r\nDTSTAMP:20261001T120000Z\r\n"
                  "DTSTART;TZID=Berlin By Dates:20261104T100000\r\nDTEND;TZID=Berlin By Dates:20261104T110000\r\n"
                  "SUMMARY:Planning\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
                  "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other Program//EN\r\n"
                  "BEGIN:VEVENT\r\nUID:review@other.example\r\nDTSTAMP:20261001T120000Z\r\n"
                  "DTSTART:20261105T150000Z\r\nDTEND:20261105T160000Z\r\nRRULE:FREQ=WEEKLY;COUNT=2\r\n"
                  "SUMMARY:Review\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        const QDateTime from(QDate(2026, 11, 1), QTime(0, 0), QTimeZone::utc());
        const auto listed = [&] {
            QStringList out;
            for (const CalEvent &e : m_cal->events(from, from.addDays(30)))
                out << e.title + QLatin1Char(' ') + e.start.toUTC().toString(Qt::ISODate);
            return out;
        };
        const auto byPython = [&] {
            QStringList out;
            for (const QJsonValue &uid : ExpandedIcs::read(m_cal->folder()))
                for (const QString &start : ExpandedIcs::strings(uid[QStringLiteral("starts")]))
                    out << uid[QStringLiteral("summary")].toString() + QLatin1Char(' ') + start;
            out.sort();
            return out;
        };
        const QStringList both{"Planning 2026-11-04T09:00:00Z", "Review 2026-11-05T15:00:00Z", "Review 2026-11-12T15:00:00Z"};
        QCOMPARE(listed(), both);
        QCOMPARE(byPython(), both);

        CalEvent planning = m_cal->event(QStringLiteral("plan@other.example")).value();
        planning.title = QStringLiteral("Planning, moved");
        planning.start = planning.start.addSecs(3600);
        planning.end = planning.end.addSecs(3600);
        m_cal->saveEvent(planning);
        const QStringList edited{"Planning, moved 2026-11-04T10:00:00Z", "Review 2026-11-05T15:00:00Z", "Review 2026-11-12T15:00:00Z"};
        QCOMPARE(listed(), edited);
        QCOMPARE(byPython(), edited);
    }

    // A store with more to read than the window's thread reads on the spot (as calendars
    // exported with their zones' history are): the window is answered at once from what is
    // read, nothing yet, and the events come with a new revision; after that a save reads
    // only its own file again, and is in the window's next answer.
    void aLargeStoreIsReadOffTheWindowsThread()
    {
        for (int i = 0; i < 12; ++i)
            put(QStringLiteral("big-%1.ics").arg(i), "UID:big-" + QByteArray::number(i) + "\r\nDTSTART:20261104T09000" +
                                                         QByteArray::number(i % 10) + "Z\r\nDTEND:20261104T100000Z\r\n"
                                                         "SUMMARY:Big\r\nDESCRIPTION:" + QByteArray(10000, 'x') + "\r\n");
        m_cal = std::make_unique<Cal>(m_dir.filePath(QStringLiteral("calendars")));
        QSignalSpy changed(m_cal.get(), &Cal::revisionChanged);
        QVERIFY(m_cal->ready(weekStart, weekStart.addDays(7)).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_cal->ready(weekStart, weekStart.addDays(7)).size(), 12, 60000);
        QVERIFY(changed.count() > 0);

        CalEvent lunch;
        lunch.title = QStringLiteral("Lunch");
        lunch.start = QDateTime(QDate(2026, 11, 5), QTime(12, 0), QTimeZone::utc());
        lunch.end = lunch.start.addSecs(3600);
        m_cal->saveEvent(lunch);
        QCOMPARE(titles(m_cal->ready(weekStart, weekStart.addDays(7))),
                 (QMap<QString, int>{{QStringLiteral("Big"), 12}, {QStringLiteral("Lunch"), 1}}));
    }

    void anotherProgramsNewFileIsSeen()
    {
        writeWeekly();
        QCOMPARE(november().size(), 5);
        QSignalSpy changed(m_cal.get(), &Cal::revisionChanged);
        QFile file(folder() + QStringLiteral("/lunch.ics"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:lunch\r\nDTSTART:20261105T120000Z\r\n"
                   "DTEND:20261105T130000Z\r\nSUMMARY:Lunch\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        file.close();
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 60000);
        QCOMPARE(november().size(), 6);
    }
};

QTEST_GUILESS_MAIN(TestCalStore)
#include "tst_calstore.moc"
