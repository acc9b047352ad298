#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <utility>

// The calendar arithmetic behind the times of timed mail. Pure functions: every one takes
// the moment to count from and the zone that decides the calendar days, so any moment and
// zone can be tried.
namespace When {

// One quick pick of a menu; its title is its identity within one list.
struct Choice {
    QString title;
    QString symbol;
    QDateTime date;
    bool operator==(const Choice &) const = default;
};

// `hour`:`minute` on the calendar day `days` after the day of `now`, in `zone`. A time the
// clocks skip that day becomes the next one that exists; a repeated one its first.
QDateTime dayAt(const QDateTime &now, int days, int hour, int minute, const QTimeZone &zone);
// The same time of day set on another day (a picked day keeps the chosen time).
QDateTime onDay(const QDate &day, int hour, int minute, const QTimeZone &zone);

// 20:00 today while that is at least half an hour away.
std::optional<QDateTime> tonight(const QDateTime &now, const QTimeZone &zone = QTimeZone::systemTimeZone());
// The first Saturday or Sunday 09:00 after now.
QDateTime weekend(const QDateTime &now, const QTimeZone &zone = QTimeZone::systemTimeZone());
// 08:00 on the next Monday, never today.
QDateTime nextWeek(const QDateTime &now, const QTimeZone &zone = QTimeZone::systemTimeZone());
// The snooze picks: Later today, Tonight (while offered), Tomorrow morning, This weekend, Next week.
QList<Choice> snooze(const QDateTime &now, const QTimeZone &zone = QTimeZone::systemTimeZone());
// The send-later picks: Tomorrow morning, Tomorrow afternoon, Monday morning.
QList<Choice> sendLater(const QDateTime &now, const QTimeZone &zone = QTimeZone::systemTimeZone());

// A typed time of day ("3pm", "3:30 PM", "15:30", "930a", "noon"): hour 0-23 and minute.
std::optional<std::pair<int, int>> parseTime(const QString &text);

// A chosen time in a few words: "Today 3:30 PM", "Tomorrow 8:00 AM", a weekday within the
// next six days ("Thu 9:00 AM"), else month and day ("Mar 5, 8:00 AM"). The time, weekday
// and month follow `locale`.
QString label(const QDateTime &date, const QDateTime &now, const QTimeZone &zone = QTimeZone::systemTimeZone(),
              const QLocale &locale = QLocale());

// The time of day alone in the locale's short style ("3:00 PM").
QString timeText(const QDateTime &date, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                 const QLocale &locale = QLocale());

} // namespace When

// The cells and column heads of a month grid.
namespace MiniMonth {

// The calendar's first weekday, 1 for Sunday to 7 for Saturday.
int firstWeekday(const QLocale &locale = QLocale());
// The days shown for the month of `day`: whole weeks, starting on `firstWeekday`
// (1 Sunday ... 7 Saturday), so 28, 35 or 42 cells.
QList<QDate> days(const QDate &day, int firstWeekday);
// The very short weekday names, the first weekday first.
QStringList weekdaySymbols(int firstWeekday, const QLocale &locale = QLocale());

} // namespace MiniMonth
