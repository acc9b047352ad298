#include "time/When.h"

#include "model/Fmt.h"

namespace When {

namespace {

constexpr qint64 sixDays = 6 * 86400;

} // namespace

QString label(const QDateTime &date, const QDateTime &now, const QTimeZone &zone, const QLocale &locale)
{
    const QString time = Fmt::format(date, zone, locale);
    const QDate day = date.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    if (day == today)
        return QStringLiteral("Today ") + time;
    if (day == today.addDays(1))
        return QStringLiteral("Tomorrow ") + time;
    if (date > now && now.msecsTo(date) < sixDays * 1000)
        return Fmt::format(date, zone, locale, "EEE") + u' ' + time;
    return Fmt::format(date, zone, locale, "MMMd") + QStringLiteral(", ") + time;
}

} // namespace When
