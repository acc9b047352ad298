/*
 * Turns a moment and a time zone into the times offered for snoozing and sending later, reads
 * typed times, words chosen ones and lays out month grids. The quick picks go through dayAt to
 * onDay, which settles times the clocks skip, so daylight saving is handled in one place. Weekdays
 * are counted from 1 for Sunday, while Qt counts from 1 for Monday, hence the repeated `% 7 + 1`.
 * Nothing here keeps state.
 */
#include "time/When.h"

#include "model/Fmt.h"

#include <QRegularExpression>

namespace When {

namespace {

constexpr qint64 sixDays = 6 * 86400;

// 1 Sunday ... 7 Saturday, as calendars number weekdays.
int weekday(const QDate &day)
{
    return day.dayOfWeek() % 7 + 1;
}

std::optional<int> integer(const QString &text)
{
    // toInt accepts a minus sign, so parseTime has to check its ranges for negative values too.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

QDateTime onDay(const QDate &day, int hour, int minute, const QTimeZone &zone)
{
    // For a skipped time Qt may give an invalid value or one moved to another time, so both are
    // tested.
    const QDateTime wanted(day, QTime(hour, minute), zone);
    if (wanted.isValid() && wanted.time() == QTime(hour, minute))
        return wanted;
    // Skipped by the clocks that day: the first minute after it that exists.
    for (int step = 1; step <= 24 * 60; ++step) {
        // addSecs wraps at midnight; the comparison with the wanted time rejects values that have
        // come round to the early hours.
        const QDateTime later(day, QTime(hour, minute).addSecs(step * 60), zone);
        if (later.isValid() && later.date() == day && later.time() >= QTime(hour, minute))
            return later;
    }
    return day.startOfDay(zone);
}

QDateTime dayAt(const QDateTime &now, int days, int hour, int minute, const QTimeZone &zone)
{
    // Days are added to the calendar date, not as 86400 seconds each, so the hour stays put when
    // the clocks change in between.
    return onDay(now.toTimeZone(zone).date().addDays(days), hour, minute, zone);
}

std::optional<QDateTime> tonight(const QDateTime &now, const QTimeZone &zone)
{
    const QDateTime candidate = dayAt(now, 0, 20, 0, zone);
    // At 19:30 the evening is still offered, at 19:31 no longer. After 20:00 the difference is
    // negative, which also gives nothing.
    if (now.secsTo(candidate) >= 1800)
        return candidate;
    return std::nullopt;
}

QDateTime weekend(const QDateTime &now, const QTimeZone &zone)
{
    for (int n = 0; n <= 7; ++n) {
        // Today counts while 09:00 is still ahead. Saturday at 10:00 gives Sunday, and Sunday at
        // 10:00 gives the next Saturday, six days on.
        const QDateTime candidate = dayAt(now, n, 9, 0, zone);
        const int day = weekday(candidate.toTimeZone(zone).date());
        if ((day == 7 || day == 1) && candidate > now)
            return candidate;
    }
    return dayAt(now, 7, 9, 0, zone); // not reached: eight days hold a weekend morning ahead
}

QDateTime nextWeek(const QDateTime &now, const QTimeZone &zone)
{
    // Starting at 1 leaves today out, so a Monday gives the Monday a week later. Seven days in a
    // row hold a Monday, so the loop finds one.
    for (int n = 1; n <= 7; ++n) {
        const QDateTime candidate = dayAt(now, n, 8, 0, zone);
        if (weekday(candidate.toTimeZone(zone).date()) == 2)
            return candidate;
    }
    return dayAt(now, 7, 8, 0, zone);
}

QList<Choice> snooze(const QDateTime &now, const QTimeZone &zone)
{
    QList<Choice> choices{{QStringLiteral("Later today"), QStringLiteral("clock"), now.addSecs(10800)}};
    if (const auto evening = tonight(now, zone))
        choices.append({QStringLiteral("Tonight"), QStringLiteral("moon"), *evening});
    choices.append({QStringLiteral("Tomorrow morning"), QStringLiteral("sunrise"), dayAt(now, 1, 8, 0, zone)});
    choices.append({QStringLiteral("This weekend"), QStringLiteral("sofa"), weekend(now, zone)});
    choices.append({QStringLiteral("Next week"), QStringLiteral("calendar"), nextWeek(now, zone)});
    return choices;
}

QList<Choice> sendLater(const QDateTime &now, const QTimeZone &zone)
{
    // On a Sunday the first and third picks are the same moment; only their titles tell them
    // apart.
    return {{QStringLiteral("Tomorrow morning"), QStringLiteral("sunrise"), dayAt(now, 1, 8, 0, zone)},
            {QStringLiteral("Tomorrow afternoon"), QStringLiteral("sun.max"), dayAt(now, 1, 13, 0, zone)},
            {QStringLiteral("Monday morning"), QStringLiteral("calendar"), nextWeek(now, zone)}};
}

std::optional<std::pair<int, int>> parseTime(const QString &input)
{
    // Dropping spaces and dots makes "3 P.M." read as "3pm" and "3.30" as "330", which is split
    // into hour and minute below.
    QString text = input.toLower();
    text.remove(u' ');
    text.remove(u'.');
    if (text == QLatin1String("noon"))
        return std::pair{12, 0};
    if (text == QLatin1String("midnight"))
        return std::pair{0, 0};
    enum class Marker { none, morning, afternoon } marker = Marker::none;
    for (const auto &[suffix, kind] : {std::pair{"pm", Marker::afternoon}, std::pair{"am", Marker::morning},
                                       std::pair{"p", Marker::afternoon}, std::pair{"a", Marker::morning}}) {
        if (text.endsWith(QLatin1String(suffix))) {
            marker = kind;
            text.chop(int(qstrlen(suffix)));
            break;
        }
    }
    const QStringList pieces = text.split(u':');
    int hour = 0;
    int minute = 0;
    // Minutes after a colon need two digits: "3:05" is read, "3:5" is refused.
    if (pieces.size() == 2) {
        const auto h = integer(pieces[0]);
        const auto m = integer(pieces[1]);
        if (pieces[0].isEmpty() || pieces[1].size() != 2 || !h || !m)
            return std::nullopt;
        hour = *h;
        minute = *m;
    } else if (pieces.size() == 1) {
        const auto value = integer(pieces[0]);
        if (pieces[0].isEmpty() || !value || pieces[0].size() >= 5)
            return std::nullopt;
        if (pieces[0].size() <= 2) {
            hour = *value;
        } else {
            // The last two digits are the minutes: "930" gives 9 and 30, "1530" gives 15 and 30.
            // "975" gives 75 minutes and fails the check below.
            hour = *value / 100;
            minute = *value % 100;
        }
    } else {
        return std::nullopt;
    }
    if (minute < 0 || minute > 59)
        return std::nullopt;
    // With a marker the hour is on the twelve-hour clock, so "15pm" is refused. 12am becomes 0,
    // 12pm stays 12 and 3pm becomes 15. Returning here keeps "3am" away from the afternoon guess
    // below.
    if (marker != Marker::none) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        hour = (hour == 12 ? 0 : hour) + (marker == Marker::afternoon ? 12 : 0);
        return std::pair{hour, minute};
    }
    if (hour < 0 || hour > 23)
        return std::nullopt;
    // A bare small hour ("3") means the afternoon; "3:00" and "300" mean the morning.
    if (hour >= 1 && hour <= 6 && !text.contains(u':') && text.size() < 3)
        hour += 12;
    return std::pair{hour, minute};
}

QString label(const QDateTime &date, const QDateTime &now, const QTimeZone &zone, const QLocale &locale)
{
    const QString time = Fmt::format(date, zone, locale);
    const QDate day = date.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    if (day == today)
        return QStringLiteral("Today ") + time;
    if (day == today.addDays(1))
        return QStringLiteral("Tomorrow ") + time;
    // Six days keep the weekday from being mistaken for today's: from Monday 10:00, Sunday 09:00
    // reads as a weekday, but Sunday 11:00 as month and day. Past dates other than today also get
    // month and day.
    if (date > now && now.msecsTo(date) < sixDays * 1000)
        return Fmt::format(date, zone, locale, "EEE") + u' ' + time;
    return Fmt::format(date, zone, locale, "MMMd") + QStringLiteral(", ") + time;
}

QString timeText(const QDateTime &date, const QTimeZone &zone, const QLocale &locale)
{
    return Fmt::format(date, zone, locale);
}

} // namespace When

namespace MiniMonth {

int firstWeekday(const QLocale &locale)
{
    return int(locale.firstDayOfWeek()) % 7 + 1;
}

QList<QDate> days(const QDate &day, int firstWeekday)
{
    if (!day.isValid())
        return {};
    const QDate first(day.year(), day.month(), 1);
    const int length = first.daysInMonth();
    // Cells before the 1st. With weeks starting on Monday (2), a month starting on Sunday (1)
    // gives (1 - 2 + 7) % 7 = 6; the added 7 keeps the remainder from going negative.
    const int lead = (first.dayOfWeek() % 7 + 1 - firstWeekday + 7) % 7;
    // Rounds up to whole weeks: 31 days after 6 leading cells make 37, so 42 cells. The extra
    // cells at both ends show days of the neighbouring months.
    const int cells = (length + lead + 6) / 7 * 7;
    QList<QDate> result;
    for (int i = 0; i < cells; ++i)
        result.append(first.addDays(i - lead));
    return result;
}

QStringList weekdaySymbols(int firstWeekday, const QLocale &locale)
{
    QStringList sundayFirst;
    for (int day : {7, 1, 2, 3, 4, 5, 6})
        sundayFirst.append(locale.standaloneDayName(day, QLocale::NarrowFormat));
    // Rotates the list: for a first weekday of 2, Monday to Saturday come first and Sunday goes to
    // the end.
    return sundayFirst.mid(firstWeekday - 1) + sundayFirst.mid(0, firstWeekday - 1);
}

} // namespace MiniMonth
