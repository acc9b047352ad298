// The date row's pill texts by locale and time zone, and the agenda row: its time, bar
// colour, title and the meeting link it joins.
#include "views/calendar/CalendarRows.h"

#include "calendar/Cal.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks the texts and values behind the date pills and the agenda row as plain function results,
// with no view built. For these two, a data function fills a table and the test fetches one row of
// it, passes the locale and zone in and compares the result, so the expected texts belong to a
// named locale and zone and not to the machine's. The last test instead writes events through a
// Cal over a temporary folder and reads them back with two ranges. The macro makes CalEvent a
// metatype, so that the agenda table can carry whole events in a column.
Q_DECLARE_METATYPE(CalEvent)

class TestCalendarRows : public QObject {
    Q_OBJECT

private slots:
    // One instant seen through two locales and two zones. The title is the short text without a
    // year; the label is the long one with it.
    void datePill_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("label");
        // 2030-03-08 20:00 UTC: a Friday afternoon in New York, Saturday in Tokyo.
        QTest::newRow("en_US New York") << u"en_US"_s << u"America/New_York"_s << u"Fri, Mar 8, 3:00 PM"_s
                                        << u"Add Friday, March 8, 2030 at 3:00 PM to calendar"_s;
        // Tokyo is nine hours ahead, so 20:00 UTC is 05:00 the next day: weekday, date and hour
        // must all come from the converted time.
        QTest::newRow("en_US Tokyo") << u"en_US"_s << u"Asia/Tokyo"_s << u"Sat, Mar 9, 5:00 AM"_s
                                     << u"Add Saturday, March 9, 2030 at 5:00 AM to calendar"_s;
        // The date, its joining word and the 24-hour time follow the locale, while the words
        // around them, Add and to calendar, stay English.
        QTest::newRow("de_DE New York") << u"de_DE"_s << u"America/New_York"_s << u"Fr., 8. März, 15:00"_s
                                        << u"Add Freitag, 8. März 2030 um 15:00 to calendar"_s;
        QTest::newRow("de_DE Tokyo") << u"de_DE"_s << u"Asia/Tokyo"_s << u"Sa., 9. März, 05:00"_s
                                     << u"Add Samstag, 9. März 2030 um 05:00 to calendar"_s;
    }
    void datePill()
    {
        QFETCH(QString, locale);
        QFETCH(QString, zone);
        QFETCH(QString, title);
        QFETCH(QString, label);
        // Given in UTC, so a text made without the conversion would show 20:00 and fail in both
        // zones.
        const QDateTime start(QDate(2030, 3, 8), QTime(20, 0), QTimeZone::utc());
        // QTimeZone takes the IANA id as bytes, not as a QString.
        const QTimeZone tz(zone.toLatin1());
        // ICU may set a narrow space before AM and PM; the words are what is checked.
        const auto plain = [](QString s) { return s.replace(QChar(0x202F), u' '); };
        QCOMPARE(plain(DateRow::title(start, tz, QLocale(locale))), title);
        QCOMPARE(plain(DateRow::label(start, tz, QLocale(locale))), label);
        const QVariantList pills = DateRow::pills({{start, 5400}, {start.addDays(1), 3600}}, tz, QLocale(locale));
        QCOMPARE(pills.size(), 2);
        // QDateTime compares instants, so this holds whichever zone the map's value is expressed
        // in.
        QCOMPARE(pills.at(0).toMap().value(u"start"_s).toDateTime(), start);
        QCOMPARE(pills.at(0).toMap().value(u"duration"_s).toDouble(), 5400.0);
    }

    // Each event is a copy of base with a few fields changed, so a failing row points at the rule
    // those fields are about.
    void agenda_data()
    {
        QTest::addColumn<CalEvent>("event");
        QTest::addColumn<QColor>("calendarColor"); // invalid: the event has no calendar
        QTest::addColumn<QString>("time");
        QTest::addColumn<QColor>("bar");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("joinLabel");
        CalEvent base;
        base.title = u"Design review"_s;
        // 14:30 UTC is 9:30 AM in New York, which is five hours behind until daylight time starts
        // later that month.
        base.start = QDateTime(QDate(2030, 3, 8), QTime(14, 30), QTimeZone::utc());
        base.end = base.start.addSecs(3600);
        const QColor blue(0x1e, 0x88, 0xe5);
        const QColor grey(128, 128, 128);

        // The start of 14:30 is still set, yet the row must say All day. The meeting link is found
        // all the same.
        CalEvent allDay = base;
        allDay.allDay = true;
        allDay.url = u"https://zoom.us/j/1"_s;
        // An empty title has two fallbacks: (no title) in the row, and the word event in the join
        // label.
        CalEvent untitled = base;
        untitled.title.clear();
        untitled.location = u"https://meet.google.com/abc-defg-hij"_s;
        CalEvent inNotes = base;
        // The link ends a sentence here. The expected link has no final full stop, so that must be
        // cut off.
        inNotes.notes = u"Agenda attached.\nJoin: https://teams.microsoft.com/l/meetup-join/x."_s;
        CalEvent otherHost = base;
        otherHost.url = u"https://example.com/meeting"_s;
        otherHost.location = u"Room 4"_s;
        CalEvent order = base;
        // Three different meeting links, so the one returned tells which field takes precedence.
        order.url = u"https://zoom.us/j/url"_s;
        order.location = u"https://meet.google.com/loc-loca-loc"_s;
        order.notes = u"https://zoom.us/j/notes"_s;

        QTest::newRow("all day") << allDay << blue << u"All day"_s << blue << u"Design review"_s
                                 << u"https://zoom.us/j/1"_s << u"Join video call for Design review"_s;
        QTest::newRow("no title") << untitled << blue << u"9:30 AM"_s << blue << u"(no title)"_s
                                  << u"https://meet.google.com/abc-defg-hij"_s << u"Join video call for event"_s;
        QTest::newRow("link only in the notes") << inNotes << blue << u"9:30 AM"_s << blue << u"Design review"_s
                                                << u"https://teams.microsoft.com/l/meetup-join/x"_s
                                                << u"Join video call for Design review"_s;
        // The join label is filled in even without a link, so an empty link is the sign that there
        // is no call to join.
        QTest::newRow("no meeting host") << otherHost << blue << u"9:30 AM"_s << blue << u"Design review"_s
                                         << QString() << u"Join video call for Design review"_s;
        QTest::newRow("URL before location and notes") << order << blue << u"9:30 AM"_s << blue
                                                       << u"Design review"_s << u"https://zoom.us/j/url"_s
                                                       << u"Join video call for Design review"_s;
        QTest::newRow("no calendar, grey") << base << QColor() << u"9:30 AM"_s << grey << u"Design review"_s
                                           << QString() << u"Join video call for Design review"_s;
    }
    void agenda()
    {
        QFETCH(CalEvent, event);
        QFETCH(QColor, calendarColor);
        QFETCH(QString, time);
        QFETCH(QColor, bar);
        QFETCH(QString, title);
        QFETCH(QString, link);
        QFETCH(QString, joinLabel);
        // A column holds a plain QColor, so an invalid one stands for the missing calendar and
        // becomes nullopt here.
        const std::optional<QColor> color = calendarColor.isValid() ? std::optional(calendarColor) : std::nullopt;
        const Agenda::Row row = Agenda::row(event, color, QTimeZone("America/New_York"), QLocale(u"en_US"_s));
        // replace() changes the string in place, so it works on a copy of the const row's text.
        QCOMPARE(QString(row.time).replace(QChar(0x202F), u' '), time);
        QCOMPARE(row.bar, bar);
        QCOMPARE(row.title, title);
        // A row without a link compares as an empty string, which is what QString() in the table
        // means.
        QCOMPARE(row.link ? row.link->toString() : QString(), link);
        QCOMPARE(row.joinLabel, joinLabel);
        // The variant map must agree with the struct, also when there is no link.
        QCOMPARE(Agenda::map(row).value(u"link"_s).toString(), link);
    }

    // Two events that start together keep the store's order, whatever the range asked.
    void sameStartKeepsTheStoreOrder()
    {
        // Declared before the Cal, so the folder is removed only after the Cal is gone.
        QTemporaryDir dir;
        Cal cal(dir.filePath(u"calendars"_s));
        const QDateTime start(QDate(2030, 3, 8), QTime(14, 30), QTimeZone::utc());
        QStringList saved;
        // The titles are saved out of alphabetical order. The test does not fix which order the
        // store gives, only that both ranges give the same one.
        for (const QString &title : {u"Zeta"_s, u"Alpha"_s, u"Mid"_s}) {
            CalEvent e;
            e.title = title;
            e.start = start;
            e.end = start.addSecs(1800);
            cal.saveEvent(e);
        }
        QStringList stored;
        for (const CalEvent &e : cal.events(start.addDays(-1), start.addDays(1)))
            stored << e.title;
        QStringList again;
        // A range of one minute, 14:30 to 14:31, which the half-hour events outlast.
        for (const CalEvent &e : cal.events(start, start.addSecs(60)))
            again << e.title;
        // Without this count two empty lists would compare equal and the test would pass on
        // nothing.
        QCOMPARE(stored.size(), 3);
        QCOMPARE(again, stored);
    }
};

QTEST_GUILESS_MAIN(TestCalendarRows)
#include "tst_calendarrows.moc"
