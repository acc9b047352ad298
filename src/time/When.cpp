#include "time/When.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace When {

namespace {

// The date in the zone, by the locale: the short time style, or the best pattern for an
// ICU skeleton ("EEE" the abbreviated weekday, "MMMd" month and day).
QString format(const QDateTime &date, const QTimeZone &zone, const QLocale &locale, const char *skeleton = nullptr)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toLatin1().constData());
    std::unique_ptr<icu::DateFormat> formatter;
    if (skeleton) {
        const std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icuLocale, status));
        if (U_FAILURE(status))
            return {};
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
        formatter = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
    } else {
        formatter.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale));
    }
    if (U_FAILURE(status) || !formatter)
        return {};
    const QByteArray id = zone.id();
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
    icu::UnicodeString out;
    formatter->format(UDate(date.toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

constexpr qint64 sixDays = 6 * 86400;

} // namespace

QString label(const QDateTime &date, const QDateTime &now, const QTimeZone &zone, const QLocale &locale)
{
    const QString time = format(date, zone, locale);
    const QDate day = date.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    if (day == today)
        return QStringLiteral("Today ") + time;
    if (day == today.addDays(1))
        return QStringLiteral("Tomorrow ") + time;
    if (date > now && now.msecsTo(date) < sixDays * 1000)
        return format(date, zone, locale, "EEE") + u' ' + time;
    return format(date, zone, locale, "MMMd") + QStringLiteral(", ") + time;
}

} // namespace When
