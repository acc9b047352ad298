#pragma once

#include "calendar/Invite.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

// The iCalendar reader and writer of invitations and answers. Pure functions: no state,
// nothing thrown. Only the first VEVENT of a text is read; time zones are resolved by
// name, else by the text's own VTIMEZONE of that name; everything written is in UTC or
// a plain date.
namespace ICS {

// One content line split into its name (upper-cased), parameters and value.
struct ContentLine {
    QString name;
    QHash<QString, QString> params; // keys upper-cased, quotes removed
    QString value;
};

struct DateValue {
    std::optional<QDateTime> date;
    bool allDay = false;
};

// The invitation of an iCalendar text, or none without a first event with a start.
std::optional<Invite> parse(const QString &text);

// The logical lines of a text: CR LF to LF, one folding space or tab after a break removed.
QStringList unfold(const QString &text);
ContentLine line(const QString &line);
// TEXT unescaping: "\n" a line break, any other escaped character itself.
QString text(const QString &value);
Invite::Person person(const QString &value, const QHash<QString, QString> &params);
DateValue date(const QString &value, const QHash<QString, QString> &params);
// A TZID: an IANA name, the last two pieces of a path, a Windows name, else the local zone.
QTimeZone zone(const QString &tzid);
// The same without the last resort: none for a name the platform does not know.
std::optional<QTimeZone> knownZone(const QString &tzid);
// A wall-clock time in a zone a VTIMEZONE block defines (its STANDARD and DAYLIGHT rules).
// When the rules do not read, the zone's standard offset is used and `note` says so;
// without any offset, the local zone.
QDateTime inDefinedZone(const QString &tzid, const QString &definition, const QDateTime &wallClock, QString &note);
// Seconds of a DURATION value, none when it does not read or no event lasts that long.
std::optional<double> duration(const QString &value);

// TEXT escaping of SUMMARY, LOCATION and DESCRIPTION values; a carriage return (alone or
// before a line feed) is written as an escaped line break too, so no text adds a line.
QString escape(const QString &text);

// A REQUEST or CANCEL for a meeting the user organises.
QString invitation(const Invite &invite, const QString &method, const QDateTime &now);
// The answer of `from` to a received invitation.
QString reply(const Invite &invite, const Invite::Person &from, const QString &partstat, const QDateTime &now);
// "yyyyMMdd" in the local zone for a date, else "yyyyMMdd'T'HHmmss'Z'" in UTC.
QString stamp(const QDateTime &date, bool allDay);
// Inserts CR LF and a space so that no physical line passes 75 octets; never splits a
// user-perceived character.
QString fold(const QString &line);
// The human text of an event's time ("Tue, Mar 5 · 10:00 – 11:30 AM").
QString when(const QDateTime &start, const QDateTime &end, bool allDay,
             const QTimeZone &zone = QTimeZone::systemTimeZone(), const QLocale &locale = QLocale());

} // namespace ICS
