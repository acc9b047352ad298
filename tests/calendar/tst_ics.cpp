// The iCalendar reader and writer: the cases a calendar program sends, the round trip,
// folding, and received text that tries to add lines to the answer we send.
#include "calendar/ICS.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {
// Checks ICS reading and writing by comparing parsed invitations with UTC instants worked out by
// hand, and written text with the exact lines expected. Small builders assemble calendar text with
// self-defined time zones, and an optional Python run reads the same text as a second opinion.
// Each table-driven test is a pair: the slot ending in _data fills named columns, then its partner
// runs once per row and fetches those columns by the same names. Parsing returns an optional, so
// refused text shows as an empty result. The round-trip and reply tests feed the writer's output
// back through the parser.
QDateTime utc(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

// An invitation whose times are in a zone it defines itself.
QString invitation(const QStringList &zone, const QString &tzid, const QString &start, const QString &end)
{
    // The zone lines go in ahead of the event that refers to them. An empty list simply leaves the
    // definition out, which the rows testing bare zone names rely on.
    QStringList lines{u"BEGIN:VCALENDAR"_qs, u"METHOD:REQUEST"_qs};
    lines += zone;
    lines << u"BEGIN:VEVENT"_qs << u"UID:z"_qs << u"DTSTART;TZID=\""_qs + tzid + u"\":"_qs + start
          << u"DTEND;TZID=\""_qs + tzid + u"\":"_qs + end << u"END:VEVENT"_qs << u"END:VCALENDAR"_qs;
    return lines.join(u"\r\n"_qs) + u"\r\n"_qs;
}

// A VTIMEZONE: its name, then each part as (kind, start, rule, offset from, offset to); the
// rule is an RRULE value or a whole RDATE line.
QStringList vtimezone(const QString &tzid, const QList<QStringList> &parts)
{
    // Each part must hold all five strings, since they are read by index; a part without a rule
    // passes an empty string in the third place instead of leaving it out.
    QStringList lines{u"BEGIN:VTIMEZONE"_qs, u"TZID:"_qs + tzid};
    for (const QStringList &part : parts) {
        lines << u"BEGIN:"_qs + part[0] << u"DTSTART:"_qs + part[1];
        // An RDATE entry already carries its property name and is copied whole, a bare rule gets
        // the RRULE: prefix, and an empty one writes no line, leaving DTSTART as the only onset.
        if (part[2].startsWith(u"RDATE"_qs))
            lines << part[2];
        else if (!part[2].isEmpty())
            lines << u"RRULE:"_qs + part[2];
        lines << u"TZOFFSETFROM:"_qs + part[3] << u"TZOFFSETTO:"_qs + part[4] << u"END:"_qs + part[0];
    }
    return lines << u"END:VTIMEZONE"_qs;
}

// The start and end Python's icalendar reads, in UTC; none where it cannot read the text
// or is not installed.
std::optional<std::pair<QDateTime, QDateTime>> pythonReads(const QString &text)
{
    // Every failure here ends in nullopt, not a test failure, so a machine without Python or the
    // icalendar module still passes on the hand-worked times alone.
    if (!QFileInfo::exists(u"/usr/bin/python3"_qs))
        return std::nullopt;
    QProcess python;
    // The script takes only the first VEVENT and prints its two times as UTC text. Its assert
    // makes a time without a zone end in a non-zero exit code, so a floating time is never
    // compared as if it were an instant.
    python.start(u"/usr/bin/python3"_qs,
                 {u"-c"_qs, u"import sys, datetime, icalendar\n"
                            "event = next(iter(icalendar.Calendar.from_ical(sys.stdin.read()).walk('VEVENT')))\n"
                            "for key in ('DTSTART', 'DTEND'):\n"
                            "    when = event[key].dt\n"
                            "    assert when.tzinfo is not None\n"
                            "    print(when.astimezone(datetime.timezone.utc).strftime('%Y-%m-%dT%H:%M:%SZ'))\n"_qs});
    python.write(text.toUtf8());
    // The script reads standard input to its end, so the channel must be closed; otherwise it
    // would keep waiting until the 60 second limit below runs out.
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return std::nullopt;
    // Skipping empty parts drops the piece after the last newline, so two printed times give
    // exactly two entries.
    const QStringList out = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (out.size() != 2)
        return std::nullopt;
    // Both texts end in Z, so they parse as UTC and compare directly with the values from utc().
    return std::pair{QDateTime::fromString(out[0], Qt::ISODate), QDateTime::fromString(out[1], Qt::ISODate)};
}
}

