// The iCalendar reader and writer: the cases a calendar program sends, the round trip,
// folding, and received text that tries to add lines to the answer we send.
#include "calendar/ICS.h"

#include <QRegularExpression>
#include <QTest>

namespace {
QDateTime utc(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }
}

class TestICS : public QObject {
    Q_OBJECT

private slots:
    void readsEvents_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("summary");
        QTest::newRow("tzid") << "BEGIN:VEVENT\r\nUID:u\r\nDTSTART;TZID=America/New_York:20261115T100000\r\n"
                                 "DTEND;TZID=America/New_York:20261115T113000\r\nSUMMARY:a\\, b\\; c\r\nEND:VEVENT\r\n"
                              << utc("2026-11-15T15:00:00Z") << utc("2026-11-15T16:30:00Z") << "a, b; c";
        QTest::newRow("utc duration") << "BEGIN:VEVENT\nDTSTART:20261201T090000Z\nDURATION:PT1H30M\nEND:VEVENT"
                                      << utc("2026-12-01T09:00:00Z") << utc("2026-12-01T10:30:00Z") << "";
        QTest::newRow("no end") << "BEGIN:VEVENT\nDTSTART:20261201T090000Z\nEND:VEVENT" << utc("2026-12-01T09:00:00Z")
                                << utc("2026-12-01T09:00:00Z") << "";
        QTest::newRow("dtend wins over duration")
            << "BEGIN:VEVENT\nDTSTART:20261201T090000Z\nDURATION:PT5H\nDTEND:20261201T100000Z\nEND:VEVENT"
            << utc("2026-12-01T09:00:00Z") << utc("2026-12-01T10:00:00Z") << "";
        QTest::newRow("folded summary") << "BEGIN:VEVENT\r\nDTSTART:20261201T090000Z\r\nSUMMARY:one long\r\n  line\r\nEND:VEVENT"
                                        << utc("2026-12-01T09:00:00Z") << utc("2026-12-01T09:00:00Z") << "one long line";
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
        QVERIFY(invite);
        QCOMPARE(invite->start, start);
        QCOMPARE(invite->end, end);
        QCOMPARE(invite->summary, summary);
    }

    void refusesWhatIsNoEvent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("calendar only") << "BEGIN:VCALENDAR\nEND:VCALENDAR";
        QTest::newRow("no start") << "BEGIN:VEVENT\nSUMMARY:x\nEND:VEVENT";
        QTest::newRow("bad start") << "BEGIN:VEVENT\nDTSTART:2026120\nEND:VEVENT";
        QTest::newRow("month 13") << "BEGIN:VEVENT\nDTSTART:20261301T090000Z\nEND:VEVENT";
    }
    void refusesWhatIsNoEvent()
    {
        QFETCH(QString, text);
        QVERIFY(!ICS::parse(text));
    }

    void allDayAndAttendees()
    {
        const auto invite = ICS::parse(QStringLiteral(
            "METHOD:request\nBEGIN:VEVENT\nDTSTART:20261224\nATTENDEE;CN=\"Okafor, Ann\";PARTSTAT=accepted:MAILTO:Ann@X.example\n"
            "BEGIN:VALARM\nDESCRIPTION:alarm\nEND:VALARM\nDESCRIPTION:real\nSTATUS:cancelled\nEND:VEVENT"));
        QVERIFY(invite);
        QVERIFY(invite->allDay);
        QCOMPARE(invite->start, QDateTime(QDate(2026, 12, 24), QTime(0, 0), QTimeZone::systemTimeZone()));
        QCOMPARE(invite->end, invite->start->addSecs(86400));
        QCOMPARE(invite->attendees, (QList<Invite::Person>{{"Ann@X.example", "Okafor, Ann", "ACCEPTED"}}));
        QCOMPARE(invite->notes, QStringLiteral("real"));
        QCOMPARE(invite->method, QStringLiteral("REQUEST"));
        QVERIFY(invite->cancelled());
        QCOMPARE(invite->me(QStringLiteral("ann@x.example")).name, QStringLiteral("Okafor, Ann"));
    }

    void durations_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("reads");
        QTest::newRow("week day hour") << "P1W2DT3H" << 788400.0 << true;
        QTest::newRow("negative") << "-PT15M" << -900.0 << true;
        QTest::newRow("bare P") << "P" << 0.0 << true;
        QTest::newRow("lower case") << "pt1h" << 0.0 << false;
        QTest::newRow("words") << "nope" << 0.0 << false;
    }
    void durations()
    {
        QFETCH(QString, value);
        QFETCH(bool, reads);
        QFETCH(double, seconds);
        const std::optional<double> got = ICS::duration(value);
        QCOMPARE(bool(got), reads);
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
        invite.summary = QStringLiteral("Plan, Q1; budget");
        invite.notes = QStringLiteral("line one\nline two \\ end");
        invite.organizer = {QStringLiteral("org@x.example"), {}, {}};
        invite.attendees = {{QStringLiteral("ann@x.example"), QStringLiteral("Okafor, Ann"), {}}};
        const QString text = ICS::invitation(invite, QStringLiteral("REQUEST"), utc("2026-11-14T12:00:00Z"));
        QVERIFY(text.contains(QLatin1String("SUMMARY:Plan\\, Q1\\; budget\r\n")));
        QVERIFY(text.contains(QLatin1String("ORGANIZER:mailto:org@x.example\r\n")));
        QVERIFY(ICS::unfold(text).contains(QStringLiteral("ATTENDEE;ROLE=REQ-PARTICIPANT;RSVP=TRUE;PARTSTAT=NEEDS-ACTION;CN=\"Okafor, Ann\":mailto:ann@x.example")));
        QVERIFY(text.endsWith(QLatin1String("END:VCALENDAR\r\n")));
        QVERIFY(!text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
        const auto back = ICS::parse(text);
        QVERIFY(back);
        QCOMPARE(back->summary, invite.summary);
        QCOMPARE(back->notes, invite.notes);
        QCOMPARE(back->sequence, 3);
        QCOMPARE(back->start, invite.start);
        QCOMPARE(back->attendees.first().name, QStringLiteral("Okafor, Ann"));

        const QString cancel = ICS::invitation(invite, QStringLiteral("CANCEL"), utc("2026-11-14T12:00:00Z"));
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
        const QString attack = QStringLiteral("x\r\nATTENDEE:mailto:evil@attack.example\rORGANIZER:mailto:evil@attack.example");
        Invite invite;
        invite.uid = QStringLiteral("u");
        invite.start = utc("2026-11-15T15:00:00Z");
        invite.organizer = {QStringLiteral("org@x.example"), {}, {}};
        Invite::Person me{QStringLiteral("me@x.example"), QStringLiteral("Me"), {}};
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
            QVERIFY2(!line.startsWith(QLatin1String("ATTENDEE:")), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1Char('\r')), qPrintable(line));
        }
        const auto back = ICS::parse(reply);
        QVERIFY(back);
        QCOMPARE(back->attendees.size(), 1);
        QCOMPARE(back->organizer.email, QStringLiteral("org@x.example"));
    }

    void foldsAtOctetsWithoutSplittingCharacters()
    {
        const QString line = QStringLiteral("SUMMARY:") + QString(30, QChar(0x20AC)) + QStringLiteral("👩‍👩‍👧") + QString(40, QLatin1Char('a'));
        const QString folded = ICS::fold(line);
        const QStringList physical = folded.split(QStringLiteral("\r\n"));
        QVERIFY(physical.size() > 1);
        for (const QString &p : physical)
            QVERIFY(p.toUtf8().size() <= 75);
        QCOMPARE(ICS::unfold(folded), QStringList{line});
        QCOMPARE(ICS::fold(QString(75, QLatin1Char('a'))), QString(75, QLatin1Char('a')));
    }

    void timeTexts_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<bool>("allDay");
        QTest::addColumn<QString>("text");
        const QTimeZone berlin("Europe/Berlin");
        QTest::newRow("one all-day") << QDateTime(QDate(2026, 12, 24), QTime(0, 0), berlin)
                                     << QDateTime(QDate(2026, 12, 25), QTime(0, 0), berlin) << true << "Thu, Dec 24 · All day";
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
        const QString got = ICS::when(start, end, allDay,
                                      QTimeZone("Europe/Berlin"), QLocale(QLocale::English, QLocale::UnitedStates));
        // ICU's spaces around the dash and before AM vary by version: compare the words.
        QCOMPARE(got.simplified().replace(QChar(0x202F), QLatin1Char(' ')).replace(QChar(0x2009), QLatin1Char(' ')), text);
    }
};

QTEST_GUILESS_MAIN(TestICS)
#include "tst_ics.moc"
