/*
 * Does the calendar tab's date arithmetic, its day-column geometry and its date texts. The
 * Calendar methods convert an instant to the calendar's zone, work on the local date and time, and
 * return to an instant through at(), which settles times the clocks skip. The week, month and step
 * functions build on them, so they count dates and not blocks of 24 hours. slot() and y() map
 * between a point in a day column and a time, and layout() puts overlapping events side by side.
 * The texts come from ICU or Fmt, and nothing is remembered between calls.
 */
#include "calendar/CalMath.h"

#include "model/Fmt.h"

#include <unicode/dtfmtsym.h>
#include <unicode/dtitvfmt.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

icu::UnicodeString icuText(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString qtText(const icu::UnicodeString &text)
{
    // The length is passed because ICU's buffer need not end in a null character.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::Locale icuLocale(const QLocale &locale)
{
    // Qt names the POSIX locale "C"; ICU knows it as en_US_POSIX.
    const QString name = locale.name() == QLatin1String("C") ? QStringLiteral("en_US_POSIX") : locale.name();
    return icu::Locale(name.toLatin1().constData());
}

// Returns a new object the caller owns; interval() hands it on to its formatter.
icu::TimeZone *icuZone(const QTimeZone &zone)
{
    return icu::TimeZone::createTimeZone(icuText(QString::fromUtf8(zone.id())));
}

} // namespace

namespace CalModes {

// These names are what the preferences store and from() compares, so renaming one makes a stored
// mode unreadable.
QString name(CalMode mode)
{
    switch (mode) {
    case CalMode::day:
        return QStringLiteral("day");
    case CalMode::week:
        return QStringLiteral("week");
    case CalMode::month:
        return QStringLiteral("month");
    }
    return QStringLiteral("week");
}

std::optional<CalMode> from(const QString &name)
{
    // The qualified call is needed because the parameter hides the function name(). The comparison
    // is case-sensitive.
    for (CalMode mode : all())
        if (CalModes::name(mode) == name)
            return mode;
    return std::nullopt;
}

QList<CalMode> all()
{
    return {CalMode::day, CalMode::week, CalMode::month};
}

} // namespace CalModes

namespace CalMath {

Calendar Calendar::current()
{
    // Qt counts Monday as 1 and Sunday as 7; the tab counts Sunday as 1.
    const QLocale locale;
    // Monday 1 gives 1 % 7 + 1 = 2, and Sunday 7 gives 0 + 1 = 1.
    return Calendar{QTimeZone::systemTimeZone(), locale, int(locale.firstDayOfWeek()) % 7 + 1};
}

QDate Calendar::date(const QDateTime &t) const
{
    return t.toTimeZone(zone).date();
}

int Calendar::weekday(const QDateTime &t) const
{
    return date(t).dayOfWeek() % 7 + 1;
}

QDateTime Calendar::startOfDay(const QDateTime &t) const
{
    return date(t).startOfDay(zone);
}

bool Calendar::sameDay(const QDateTime &a, const QDateTime &b) const
{
    return date(a) == date(b);
}

QDateTime Calendar::at(const QDate &day, const QTime &time) const
{
    // The one rule for times the clocks skip: the wall time when it exists that day,
    // else the first instant after the gap.
    const QDateTime direct(day, time, zone);
    // For a skipped time the constructor may still give a valid but shifted value, so only a
    // result that reads back as the same date and time is accepted.
    if (direct.isValid()) {
        const QDateTime local = direct.toTimeZone(zone);
        if (local.date() == day && local.time() == time)
            return local;
    }
    // Walks the zone's changes within the day to the first that lands at or after the wanted time.
    // When clocks jump from 02:00 to 03:00, a request for 02:30 meets the change at local time
    // 03:00 and returns that. The guard bounds the walk.
    QDateTime probe = day.startOfDay(zone);
    for (int guard = 0; guard < 8; ++guard) {
        const QTimeZone::OffsetData next = zone.nextTransition(probe);
        if (!next.atUtc.isValid())
            break;
        const QDateTime after = next.atUtc.toTimeZone(zone);
        if (after.date() != day)
            break;
        if (after.time() >= time)
            return after;
        probe = next.atUtc;
    }
    return direct.isValid() ? direct.toTimeZone(zone) : day.startOfDay(zone);
}

QDateTime Calendar::addDays(const QDateTime &t, qint64 n) const
{
    const QDateTime local = t.toTimeZone(zone);
    // Going through the local date keeps 09:00 at 09:00 even when only 23 hours lie between the
    // two days.
    return at(local.date().addDays(n), local.time());
}

QDateTime Calendar::addMonths(const QDateTime &t, qint64 n) const
{
    const QDateTime local = t.toTimeZone(zone);
    // The clamped day is not remembered: January 31 plus one month is the last of February, and
    // one month back from there is not the 31st.
    return at(local.date().addMonths(int(n)), local.time());
}

QDateTime weekStart(const QDateTime &date, const Calendar &cal)
{
    const QDateTime s = cal.startOfDay(date);
    // Adding 7 keeps the remainder from going negative: with Monday first (2), a Sunday (1) gives
    // (1 - 2 + 7) % 7 = 6 days back.
    const int back = (cal.weekday(s) - cal.firstWeekday + 7) % 7;
    return cal.at(cal.date(s).addDays(-back), QTime(0, 0));
}

QList<QDateTime> monthGrid(const QDateTime &date, const Calendar &cal)
{
    const QDate day = cal.date(date);
    const QDateTime first = cal.at(QDate(day.year(), day.month(), 1), QTime(0, 0));
    const QDateTime end = cal.addMonths(first, 1);
    QList<QDateTime> out;
    QDate d = cal.date(weekStart(first, cal));
    // Runs past the month's end until the last week is full: 5 leading days and 31 of the month
    // make 36, filled up to 42. Each start is rebuilt from the date d, so a day that begins at
    // 01:00 does not shift the days after it.
    for (QDateTime t = cal.at(d, QTime(0, 0)); t < end || out.size() % 7 != 0; t = cal.at(d, QTime(0, 0))) {
        out.append(t);
        d = d.addDays(1);
    }
    return out;
}

QList<QDateTime> days(CalMode mode, const QDateTime &date, const Calendar &cal)
{
    switch (mode) {
    case CalMode::day:
        return {cal.startOfDay(date)};
    case CalMode::week: {
        const QDate first = cal.date(weekStart(date, cal));
        QList<QDateTime> out;
        for (int i = 0; i < 7; ++i)
            out.append(cal.at(first.addDays(i), QTime(0, 0)));
        return out;
    }
    case CalMode::month:
        return monthGrid(date, cal);
    }
    return {};
}

QDateTime step(CalMode mode, const QDateTime &date, qint64 n, const Calendar &cal)
{
    switch (mode) {
    case CalMode::day:
        return cal.addDays(date, n);
    case CalMode::week:
        return cal.addDays(date, 7 * n);
    case CalMode::month:
        return cal.addMonths(date, n);
    }
    return date;
}

QDateTime slot(double y, double hourHeight, const QDateTime &day, int snap, const Calendar &cal)
{
    // At least 1, because the snapping below divides by it.
    snap = std::clamp(snap, 1, 1440);
    // Clamped as a number first: a negative, infinite or non-number y, or a zero hour
    // height, never reaches the conversion to whole minutes.
    double minutes = 0;
    if (y > 0 && hourHeight > 0)
        minutes = y / hourHeight * 60;
    // Catches a non-number, which an infinite y over an infinite height gives.
    if (!(minutes >= 0))
        minutes = 0;
    minutes = std::min(minutes, 1440.0);
    const int whole = int(std::floor(minutes));
    // With 48 per hour, y = 130 is 162 whole minutes, and a snap of 15 makes it 150, or 02:30 on a
    // day without a clock change. The bottom, 1440, is held to 1425.
    const int snapped = std::min(whole / snap * snap, 1440 - snap);
    return cal.startOfDay(day).addSecs(qint64(snapped) * 60);
}

double y(const QDateTime &t, const QDateTime &day, double hourHeight, const Calendar &cal)
{
    // Elapsed time since the day's start, the same measure slot() adds, so the two agree.
    const double minutes = double(cal.startOfDay(day).msecsTo(t)) / 60000.0;
    if (minutes <= 0)
        return 0;
    return hourHeight * std::min(minutes, 1440.0) / 60.0;
}

QHash<QString, Placed> layout(const QList<Item> &items)
{
    QList<Item> sorted = items;
    // For equal starts the longer event comes first and so takes the column further left.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Item &a, const Item &b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.end > b.end;
    });
    QHash<QString, Placed> result;
    QList<QDateTime> columns;                 // the end occupying each sub-column
    QList<QPair<QString, qint64>> cluster;    // (id, column) of the open cluster
    // Far earlier than real events, so the first item opens a new cluster; flushing the empty
    // lists does nothing.
    QDateTime clusterEnd = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2, QTimeZone::utc());
    const auto flush = [&] {
        // The number of columns is known only once the cluster is complete, so places are written
        // here. A repeated id keeps its last place.
        for (const auto &[id, column] : cluster)
            result.insert(id, Placed{column, qint64(columns.size())});
        cluster.clear();
        columns.clear();
    };
    for (const Item &item : sorted) {
        // Every event takes at least 15 minutes of room, so short ones never touch.
        const QDateTime effectiveEnd = std::max(item.end, item.start.addSecs(900));
        // An event that starts exactly when the cluster ends does not overlap it.
        if (item.start >= clusterEnd)
            flush();
        qint64 j = 0;
        // Takes the first column already free. With events 9:00–11:00, 9:30–10:00 and 10:00–10:30,
        // the third reuses column 1, and all three get a width of 2 columns.
        while (j < columns.size() && columns[j] > item.start)
            ++j;
        if (j < columns.size())
            columns[j] = effectiveEnd;
        else
            columns.append(effectiveEnd);
        cluster.append({item.id, j});
        clusterEnd = std::max(clusterEnd, effectiveEnd);
    }
    // No later item closes the last cluster.
    flush();
    return result;
}

