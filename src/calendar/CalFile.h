#pragma once

#include "calendar/CalEvent.h"
#include "calendar/ICS.h"

#include <QSet>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <atomic>
#include <optional>

// One iCalendar file of the calendar store, read into its events and written back with
// only the properties the calendar owns changed. Repeating events (RRULE, EXDATE and
// overriding RECURRENCE-ID components) expand into occurrences. Pure functions.
namespace CalFile {

// The events of one UID in a file: the main component and its overrides.
struct Series {
    CalEvent master;        // the first occurrence, with the main component's fields
    QString rrule;          // empty: the event does not repeat
    QDateTime wallStart;    // DTSTART as written, a wall-clock time (UTC stands for any zone)
    ICS::Zone zone;         // the zone the wall clock is read in: the file's own definition of it
    qint64 length = 0;      // seconds from start to end of every plain occurrence
    QSet<qint64> excluded;  // EXDATE instants, in milliseconds since 1970
    QHash<qint64, CalEvent> overrides; // by the replaced occurrence's start, milliseconds
};

// The series of a file's VEVENT components with a UID and a start; none when the text
// does not read.
QList<Series> read(const QString &text, const QString &calendar);
// The most occurrences of one series a query gives: more than any view shows.
constexpr qsizetype maxOccurrences = 1000;
// The occurrences of a series that overlap [from, to), by start, at most maxOccurrences;
// none when the deadline passed first, `stop` was set, or the rule gives more instants
// before the span than one query walks (a rule within the day counted from years back).
// Both are checked between steps; a rule repeating within the day is searched a slice of
// its candidate times at a time, so no step of libical's iterator runs long. The search
// ends just past `to`. A rule within the day and without a count is searched from shortly
// before `from`, any other from the series' start.
std::optional<QList<CalEvent>> occurrences(const Series &series, const QDateTime &from, const QDateTime &to,
                                           const QDeadlineTimer &deadline = QDeadlineTimer(QDeadlineTimer::Forever),
                                           const std::atomic_bool *stop = nullptr);
// The file text with the event written into it: its one occurrence as an override when
// the event repeats, else its main component; every other component and property kept.
// An empty `text` makes a new file. Throws a Failure when the text does not read.
QString saved(const QString &text, const CalEvent &event);
// The file text with a received invitation's own event in it under `identifier`: every
// VEVENT of its UID as received (recurrence, organizer, attendees), the time zones it
// defines, the user's answer as the PARTSTAT of the attendee with `address`, and a
// tentative status for a maybe. The components of `replacing` (the event saved for it
// before) go; an update of one occurrence replaces only that occurrence of the series.
// An empty `text` makes a new file. Throws a Failure when a text does not read.
QString invited(const QString &text, const QString &replacing, const Invite &invite, const QString &identifier,
                const QString &address, bool tentative);
// The file text without one occurrence: an EXDATE for a repeating event; none when
// nothing else is left in the file, so the file should go.
std::optional<QString> without(const QString &text, const CalEvent &event);

} // namespace CalFile
