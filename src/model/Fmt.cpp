#include "model/Fmt.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <functional>
#include <memory>
#include <unordered_map>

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

// Making a formatter reads the locale's data (a pattern generator alone takes the most
// part of a millisecond), and a list of rows formats thousands of dates, so each thread
// keeps the formatters it made, one per locale, pattern and zone. Formatting goes through
// the thread's own copy: ICU's formatters are not safe to share between threads.
icu::DateFormat *kept(const QString &key, const std::function<std::unique_ptr<icu::DateFormat>()> &make)
{
    // Few keys are ever asked (a handful of skeletons and styles for one locale and zone);
    // the bound only guards against a caller that makes up zones or locales without end.
    constexpr size_t most = 256;
    thread_local std::unordered_map<QString, std::unique_ptr<icu::DateFormat>> formatters;
    if (const auto found = formatters.find(key); found != formatters.end())
        return found->second.get();
    if (formatters.size() >= most)
        formatters.clear();
    return formatters.emplace(key, make()).first->second.get();
}

QString key(const QTimeZone &zone, const QLocale &locale, const QString &kind)
{
    return locale.name() + QLatin1Char(' ') + QString::fromUtf8(zone.id()) + QLatin1Char(' ') + kind;
}

// A formatter made by `make` in `zone`, kept under `key`; none when ICU could not make one.
icu::DateFormat *formatter(const QString &key, const QTimeZone &zone,
                           const std::function<std::unique_ptr<icu::DateFormat>()> &make)
{
    return kept(key, [&] {
        std::unique_ptr<icu::DateFormat> made = make();
        if (made)
            made->adoptTimeZone(icu::TimeZone::createTimeZone(icuText(QString::fromUtf8(zone.id()))));
        return made;
    });
}

QString formatted(const icu::DateFormat *formatter, const QDateTime &date)
{
    if (!formatter)
        return {};
    icu::UnicodeString out;
    formatter->format(UDate(date.toMSecsSinceEpoch()), out);
    return qtText(out);
}

// The date in the given style and the short time.
QString styled(const QDateTime &date, const QTimeZone &zone, const QLocale &locale, icu::DateFormat::EStyle style)
{
    const QString name = key(zone, locale, QStringLiteral("style ") + QString::number(int(style)));
    return formatted(formatter(name, zone,
                               [&] {
                                   const icu::Locale icuLocale(locale.name().toLatin1().constData());
                                   return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateTimeInstance(
                                       style, icu::DateFormat::kShort, icuLocale));
                               }),
                     date);
}

} // namespace

QString format(const QDateTime &date, const QTimeZone &zone, const QLocale &locale, const char *skeleton)
{
    const QString name = key(zone, locale, skeleton ? QStringLiteral("skeleton ") + QLatin1StringView(skeleton) : QStringLiteral("time"));
    return formatted(formatter(name, zone,
                               [&]() -> std::unique_ptr<icu::DateFormat> {
                                   UErrorCode status = U_ZERO_ERROR;
                                   const icu::Locale icuLocale(locale.name().toLatin1().constData());
                                   if (!skeleton)
                                       return std::unique_ptr<icu::DateFormat>(
                                           icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale));
                                   std::unique_ptr<icu::DateTimePatternGenerator> generator(
                                       icu::DateTimePatternGenerator::createInstance(icuLocale, status));
                                   if (U_FAILURE(status))
                                       return nullptr;
                                   const icu::UnicodeString pattern =
                                       generator->getBestPattern(icu::UnicodeString(skeleton), status);
                                   auto made = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
                                   if (U_FAILURE(status))
                                       return nullptr;
                                   return made;
                               }),
                     date);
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
