#include "views/settings/RelativeTime.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace RelativeTime {

QString phrase(const QDateTime &when, const QDateTime &now)
{
    const qint64 seconds = when.secsTo(now); // positive: in the past
    const qint64 span = std::llabs(seconds);
    struct Step {
        qint64 size;
        URelativeDateTimeUnit unit;
    };
    // Largest unit first; months and years by their average length, which is all a
    // status line needs.
    static const Step steps[] = {
        {365 * 86400, UDAT_REL_UNIT_YEAR}, {30 * 86400, UDAT_REL_UNIT_MONTH}, {7 * 86400, UDAT_REL_UNIT_WEEK},
        {86400, UDAT_REL_UNIT_DAY},        {3600, UDAT_REL_UNIT_HOUR},        {60, UDAT_REL_UNIT_MINUTE},
        {1, UDAT_REL_UNIT_SECOND},
    };
    Step chosen = steps[6];
    for (const Step &step : steps)
        if (span >= step.size) {
            chosen = step;
            break;
        }
    const double count = double(span / chosen.size) * (seconds > 0 ? -1 : 1);

    UErrorCode status = U_ZERO_ERROR;
    // One formatter for the process: building it reads the locale data.
    static const auto formatter = [] {
        UErrorCode made = U_ZERO_ERROR;
        auto f = std::make_unique<icu::RelativeDateTimeFormatter>(icu::Locale::getEnglish(), nullptr, UDAT_STYLE_LONG,
                                                                  UDISPCTX_CAPITALIZATION_NONE, made);
        return U_SUCCESS(made) ? std::move(f) : nullptr;
    }();
    if (formatter) {
        icu::UnicodeString text;
        formatter->format(count, chosen.unit, text, status);
        if (U_SUCCESS(status))
            return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
    }
    return QDateTime(when).toLocalTime().toString(QStringLiteral("d MMM yyyy, HH:mm"));
}

} // namespace RelativeTime