QString format(const QDateTime &t, const char *skeleton, const Calendar &cal)
{
    return Fmt::format(t, cal.zone, cal.locale, skeleton);
}

QString time(const QDateTime &t, const Calendar &cal)
{
    return Fmt::format(t, cal.zone, cal.locale);
}

QString interval(const QDateTime &from, const QDateTime &to, const char *skeleton, const Calendar &cal)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateIntervalFormat> formatter(
        icu::DateIntervalFormat::createInstance(icu::UnicodeString(skeleton), icuLocale(cal.locale), status));
    if (U_FAILURE(status) || !formatter)
        return format(from, skeleton, cal) + QStringLiteral(" – ") + format(to, skeleton, cal);
    // The formatter takes ownership of the zone; without this call it would format in ICU's
    // default zone.
    formatter->adoptTimeZone(icuZone(cal.zone));
    const icu::DateInterval range(UDate(from.toMSecsSinceEpoch()), UDate(to.toMSecsSinceEpoch()));
    icu::UnicodeString out;
    icu::FieldPosition position;
    formatter->format(&range, out, position, status);
    return qtText(out);
}

QString title(CalMode mode, const QDateTime &date, const Calendar &cal)
{
    switch (mode) {
    case CalMode::day:
        return format(date, "EEEEMMMMdy", cal);
    case CalMode::week: {
        const QList<QDateTime> week = days(CalMode::week, date, cal);
        // The last entry is the start of the seventh day, so the interval names that day and not
        // the next week's first.
        return interval(week.first(), week.last(), "yMMMd", cal);
    }
    case CalMode::month:
        return format(date, "MMMMy", cal);
    }
    return {};
}

QStringList weekdays(const Calendar &cal)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(icuLocale(cal.locale), status);
    int32_t count = 0;
    // Index 1 is Sunday, 7 Saturday.
    const icu::UnicodeString *names = symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT,
                                                          icu::DateFormatSymbols::ABBREVIATED);
    QStringList out;
    for (int i = 0; i < 7; ++i) {
        // With Monday first, i = 0 gives index 2 and i = 6 wraps round to 1, Sunday.
        const int index = (cal.firstWeekday + i - 1) % 7 + 1;
        // A missing name becomes an empty string, so the list keeps seven entries.
        out.append(U_SUCCESS(status) && names && index < count ? qtText(names[index]) : QString());
    }
    return out;
}

QString spoken(const QString &title, const QDateTime &start, const QDateTime &end, bool allDay,
               const QString &calendar, const Calendar &cal)
{
    const QString when = allDay ? QStringLiteral("all day") : time(start, cal) + QStringLiteral(" to ") + time(end, cal);
    return (title.isEmpty() ? QStringLiteral("Untitled") : title) + QStringLiteral(", ") + when + QStringLiteral(", ") +
           calendar + QStringLiteral(" calendar");
}

} // namespace CalMath
