#include "model/Fmt.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace Fmt {

namespace {

icu::UnicodeString icuText(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString qtText(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QString formatted(std::unique_ptr<icu::DateFormat> formatter, const QDateTime &date, const QTimeZone &zone)
{
    if (!formatter)
        return {};
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icuText(QString::fromUtf8(zone.id()))));
    icu::UnicodeString out;
    formatter->format(UDate(date.toMSecsSinceEpoch()), out);
    return qtText(out);
}

// The date in the given style and the short time.
QString styled(const QDateTime &date, const QTimeZone &zone, const QLocale &locale, icu::DateFormat::EStyle style)
{
    const icu::Locale icuLocale(locale.name().toLatin1().constData());
    return formatted(std::unique_ptr<icu::DateFormat>(
                         icu::DateFormat::createDateTimeInstance(style, icu::DateFormat::kShort, icuLocale)),
                     date, zone);
}

} // namespace

QString format(const QDateTime &date, const QTimeZone &zone, const QLocale &locale, const char *skeleton)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toLatin1().constData());
    std::unique_ptr<icu::DateFormat> formatter;
    if (skeleton) {
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icuLocale, status));
        if (U_FAILURE(status))
            return {};
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
        formatter = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
    } else {
        formatter.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale));
    }
    if (U_FAILURE(status))
        return {};
    return formatted(std::move(formatter), date, zone);
}

QString dateAndTime(const QDateTime &date, const QTimeZone &zone, const QLocale &locale)
{
    return styled(date, zone, locale, icu::DateFormat::kLong);
}

QString fullDateAndTime(const QDateTime &date, const QTimeZone &zone, const QLocale &locale)
{
    return styled(date, zone, locale, icu::DateFormat::kFull);
}

QString date(const QDateTime &date, const QDateTime &now, const QTimeZone &zone, const QLocale &locale)
{
    const QDateTime local = date.toTimeZone(zone);
    const QDateTime localNow = now.toTimeZone(zone);
    if (local.date() == localNow.date())
        return format(date, zone, locale, nullptr);
    if (local.date().year() != localNow.date().year())
        return format(date, zone, locale, "yMMMd");
    return format(date, zone, locale, "MMMd");
}

} // namespace Fmt