// Qt Test finds the tests through the private slots, so a new test needs only a slot here; a _data
// slot must keep the exact name of its partner to be paired with it.
class TestICS : public QObject {
    Q_OBJECT

private slots:
    void readsEvents_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("summary");
        // New York is five hours behind UTC in mid-November, so 10:00 becomes 15:00Z and 11:30
        // becomes 16:30Z. The backslashes before the comma and semicolon must be gone from the
        // summary.
        QTest::newRow("tzid") << "BEGIN:VEVENT\r\nUID:u\r\nDTSTART;TZID=America/New_York:20261115T100000\r\n"
                                 "DTEND;TZID=America/New_York:20261115T113000\r\nSUMMARY:a\\, b\\; c\r\nEND:VEVENT\r\n"
                              << utc("2026-11-15T15:00:00Z") << utc("2026-11-15T16:30:00Z") << "a, b; c";
        // This text has bare LF line ends and none after the last line, and both must still read.
        // The end is the start plus 5400 seconds.
        QTest::newRow("utc duration") << "BEGIN:VEVENT\nDTSTART:20261201T090000Z\nDURATION:PT1H30M\nEND:VEVENT"
                                      << utc("2026-12-01T09:00:00Z") << utc("2026-12-01T10:30:00Z") << "";
        // A timed event with neither DTEND nor DURATION ends when it starts; compare the all-day
        // case further down, which lasts a day.
        QTest::newRow("no end") << "BEGIN:VEVENT\nDTSTART:20261201T090000Z\nEND:VEVENT" << utc("2026-12-01T09:00:00Z")
                                << utc("2026-12-01T09:00:00Z") << "";
        // DURATION stands first in the text, so taking whichever comes first would give 14:00Z
        // instead of 10:00Z.
        QTest::newRow("dtend wins over duration")
            << "BEGIN:VEVENT\nDTSTART:20261201T090000Z\nDURATION:PT5H\nDTEND:20261201T100000Z\nEND:VEVENT"
            << utc("2026-12-01T09:00:00Z") << utc("2026-12-01T10:00:00Z") << "";
        // Unfolding removes the line break and exactly one space. The second space belongs to the
        // text, and without it the result would be "one longline".
        QTest::newRow("folded summary") << "BEGIN:VEVENT\r\nDTSTART:20261201T090000Z\r\nSUMMARY:one long\r\n  line\r\nEND:VEVENT"
                                        << utc("2026-12-01T09:00:00Z") << utc("2026-12-01T09:00:00Z") << "one long line";
        // A Windows zone name has to be mapped before use: Pacific time is eight hours behind UTC
        // in December, so 09:00 becomes 17:00Z.
        QTest::newRow("windows zone") << "BEGIN:VEVENT\nDTSTART;TZID=\"Pacific Standard Time\":20261201T090000\nEND:VEVENT"
                                      << utc("2026-12-01T17:00:00Z") << utc("2026-12-01T17:00:00Z") << "";
        QTest::newRow("second event ignored")
            << "BEGIN:VEVENT\nDTSTART:20261201T090000Z\nSUMMARY:first\nEND:VEVENT\nBEGIN:VEVENT\nDTSTART:20261202T090000Z\nSUMMARY:second\nEND:VEVENT"
            << utc("2026-12-01T09:00:00Z") << utc("2026-12-01T09:00:00Z") << "first";
    }
    void readsEvents()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QString, summary);
        const std::optional<Invite> invite = ICS::parse(text);
        // QVERIFY leaves the function when it fails, so the dereferences below it are never
        // reached with an empty result.
        QVERIFY(invite);
        // QDateTime equality compares instants, so the parser may return a time in any zone and
        // still match the UTC value.
        QCOMPARE(invite->start, start);
        QCOMPARE(invite->end, end);
        QCOMPARE(invite->summary, summary);
    }

    // Zones an invitation defines under a name of its own: the same instants whatever
    // the machine's zone (ctest runs this under several), and what Python's icalendar reads.
    void definedZones_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        // True where the parser is expected to leave a zoneNote, meaning that it could not apply
        // the zone as written.
        QTest::addColumn<bool>("noted");

        // In this zone the year opens in summer time: +1300 runs from the first Sunday of November
        // to the third Sunday of January.
        const QStringList fiji = vtimezone(u"Fiji Custom"_qs,
                                           {{u"STANDARD"_qs, u"19700118T030000"_qs, u"FREQ=YEARLY;BYMONTH=1;BYDAY=3SU"_qs,
                                             u"+1300"_qs, u"+1200"_qs},
                                            {u"DAYLIGHT"_qs, u"19701101T020000"_qs, u"FREQ=YEARLY;BYMONTH=11;BYDAY=1SU"_qs,
                                             u"+1200"_qs, u"+1300"_qs}});
        // The January change falls on the 20th in 2019, so on the 10th the onset of the previous
        // November still holds: 09:00 less 13 hours is 20:00Z the day before. Looking only at
        // onsets within the same year would find none.
        QTest::newRow("southern, in summer time") << invitation(fiji, u"Fiji Custom"_qs, u"20190110T090000"_qs, u"20190110T100000"_qs)
                                                  << utc("2019-01-09T20:00:00Z") << utc("2019-01-09T21:00:00Z") << false;
        QTest::newRow("southern, in winter") << invitation(fiji, u"Fiji Custom"_qs, u"20190710T090000"_qs, u"20190710T100000"_qs)
                                             << utc("2019-07-09T21:00:00Z") << utc("2019-07-09T22:00:00Z") << false;

        // As one mail server writes them: a rule from 1601, INTERVAL in the rule.
        const QStringList europe = vtimezone(
            u"Customized Time Zone"_qs,
            {{u"STANDARD"_qs, u"16010101T030000"_qs, u"FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10"_qs, u"+0200"_qs, u"+0100"_qs},
             {u"DAYLIGHT"_qs, u"16010101T020000"_qs, u"FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3"_qs, u"+0100"_qs, u"+0200"_qs}});
        // The last onset before July is the last Sunday of March, giving +0200 and so 08:00Z for
        // 10:00. BYDAY=-1SU counts from the end of the month.
        QTest::newRow("northern, summer time")
            << invitation(europe, u"Customized Time Zone"_qs, u"20260715T100000"_qs, u"20260715T113000"_qs)
            << utc("2026-07-15T08:00:00Z") << utc("2026-07-15T09:30:00Z") << false;
        // Clocks go back on 25 October 2026, between start and end, so each end needs its own
        // offset: 23:00 at +0200 is 21:00Z, and 23:00 at +0100 is 22:00Z. The event lasts 25
        // hours, not 24.
        QTest::newRow("northern, across the change")
            << invitation(europe, u"Customized Time Zone"_qs, u"20261024T230000"_qs, u"20261025T230000"_qs)
            << utc("2026-10-24T21:00:00Z") << utc("2026-10-25T22:00:00Z") << false;

        // Neither part has a rule and both start at the same moment with the same offset, so
        // whichever is picked the answer is +0530, and 10:00 becomes 04:30Z.
        const QStringList india = vtimezone(u"India Custom"_qs,
                                            {{u"STANDARD"_qs, u"16010101T000000"_qs, QString(), u"+0530"_qs, u"+0530"_qs},
                                             {u"DAYLIGHT"_qs, u"16010101T000000"_qs, QString(), u"+0530"_qs, u"+0530"_qs}});
        QTest::newRow("no daylight saving") << invitation(india, u"India Custom"_qs, u"20261115T100000"_qs, u"20261115T110000"_qs)
                                            << utc("2026-11-15T04:30:00Z") << utc("2026-11-15T05:30:00Z") << false;

        // Each part applies only from its DTSTART to its UNTIL. UNTIL is in UTC and includes the
        // last onset: 06:00Z on 29 October 2006 is 02:00 at the offset of -0400 in force before
        // that change.
        const QStringList eastern = vtimezone(
            u"US Eastern Old"_qs,
            {{u"STANDARD"_qs, u"19671029T020000"_qs, u"FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;UNTIL=20061029T060000Z"_qs, u"-0400"_qs,
              u"-0500"_qs},
             {u"DAYLIGHT"_qs, u"19870405T020000"_qs, u"FREQ=YEARLY;BYMONTH=4;BYDAY=1SU;UNTIL=20060402T070000Z"_qs, u"-0500"_qs,
              u"-0400"_qs},
             {u"DAYLIGHT"_qs, u"20070311T020000"_qs, u"FREQ=YEARLY;BYMONTH=3;BYDAY=2SU"_qs, u"-0500"_qs, u"-0400"_qs},
             {u"STANDARD"_qs, u"20071104T020000"_qs, u"FREQ=YEARLY;BYMONTH=11;BYDAY=1SU"_qs, u"-0400"_qs, u"-0500"_qs}});
        // The latest onset is the one of October 2005, so -0500 holds and 10:00 is 15:00Z. Letting
        // the March rule reach back before its 2007 start would give 14:00Z.
        QTest::newRow("rules by year: before 2007, March is winter")
            << invitation(eastern, u"US Eastern Old"_qs, u"20060320T100000"_qs, u"20060320T110000"_qs)
            << utc("2006-03-20T15:00:00Z") << utc("2006-03-20T16:00:00Z") << false;
        // The second Sunday of March 2026 is the 8th, so on the 20th the offset is already -0400.
        QTest::newRow("rules by year: from 2007, March is summer time")
            << invitation(eastern, u"US Eastern Old"_qs, u"20260320T100000"_qs, u"20260320T110000"_qs)
            << utc("2026-03-20T14:00:00Z") << utc("2026-03-20T15:00:00Z") << false;

        const QStringList monthly = vtimezone(u"Odd Rules"_qs,
                                              {{u"STANDARD"_qs, u"19700101T000000"_qs, u"FREQ=MONTHLY;BYMONTHDAY=1"_qs,
                                                u"+0400"_qs, u"+0300"_qs},
                                               {u"DAYLIGHT"_qs, u"19700115T000000"_qs, u"FREQ=MONTHLY;BYMONTHDAY=15"_qs,
                                                u"+0300"_qs, u"+0400"_qs}});
        // The daylight rule, if followed, would take effect at midnight on this very day and give
        // 06:00Z. The expected 07:00Z therefore shows that the standard +0300 was used, and the
        // last column asks for a note about it.
        QTest::newRow("rules that do not read: the standard offset, said")
            << invitation(monthly, u"Odd Rules"_qs, u"20261115T100000"_qs, u"20261115T110000"_qs)
            << utc("2026-11-15T07:00:00Z") << utc("2026-11-15T08:00:00Z") << true;

        // Onsets by date: DTSTART is the first of each part's onsets, RDATE the others.
        const QStringList byDates = vtimezone(
            u"Berlin By Dates"_qs,
            {{u"STANDARD"_qs, u"20261025T030000"_qs, u"RDATE:20271031T030000"_qs, u"+0200"_qs, u"+0100"_qs},
             {u"DAYLIGHT"_qs, u"20260329T020000"_qs, u"RDATE:20270328T020000"_qs, u"+0100"_qs, u"+0200"_qs}});
        // The onset of 29 March 2026 is the DTSTART of the daylight part, so this row fails if
        // only the RDATE lines are counted as onsets.
        QTest::newRow("onsets by date: the first summer")
            << invitation(byDates, u"Berlin By Dates"_qs, u"20260715T100000"_qs, u"20260715T110000"_qs)
            << utc("2026-07-15T08:00:00Z") << utc("2026-07-15T09:00:00Z") << false;
        QTest::newRow("onsets by date: the winter after")
            << invitation(byDates, u"Berlin By Dates"_qs, u"20270115T100000"_qs, u"20270115T110000"_qs)
            << utc("2027-01-15T09:00:00Z") << utc("2027-01-15T10:00:00Z") << false;
        // Only the RDATE of 28 March 2027 brings summer time back. Without it the +0100 of October
        // 2026 would still hold, and 10:00 would be 09:00Z.
        QTest::newRow("onsets by date: the next summer")
            << invitation(byDates, u"Berlin By Dates"_qs, u"20270715T100000"_qs, u"20270715T110000"_qs)
            << utc("2027-07-15T08:00:00Z") << utc("2027-07-15T09:00:00Z") << false;

        // Exchange's names: its UTC, and a Windows name the platform's table maps.
        QTest::newRow("Exchange's UTC")
            << invitation({}, u"tzone://Microsoft/Utc"_qs, u"20260715T100000"_qs, u"20260715T110000"_qs)
            << utc("2026-07-15T10:00:00Z") << utc("2026-07-15T11:00:00Z") << false;
        // The summer and winter rows together show that the mapped zone brings its daylight saving
        // rules and not one fixed offset: 10:00 is 08:00Z in July and 09:00Z in November.
        QTest::newRow("a Windows name, summer")
            << invitation({}, u"Central European Standard Time"_qs, u"20260715T100000"_qs, u"20260715T110000"_qs)
            << utc("2026-07-15T08:00:00Z") << utc("2026-07-15T09:00:00Z") << false;
        QTest::newRow("a Windows name, winter")
            << invitation({}, u"Central European Standard Time"_qs, u"20261115T100000"_qs, u"20261115T110000"_qs)
            << utc("2026-11-15T09:00:00Z") << utc("2026-11-15T10:00:00Z") << false;

        // The block contradicts its own name on purpose. Its +0900 would turn 10:00 into 01:00Z,
        // while New York's own offset gives the expected 15:00Z.
        const QStringList wrong = vtimezone(u"America/New_York"_qs,
                                            {{u"STANDARD"_qs, u"19700101T000000"_qs, QString(), u"+0900"_qs, u"+0900"_qs}});
        QTest::newRow("a name the platform knows wins over the block")
            << invitation(wrong, u"America/New_York"_qs, u"20261115T100000"_qs, u"20261115T110000"_qs)
            << utc("2026-11-15T15:00:00Z") << utc("2026-11-15T16:00:00Z") << false;
    }
    void definedZones()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(bool, noted);
        const std::optional<Invite> invite = ICS::parse(text);
        QVERIFY(invite);
        QCOMPARE(invite->start, start);
        QCOMPARE(invite->end, end);
        QCOMPARE(!invite->zoneNote.isEmpty(), noted);
        // Where the parser fell back to the standard offset, its answer is its own choice, so
        // another reader that follows the rule may rightly differ and is not asked.
        if (noted)
            return;
        if (const auto python = pythonReads(text)) {
            QCOMPARE(python->first, start);
            QCOMPARE(python->second, end);
        } else {
            // Falling through to a message keeps the row passing, so the log is the only sign that
            // the second reading did not happen.
            qInfo("Python's icalendar does not read this one");
        }
    }

    void unknownZoneIsSaid()
    {
        // Only DTSTART names the unknown zone; DTEND is in UTC.
        const std::optional<Invite> invite = ICS::parse(
            u"BEGIN:VEVENT\nDTSTART;TZID=Nowhere Standard Time:20261115T100000\nDTEND:20261115T110000Z\nEND:VEVENT"_qs);
        QVERIFY(invite);
        // An unknown zone falls back to the machine's own, so the expected value is built from the
        // system zone and holds wherever the test runs.
        QCOMPARE(invite->start, QDateTime(QDate(2026, 11, 15), QTime(10, 0), QTimeZone::systemTimeZone()));
        QVERIFY(invite->zoneNote.contains(u"Nowhere Standard Time"_qs));
        // The counterpart: a zone that is known leaves the note empty, so a note is not simply
        // attached to every event with a TZID.
        QVERIFY(ICS::parse(u"BEGIN:VEVENT\nDTSTART;TZID=Europe/Paris:20261115T100000\nEND:VEVENT"_qs)->zoneNote.isEmpty());
    }

    void refusesWhatIsNoEvent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("calendar only") << "BEGIN:VCALENDAR\nEND:VCALENDAR";
        QTest::newRow("no start") << "BEGIN:VEVENT\nSUMMARY:x\nEND:VEVENT";
        // Seven digits, one short of a full date.
        QTest::newRow("bad start") << "BEGIN:VEVENT\nDTSTART:2026120\nEND:VEVENT";
        QTest::newRow("month 13") << "BEGIN:VEVENT\nDTSTART:20261301T090000Z\nEND:VEVENT";
        // A duration that cannot be used refuses the whole event, unlike a missing one, which
        // reads as an event ending at its start.
        QTest::newRow("endless duration")
            << "BEGIN:VEVENT\nDTSTART:20261201T090000Z\nDURATION:P99999999999999999999W\nEND:VEVENT";
    }
    void refusesWhatIsNoEvent()
    {
        QFETCH(QString, text);
        QVERIFY(!ICS::parse(text));
    }

    void allDayAndAttendees()
    {
        // Method, participation status, status and mailto prefix are in unusual case here, and the
        // alarm's DESCRIPTION comes before the event's own, so the checks below cover letter case
        // and nesting in one text.
        const auto invite = ICS::parse(QStringLiteral(
            "METHOD:request\nBEGIN:VEVENT\nDTSTART:20261224\nATTENDEE;CN=\"Okafor, Ann\";PARTSTAT=accepted:MAILTO:Ann@X.example\n"
            "BEGIN:VALARM\nDESCRIPTION:alarm\nEND:VALARM\nDESCRIPTION:real\nSTATUS:cancelled\nEND:VEVENT"));
        QVERIFY(invite);
        QVERIFY(invite->allDay);
        // A date without a time starts at midnight in the machine's zone, and without a DTEND it
        // lasts one day.
        QCOMPARE(invite->start, QDateTime(QDate(2026, 12, 24), QTime(0, 0), QTimeZone::systemTimeZone()));
        QCOMPARE(invite->end, invite->start->addSecs(86400));
        // The prefix is removed whatever its case, the address keeps its capitals, the status is
        // raised to upper case, and the comma inside the quoted name does not split it.
        QCOMPARE(invite->attendees, (QList<Invite::Person>{{"Ann@X.example", "Okafor, Ann", "ACCEPTED"}}));
        // A property inside the nested VALARM must not be taken for the event's.
        QCOMPARE(invite->notes, QStringLiteral("real"));
        QCOMPARE(invite->method, QStringLiteral("REQUEST"));
        // The method is REQUEST, so here the cancellation comes from STATUS alone.
        QVERIFY(invite->cancelled());
        // The lookup ignores case: the address was stored with capitals and is asked for without.
        QCOMPARE(invite->me(QStringLiteral("ann@x.example")).name, QStringLiteral("Okafor, Ann"));
    }

    void durations_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("reads");
        // 604800 for the week, 172800 for two days and 10800 for three hours make 788400 seconds.
        QTest::newRow("week day hour") << "P1W2DT3H" << 788400.0 << true;
        QTest::newRow("negative") << "-PT15M" << -900.0 << true;
        // A P with no parts reads as zero seconds, which is a value and not a refusal.
        QTest::newRow("bare P") << "P" << 0.0 << true;
        QTest::newRow("lower case") << "pt1h" << 0.0 << false;
        QTest::newRow("words") << "nope" << 0.0 << false;
        QTest::newRow("weeks past any integer") << "P99999999999999999999W" << 0.0 << false;
        // 3200000000 seconds is a little over 101 years. The sign makes no difference: a length
        // that far out is refused in either direction.
        QTest::newRow("seconds past a century") << "-PT3200000000S" << 0.0 << false;
    }
    void durations()
    {
        QFETCH(QString, value);
        QFETCH(bool, reads);
        QFETCH(double, seconds);
        const std::optional<double> got = ICS::duration(value);
        QCOMPARE(bool(got), reads);
        // For refused values the seconds column holds only a filler, so it is compared only when
        // there is a result.
        if (got)
            QCOMPARE(*got, seconds);
    }

    void invitationRoundTrip()
    {
        Invite invite;
        invite.uid = QStringLiteral("u-1");
        invite.sequence = 3;
        invite.start = utc("2026-11-15T15:00:00Z");
        invite.end = utc("2026-11-15T16:00:00Z");
        // The comma, semicolon, newline and backslash in these two texts each need escaping on the
        // way out and undoing on the way back.
        invite.summary = QStringLiteral("Plan, Q1; budget");
        invite.notes = QStringLiteral("line one\nline two \\ end");
        invite.organizer = {QStringLiteral("org@x.example"), {}, {}};
        invite.attendees = {{QStringLiteral("ann@x.example"), QStringLiteral("Okafor, Ann"), {}}};
        const QString text = ICS::invitation(invite, QStringLiteral("REQUEST"), utc("2026-11-14T12:00:00Z"));
        QVERIFY(text.contains(QLatin1String("SUMMARY:Plan\\, Q1\\; budget\r\n")));
        QVERIFY(text.contains(QLatin1String("ORGANIZER:mailto:org@x.example\r\n")));
        // This line is longer than 75 octets and so is folded in the text; it can be searched for
        // only after unfolding, while the short lines above can be matched raw.
        QVERIFY(ICS::unfold(text).contains(QStringLiteral("ATTENDEE;ROLE=REQ-PARTICIPANT;RSVP=TRUE;PARTSTAT=NEEDS-ACTION;CN=\"Okafor, Ann\":mailto:ann@x.example")));
        QVERIFY(text.endsWith(QLatin1String("END:VCALENDAR\r\n")));
        // Finds any LF without a CR before it, so every line end, folds included, must be CRLF.
        QVERIFY(!text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
        const auto back = ICS::parse(text);
        QVERIFY(back);
        QCOMPARE(back->summary, invite.summary);
        QCOMPARE(back->notes, invite.notes);
        QCOMPARE(back->sequence, 3);
        QCOMPARE(back->start, invite.start);
        QCOMPARE(back->attendees.first().name, QStringLiteral("Okafor, Ann"));

        const QString cancel = ICS::invitation(invite, QStringLiteral("CANCEL"), utc("2026-11-14T12:00:00Z"));
        // A cancellation asks for no answer, so CN follows RSVP directly with no PARTSTAT between.
        // The piece searched for is 43 characters long and ends before the first possible fold.
        QVERIFY(cancel.contains(QLatin1String("ATTENDEE;ROLE=REQ-PARTICIPANT;RSVP=TRUE;CN=")));
        QVERIFY(ICS::parse(cancel)->cancelled());
    }

    // What an invitation's sender wrote must never become a property line of our answer.
    void receivedTextAddsNoLines_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("summary CR") << "summary";
        QTest::newRow("uid") << "uid";
        QTest::newRow("recurrence id") << "recurrence";
        QTest::newRow("name") << "name";
        QTest::newRow("address") << "address";
    }
    void receivedTextAddsNoLines()
    {
        QFETCH(QString, field);
        // One CRLF and one bare CR, each followed by a property, so both kinds of line break are
        // tried in every field.
        const QString attack = QStringLiteral("x\r\nATTENDEE:mailto:evil@attack.example\rORGANIZER:mailto:evil@attack.example");
        Invite invite;
        invite.uid = QStringLiteral("u");
        invite.start = utc("2026-11-15T15:00:00Z");
        invite.organizer = {QStringLiteral("org@x.example"), {}, {}};
        Invite::Person me{QStringLiteral("me@x.example"), QStringLiteral("Me"), {}};
        // Exactly one field carries the text per row, so a failure names the field; the final else
        // stands for the address row.
        if (field == QLatin1String("summary"))
            invite.summary = attack;
        else if (field == QLatin1String("uid"))
            invite.uid = attack;
        else if (field == QLatin1String("recurrence"))
            invite.recurrenceID = QStringLiteral("RECURRENCE-ID:20261120T100000") + attack;
        else if (field == QLatin1String("name"))
            me.name = attack;
        else
            me.email = attack;
        const QString reply = ICS::reply(invite, me, QStringLiteral("ACCEPTED"), utc("2026-11-14T12:00:00Z"));
        const QStringList lines = ICS::unfold(reply);
        for (const QString &line : lines) {
            // The reply's own attendee line has parameters, so it begins with ATTENDEE and a
            // semicolon. A colon right after the name would mean that the inserted line had become
            // a property.
            QVERIFY2(!line.startsWith(QLatin1String("ATTENDEE:")), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1Char('\r')), qPrintable(line));
        }
        const auto back = ICS::parse(reply);
        QVERIFY(back);
        // Reading the reply back covers what the line checks do not: still one attendee, and the
        // organizer not replaced by the inserted ORGANIZER.
        QCOMPARE(back->attendees.size(), 1);
        QCOMPARE(back->organizer.email, QStringLiteral("org@x.example"));
    }

    void foldsAtOctetsWithoutSplittingCharacters()
    {
        // The euro sign takes three octets, and the family emoji is three characters outside the
        // basic plane held together by joiners. After the 8 octets of "SUMMARY:", 22 euro signs
        // reach 74, so the first break must come before the 23rd, not at octet 75.
        const QString line = QStringLiteral("SUMMARY:") + QString(30, QChar(0x20AC)) + QStringLiteral("👩‍👩‍👧") + QString(40, QLatin1Char('a'));
        const QString folded = ICS::fold(line);
        const QStringList physical = folded.split(QStringLiteral("\r\n"));
        QVERIFY(physical.size() > 1);
        for (const QString &p : physical)
            QVERIFY(p.toUtf8().size() <= 75);
        // A character cut in two by a fold would not come back whole, so equality here also proves
        // the break points.
        QCOMPARE(ICS::unfold(folded), QStringList{line});
        // 75 octets is the limit itself, so a line of exactly that length stays unfolded.
        QCOMPARE(ICS::fold(QString(75, QLatin1Char('a'))), QString(75, QLatin1Char('a')));
    }

    void timeTexts_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<bool>("allDay");
        QTest::addColumn<QString>("text");
        const QTimeZone berlin("Europe/Berlin");
        // The end of an all-day event is exclusive: midnight on the 25th means that only the 24th
        // is covered, and a single date is shown.
        QTest::newRow("one all-day") << QDateTime(QDate(2026, 12, 24), QTime(0, 0), berlin)
                                     << QDateTime(QDate(2026, 12, 25), QTime(0, 0), berlin) << true << "Thu, Dec 24 · All day";
        // By the same rule an end on the 27th is shown as Dec 26, the last day covered.
        QTest::newRow("several days") << QDateTime(QDate(2026, 12, 24), QTime(0, 0), berlin)
                                       << QDateTime(QDate(2026, 12, 27), QTime(0, 0), berlin) << true << "Thu, Dec 24 – Dec 26";
        QTest::newRow("same day") << QDateTime(QDate(2026, 3, 5), QTime(10, 0), berlin) << QDateTime(QDate(2026, 3, 5), QTime(11, 30), berlin)
                                  << false << "Thu, Mar 5 · 10:00 – 11:30 AM";
    }
    void timeTexts()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(bool, allDay);
        // Zone and locale are passed in explicitly, so the wording does not depend on the
        // machine's settings.
        const QString got = ICS::when(start, end, allDay,
                                      QTimeZone("Europe/Berlin"), QLocale(QLocale::English, QLocale::UnitedStates));
        // ICU's spaces around the dash and before AM vary by version: compare the words.
        QCOMPARE(got.simplified().replace(QChar(0x202F), QLatin1Char(' ')).replace(QChar(0x2009), QLatin1Char(' ')), text);
    }
};

// No test needs a window, so the guiless main runs them without a display. The moc include after
// it is needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestICS)
#include "tst_ics.moc"
