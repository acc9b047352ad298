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

} // namespace Fmt
