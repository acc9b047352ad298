#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

// The calendar arithmetic behind the times of timed mail. Pure functions: every one takes
// the moment to count from and the zone that decides the calendar days, so any moment and
// zone can be tried.
namespace When {

// A chosen time in a few words: "Today 3:30 PM", "Tomorrow 8:00 AM", a weekday within the
// next six days ("Thu 9:00 AM"), else month and day ("Mar 5, 8:00 AM"). The time, weekday
// and month follow `locale`.
QString label(const QDateTime &date, const QDateTime &now, const QTimeZone &zone = QTimeZone::systemTimeZone(),
              const QLocale &locale = QLocale());

} // namespace When
