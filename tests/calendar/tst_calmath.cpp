// The calendar tab's date math: week starts, month grids, steps, time slots and their
// positions, the overlap layout and the texts, in calendars fixed by the test (so the
// results do not depend on the machine's zone or language), and across London's clock
// changes.
#include "calendar/CalMath.h"

#include <QTest>

#include <cmath>
#include <limits>

// Checks the results of CalMath, Calendar and CalModes against values written out by hand. In many
// tests a slot ending in _data fills a table, and the slot of the same name runs once for each row
// and fetches the columns by name. Calendars come from fixed() and expected instants from utc() or
// inLondon(). The tests share only constant calendars, so none depends on another having run
// first. The clock-change table differs: its rows call the functions themselves, and the test slot
// only compares two instants.
Q_DECLARE_METATYPE(CalMode)
Q_DECLARE_METATYPE(CalMath::Item)
Q_DECLARE_METATYPE(CalMath::Placed)

using CalMath::Calendar;
using CalMath::Placed;
using Placements = QHash<QString, CalMath::Placed>;

namespace {

// Weekdays count from 1 for Sunday to 7 for Saturday, as the rows of weekStart_data() show. Qt's
// own numbering differs: there Monday is 1 and Sunday 7.
Calendar fixed(const char *zone, int firstWeekday, const char *locale = "en_US")
{
    Calendar cal;
    cal.zone = QTimeZone(QByteArray(zone));
    cal.locale = QLocale(QString::fromLatin1(locale));
    cal.firstWeekday = firstWeekday;
    return cal;
}

// These globals are built before main(), so fixed() runs before the application object exists.
const Calendar utcSunday = fixed("UTC", 1);
const Calendar utcMonday = fixed("UTC", 2);
const Calendar london = fixed("Europe/London", 2);

QDateTime utc(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc());
}

// The arguments are wall-clock time, so the offset depends on the date: 09:00 on 28 March 2026 is
// 09:00 UTC, but 09:00 on 29 March is 08:00 UTC.
QDateTime inLondon(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone("Europe/London"));
}

// ICU writes thin and narrow spaces in times and ranges; the assertions read plain ones.
QString plain(QString text)
{
    // Both calls change the text in place. The en dash of a range is left alone, so expected
    // strings must contain it.
    text.replace(QChar(0x2009), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
    return text;
}

} // namespace

