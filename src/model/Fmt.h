#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

// Date texts of list rows.
namespace Fmt {

// The short date of a list row: the time for today, month and day for this year, else
// month, day and year. `zone` decides what "today" and "this year" are; the texts
// follow `locale`.
QString date(const QDateTime &date, const QDateTime &now, const QTimeZone &zone = QTimeZone::systemTimeZone(),
             const QLocale &locale = QLocale());

// The date in `zone` by the locale's rules: the short time style without a skeleton, else
// the locale's best pattern for an ICU skeleton ("EEE" weekday, "MMMd" month and day).
// Empty when ICU has no pattern for it.
QString format(const QDateTime &date, const QTimeZone &zone, const QLocale &locale, const char *skeleton = nullptr);

// The long date and the short time by the locale's rules ("June 1, 2026 at 9:41 AM");
// empty when ICU has no format for the locale.
QString dateAndTime(const QDateTime &date, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                    const QLocale &locale = QLocale());

// The full date and the short time by the locale's rules ("Friday, March 6, 2026 at
// 3:00 PM"); empty when ICU has no format for the locale.
QString fullDateAndTime(const QDateTime &date, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                        const QLocale &locale = QLocale());

} // namespace Fmt
