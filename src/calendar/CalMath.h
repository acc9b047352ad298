#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

// The calendar tab's view mode, stored and compared by its name.
enum class CalMode { day, week, month };

namespace CalModes {
QString name(CalMode mode);
// None for any other name.
std::optional<CalMode> from(const QString &name);
QList<CalMode> all();
} // namespace CalModes

// The calendar tab's date arithmetic: pure functions of their arguments, callable from
// any view. Every date is an absolute instant; days, weeks and months are those of the
// Calendar passed in (its zone, locale and first weekday).
namespace CalMath {

// A calendar in the sense of the tab's rules: the Gregorian calendar in one time zone,
// with a locale for texts and the first day of the week (1 = Sunday ... 7 = Saturday).
struct Calendar {
    QTimeZone zone = QTimeZone::systemTimeZone();
    QLocale locale;
    int firstWeekday = 1;

    // The user's: the system zone, the default locale and its first day of the week.
    static Calendar current();

    QDate date(const QDateTime &t) const;
    // 1 = Sunday ... 7 = Saturday.
    int weekday(const QDateTime &t) const;
    QDateTime startOfDay(const QDateTime &t) const;
    bool sameDay(const QDateTime &a, const QDateTime &b) const;
    // The wall-clock time on that day, or the next existing time when the clocks skip it.
    QDateTime at(const QDate &day, const QTime &time) const;
    // n days on, keeping the time of day across clock changes.
    QDateTime addDays(const QDateTime &t, qint64 n) const;
    // n months on, the day clamped to the target month's length, the time of day kept.
    QDateTime addMonths(const QDateTime &t, qint64 n) const;
};

// Where one timed event sits inside its day column.
struct Placed {
    qint64 column = 0;  // 0-based sub-column
    qint64 columns = 1; // sub-columns of its overlap cluster, at least 1
    bool operator==(const Placed &) const = default;
};

struct Item {
    QString id;
    QDateTime start;
    QDateTime end;
};

QDateTime weekStart(const QDateTime &date, const Calendar &cal);
// Whole weeks covering the date's month: 28, 35 or 42 day starts.
QList<QDateTime> monthGrid(const QDateTime &date, const Calendar &cal);
QList<QDateTime> days(CalMode mode, const QDateTime &date, const Calendar &cal);
QDateTime step(CalMode mode, const QDateTime &date, qint64 n, const Calendar &cal);
// The time on `day` a point `y` down a day column stands for, snapped down to `snap`
// minutes and never later than one snap before midnight. Any y (negative, infinite, not a
// number) gives a time of that day.
QDateTime slot(double y, double hourHeight, const QDateTime &day, int snap, const Calendar &cal);
// The point down the day column of `day` where time t sits: 0 at or before the day's
// start, at most 24 hours down.
double y(const QDateTime &t, const QDateTime &day, double hourHeight, const Calendar &cal);
// Side-by-side places of one day's timed events, by id.
QHash<QString, Placed> layout(const QList<Item> &items);

// The header's title: the day, the week as an interval, or the month.
QString title(CalMode mode, const QDateTime &date, const Calendar &cal = Calendar::current());
// The seven short weekday names, beginning with the calendar's first weekday.
QStringList weekdays(const Calendar &cal);
// The sentence a screen reader says for an event.
QString spoken(const QString &title, const QDateTime &start, const QDateTime &end, bool allDay,
               const QString &calendar, const Calendar &cal = Calendar::current());

// The time of day in the locale's short style ("9:00 AM").
QString time(const QDateTime &t, const Calendar &cal = Calendar::current());
// The date by an ICU skeleton in the calendar's zone and locale.
QString format(const QDateTime &t, const char *skeleton, const Calendar &cal = Calendar::current());
// Two instants as one interval by an ICU skeleton, shared parts written once.
QString interval(const QDateTime &from, const QDateTime &to, const char *skeleton,
                 const Calendar &cal = Calendar::current());

} // namespace CalMath