// The class is defined in a source file, so its moc output has to be included at the end. A new
// test must stand under private slots, or Qt Test will not run it.
class TestCalMath : public QObject {
    Q_OBJECT

private slots:
    void weekStart_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<int>("first");
        QTest::addColumn<QDateTime>("expected");
        // 14 November 2026 is a Saturday: six days after the Sunday on the 8th, five after the
        // Monday on the 9th. The 15:00 of the input must drop to midnight.
        QTest::newRow("Saturday, Sunday first") << utc(2026, 11, 14, 15) << 1 << utc(2026, 11, 8);
        QTest::newRow("Saturday, Monday first") << utc(2026, 11, 14, 15) << 2 << utc(2026, 11, 9);
        QTest::newRow("a Sunday starts its own week") << utc(2026, 11, 8) << 1 << utc(2026, 11, 8);
        QTest::newRow("a Sunday, Monday first: six days back") << utc(2026, 11, 8, 23, 59) << 2 << utc(2026, 11, 2);
        // The 13th is a Friday, the last day of a week that starts on Saturday, so this goes back
        // the full six days.
        QTest::newRow("Saturday first") << utc(2026, 11, 13) << 7 << utc(2026, 11, 7);
    }
    void weekStart()
    {
        QFETCH(QDateTime, date);
        QFETCH(int, first);
        QFETCH(QDateTime, expected);
        // QDateTime equality compares instants, so this checks the midnight as well as the date.
        QCOMPARE(CalMath::weekStart(date, fixed("UTC", first)), expected);
    }

    void monthGrid_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<QDateTime>("firstDay");
        QTest::addColumn<QDateTime>("lastDay");
        // 1 November 2026 is a Sunday, so there are no leading days, and 30 days plus 5 of
        // December make 35. With Monday first, 6 days of October lead and 6 of December follow: 6
        // + 30 + 6 = 42.
        QTest::newRow("November 2026, Sunday first") << utc(2026, 11, 14) << 1 << 35 << utc(2026, 11, 1) << utc(2026, 12, 5);
        QTest::newRow("November 2026, Monday first") << utc(2026, 11, 14) << 2 << 42 << utc(2026, 10, 26) << utc(2026, 12, 6);
        // The month starts on a Sunday and has 28 days, so the grid gets no padding; its height is
        // not fixed at five or six weeks.
        QTest::newRow("February 2026 is four weeks") << utc(2026, 2, 10) << 1 << 28 << utc(2026, 2, 1) << utc(2026, 2, 28);
        QTest::newRow("last instant of the month") << utc(2026, 11, 30, 23, 59) << 1 << 35 << utc(2026, 11, 1) << utc(2026, 12, 5);
    }
    void monthGrid()
    {
        QFETCH(QDateTime, date);
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(QDateTime, firstDay);
        QFETCH(QDateTime, lastDay);
        const QList<QDateTime> grid = CalMath::monthGrid(date, fixed("UTC", first));
        // A failed QCOMPARE leaves the function, so first() and last() below are not reached with
        // an empty grid.
        QCOMPARE(grid.size(), count);
        QCOMPARE(grid.first(), firstDay);
        QCOMPARE(grid.last(), lastDay);
        // Together with the count and both ends, steps of exactly one day rule out gaps and
        // duplicates.
        for (qsizetype i = 1; i < grid.size(); ++i)
            QCOMPARE(grid[i - 1].daysTo(grid[i]), 1);
    }

    void days()
    {
        QCOMPARE(CalMath::days(CalMode::day, utc(2026, 11, 14, 15), utcSunday), QList<QDateTime>{utc(2026, 11, 14)});
        const QList<QDateTime> week = CalMath::days(CalMode::week, utc(2026, 11, 14), utcMonday);
        QCOMPARE(week.size(), 7);
        QCOMPARE(week.first(), utc(2026, 11, 9));
        QCOMPARE(week.last(), utc(2026, 11, 15));
        // Month mode gives the cells of the grid, not just the days of the month. The two agree
        // here because February 2026 fills four Sunday-first weeks; with Monday first it would
        // take 35 cells.
        QCOMPARE(CalMath::days(CalMode::month, utc(2026, 2, 3), utcSunday).size(), 28);
    }

    void step_data()
    {
        QTest::addColumn<CalMode>("mode");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<int>("n");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("day +1") << CalMode::day << utc(2026, 11, 14, 10) << 1 << utc(2026, 11, 15, 10);
        QTest::newRow("week -1") << CalMode::week << utc(2026, 11, 14) << -1 << utc(2026, 11, 7);
        // The day is clamped to the length of the target month; it must not spill over into March.
        QTest::newRow("Jan 31 + 1 month is Feb 28") << CalMode::month << utc(2026, 1, 31) << 1 << utc(2026, 2, 28);
        QTest::newRow("Mar 31 - 1 month is Feb 28") << CalMode::month << utc(2026, 3, 31, 9) << -1 << utc(2026, 2, 28, 9);
        QTest::newRow("leap year") << CalMode::month << utc(2028, 1, 31) << 1 << utc(2028, 2, 29);
        QTest::newRow("a year of months") << CalMode::month << utc(2026, 5, 15) << 12 << utc(2027, 5, 15);
    }
    void step()
    {
        QFETCH(CalMode, mode);
        QFETCH(QDateTime, date);
        QFETCH(int, n);
        QFETCH(QDateTime, expected);
        QCOMPARE(CalMath::step(mode, date, n, utcSunday), expected);
    }

    void slot_data()
    {
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("hour");
        QTest::addColumn<QDateTime>("day");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime d = utc(2026, 11, 20);
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("top") << 0.0 << 48.0 << d << utc(2026, 11, 20, 0, 0);
        // The position divided by the hour height gives hours: 456 / 48 = 9.5.
        QTest::newRow("exactly 9.5 hours") << 456.0 << 48.0 << d << utc(2026, 11, 20, 9, 30);
        // 479 / 48 hours is 598.75 minutes; rounded down to a multiple of 15 that is 585, or
        // 09:45. The nearest slot would have been 10:00.
        QTest::newRow("snapped down") << 479.0 << 48.0 << d << utc(2026, 11, 20, 9, 45);
        QTest::newRow("above the column") << -20.0 << 48.0 << d << utc(2026, 11, 20, 0, 0);
        // 1440 / 48 is 30 hours, past the end of the day, so the result is the last slot that
        // still starts on it.
        QTest::newRow("below the day: the last slot") << 1440.0 << 48.0 << d << utc(2026, 11, 20, 23, 45);
        // The day is passed as 07:00, yet the count starts at its midnight: 100 / 48 hours is 125
        // minutes, which snaps to 02:00.
        QTest::newRow("only the day counts") << 100.0 << 48.0 << d.addSecs(25200) << utc(2026, 11, 20, 2, 0);
        // NaN makes every ordered comparison false, so an ordinary range check does not catch it.
        QTest::newRow("not a number") << std::nan("") << 48.0 << d << utc(2026, 11, 20, 0, 0);
        QTest::newRow("infinity") << inf << 48.0 << d << utc(2026, 11, 20, 23, 45);
        QTest::newRow("minus infinity") << -inf << 48.0 << d << utc(2026, 11, 20, 0, 0);
        // Dividing 300 by 0 would give infinity and so the last slot; a zero height must give the
        // start of the day instead.
        QTest::newRow("no hour height") << 300.0 << 0.0 << d << utc(2026, 11, 20, 0, 0);
        // The value must be limited while it is still a double, because converting one this large
        // to an integer is undefined.
        QTest::newRow("huge") << 1e300 << 48.0 << d << utc(2026, 11, 20, 23, 45);
    }
    void slot()
    {
        QFETCH(double, y);
        QFETCH(double, hour);
        QFETCH(QDateTime, day);
        QFETCH(QDateTime, expected);
        QCOMPARE(CalMath::slot(y, hour, day, 15, utcSunday), expected);
    }

    void position()
    {
        const QDateTime d = utc(2026, 11, 20);
        QCOMPARE(CalMath::y(utc(2026, 11, 20, 9, 30), d, 48, utcSunday), 456.0);
        // A time after the shown day is held at its bottom edge, 24 * 48 = 1152, and one before it
        // at 0.
        QCOMPARE(CalMath::y(utc(2026, 11, 21, 9, 30), d, 48, utcSunday), 1152.0);
        QCOMPARE(CalMath::y(utc(2026, 11, 19, 23), d, 48, utcSunday), 0.0);
        const QDateTime t = utc(2026, 11, 20, 14, 15);
        // Round trip: 14:15 is 14.25 * 48 = 684, and slot() must lead back to it. As slot() snaps
        // down, a y of 683 would already give 14:00.
        QCOMPARE(CalMath::slot(CalMath::y(t, d, 48, utcSunday), 48, d, 15, utcSunday), t);
    }

    void layout_data()
    {
        QTest::addColumn<QList<CalMath::Item>>("items");
        QTest::addColumn<Placements>("expected");
        const auto at = [](int h, int m) { return utc(2026, 11, 20, h, m); };
        const auto item = [&](const char *id, int h1, int m1, int h2, int m2) {
            return CalMath::Item{QString::fromLatin1(id), at(h1, m1), at(h2, m2)};
        };
        QTest::newRow("nothing") << QList<CalMath::Item>{} << Placements{};
        // Each expected pair is the column, counted from 0, and the number of columns its cluster
        // is divided into.
        QTest::newRow("one event") << QList{item("a", 9, 0, 10, 0)} << Placements{{"a", {0, 1}}};
        QTest::newRow("touching is not overlapping")
            << QList{item("a", 10, 0, 11, 0), item("b", 11, 0, 12, 0)} << Placements{{"a", {0, 1}}, {"b", {0, 1}}};
        // The first event ends at 10:05 but counts as lasting until 10:15, so it collides with the
        // one at 10:10.
        QTest::newRow("15 minutes at least")
            << QList{item("a", 10, 0, 10, 5), item("b", 10, 10, 10, 30)} << Placements{{"a", {0, 2}}, {"b", {1, 2}}};
        QTest::newRow("same start: the longer first")
            << QList{item("short", 9, 0, 10, 0), item("long", 9, 0, 11, 0)}
            << Placements{{"long", {0, 2}}, {"short", {1, 2}}};
        // By start time, a takes column 0 and b column 1; c begins just as a ends and gets column
        // 0 again. The cluster stays at two columns although it holds three events. The input is
        // out of order on purpose of the check.
        QTest::newRow("a freed column is reused in the cluster")
            << QList{item("b", 9, 30, 11, 0), item("a", 9, 0, 10, 0), item("c", 10, 0, 10, 30)}
            << Placements{{"a", {0, 2}}, {"b", {1, 2}}, {"c", {0, 2}}};
        // By 13:00 both a and b are over, so c has the full width again. The last event has no
        // length and must still get a place.
        QTest::newRow("a later event starts a new cluster")
            << QList{item("a", 9, 0, 10, 0), item("b", 9, 30, 10, 30), item("c", 13, 0, 14, 0), item("e", 15, 0, 15, 0)}
            << Placements{{"a", {0, 2}}, {"b", {1, 2}}, {"c", {0, 1}}, {"e", {0, 1}}};
        QTest::newRow("three at once")
            << QList{item("short", 9, 0, 9, 30), item("long", 9, 0, 11, 0), item("x", 9, 0, 10, 0)}
            << Placements{{"long", {0, 3}}, {"x", {1, 3}}, {"short", {2, 3}}};
        QTest::newRow("inside a long one, one after another")
            << QList{item("g", 16, 30, 17, 0), item("f", 16, 0, 18, 0), item("h", 17, 0, 17, 30)}
            << Placements{{"f", {0, 2}}, {"g", {1, 2}}, {"h", {1, 2}}};
    }
    void layout()
    {
        QFETCH(QList<CalMath::Item>, items);
        QFETCH(Placements, expected);
        const QHash<QString, Placed> placed = CalMath::layout(items);
        // Comparing sizes first catches placements nobody expected; the loop only looks up the
        // expected ones.
        QCOMPARE(placed.size(), expected.size());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            // value() returns a default Placed for a missing key, so presence is checked
            // separately, with the key as the failure message.
            QVERIFY2(placed.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(placed.value(it.key()).column, it.value().column);
            QCOMPARE(placed.value(it.key()).columns, it.value().columns);
        }
    }

    void texts()
    {
        const Calendar us = fixed("UTC", 1, "en_US");
        QCOMPARE(plain(CalMath::title(CalMode::day, utc(2026, 12, 10, 12), us)), QStringLiteral("Thursday, December 10, 2026"));
        // Month and year appear once when both ends share them; the next case names both months
        // because the week runs from November into December.
        QCOMPARE(plain(CalMath::title(CalMode::week, utc(2026, 12, 10), us)), QStringLiteral("Dec 6 – 12, 2026"));
        QCOMPARE(plain(CalMath::title(CalMode::week, utc(2026, 12, 1), us)), QStringLiteral("Nov 29 – Dec 5, 2026"));
        QCOMPARE(plain(CalMath::title(CalMode::month, utc(2026, 12, 10), us)), QStringLiteral("December 2026"));
        QCOMPARE(CalMath::weekdays(us).first(), QStringLiteral("Sun"));
        // The list is rotated to begin with the calendar's first weekday.
        QCOMPARE(CalMath::weekdays(fixed("UTC", 2, "en_US")),
                 (QStringList{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
        // An all-day event is read without times.
        QCOMPARE(CalMath::spoken(QStringLiteral("Trip"), utc(2026, 11, 20), utc(2026, 11, 20), true, QStringLiteral("Home"), us),
                 QStringLiteral("Trip, all day, Home calendar"));
        QCOMPARE(plain(CalMath::spoken(QStringLiteral("Standup"), utc(2026, 11, 20, 9), utc(2026, 11, 20, 9, 15), false,
                                       QStringLiteral("Work"), us)),
                 QStringLiteral("Standup, 9:00 AM to 9:15 AM, Work calendar"));
        QVERIFY(CalMath::spoken({}, utc(2026, 11, 20), utc(2026, 11, 20), true, QStringLiteral("Home"), us)
                    .startsWith(QLatin1String("Untitled, ")));
        // A German calendar writes German names, whatever the process's own language.
        QCOMPARE(CalMath::weekdays(fixed("UTC", 2, "de_DE")).first(), QStringLiteral("Mo."));
    }

    void modes()
    {
        QCOMPARE(CalModes::from(QStringLiteral("month")), CalMode::month);
        // An unknown name gives no value rather than a default, so the caller decides on the
        // fallback.
        QCOMPARE(CalModes::from(QStringLiteral("year")), std::nullopt);
        QCOMPARE(CalModes::from(QString()), std::nullopt);
        QCOMPARE(CalModes::all(), (QList<CalMode>{CalMode::day, CalMode::week, CalMode::month}));
    }

    // London moves its clocks on 29 March 2026 (01:00 GMT becomes 02:00 BST) and on
    // 25 October 2026 (02:00 BST becomes 01:00 GMT).
    void clockChanges_data()
    {
        QTest::addColumn<QDateTime>("got");
        QTest::addColumn<QDateTime>("expected");
        // Only 23 hours lie between these two mornings; adding 86400 seconds would land on 10:00.
        QTest::newRow("a day on keeps 09:00 into summer time")
            << london.addDays(inLondon(2026, 3, 28, 9), 1) << inLondon(2026, 3, 29, 9);
        // Here 25 hours lie between them, and a fixed 24 would land on 08:00.
        QTest::newRow("a day on keeps 09:00 into winter time")
            << london.addDays(inLondon(2026, 10, 24, 9), 1) << inLondon(2026, 10, 25, 9);
        QTest::newRow("a week back across the change")
            << CalMath::step(CalMode::week, inLondon(2026, 4, 2, 9), -1, london) << inLondon(2026, 3, 26, 9);
        // 01:30 does not exist on this day. The result is the first instant after the gap, 01:00
        // UTC or 02:00 BST, not 01:30 moved on by an hour.
        QTest::newRow("a skipped time is the next existing one")
            << london.at(QDate(2026, 3, 29), QTime(1, 30)) << QDateTime(QDate(2026, 3, 29), QTime(1, 0), QTimeZone::utc());
        QTest::newRow("week start after the spring change")
            << CalMath::weekStart(inLondon(2026, 3, 31, 12), london) << inLondon(2026, 3, 30);
        // Midnight on the 25th is still summer time while the input is already winter time, so the
        // way back is 61 hours, not 60.
        QTest::newRow("week start over the autumn change, Sunday first")
            << CalMath::weekStart(inLondon(2026, 10, 27, 12), fixed("Europe/London", 1)) << inLondon(2026, 10, 25);
        QTest::newRow("a month on into summer time")
            << CalMath::step(CalMode::month, inLondon(2026, 3, 1), 1, london) << inLondon(2026, 4, 1);
        // 48 * 3 is three hours' height. Three real hours after midnight GMT is 03:00 UTC, which
        // London's clocks show as 04:00.
        QTest::newRow("slot on the short day counts real minutes")
            << CalMath::slot(48 * 3, 48, inLondon(2026, 3, 29, 12), 15, london) << inLondon(2026, 3, 29, 4);
    }
    void clockChanges()
    {
        QFETCH(QDateTime, got);
        QFETCH(QDateTime, expected);
        // Comparing milliseconds lets a row state its expectation in another zone, as the
        // skipped-time row does in UTC.
        QCOMPARE(got.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    }

    void clockChangeGrids()
    {
        // Every day of the grids starts at a local midnight, on both sides of each change.
        for (const QDateTime &month : {inLondon(2026, 3, 15), inLondon(2026, 10, 15)}) {
            const QList<QDateTime> grid = CalMath::monthGrid(month, london);
            QCOMPARE(grid.size() % 7, 0);
            for (const QDateTime &day : grid)
                QCOMPARE(day.toTimeZone(london.zone).time(), QTime(0, 0));
        }
        const QList<QDateTime> week = CalMath::days(CalMode::week, inLondon(2026, 10, 25, 12), london);
        // The change falls on the Sunday that ends this week, whose midnight still comes before
        // it.
        QCOMPARE(week.first(), inLondon(2026, 10, 19));
        QCOMPARE(week.last(), inLondon(2026, 10, 25));
        // The short day is 23 hours long, the long one 25.
        QCOMPARE(london.startOfDay(inLondon(2026, 3, 29, 12)).secsTo(london.startOfDay(inLondon(2026, 3, 30, 12))), 23 * 3600);
        QCOMPARE(london.startOfDay(inLondon(2026, 10, 25, 12)).secsTo(london.startOfDay(inLondon(2026, 10, 26, 12))), 25 * 3600);
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCalMath)
#include "tst_calmath.moc"
