#pragma once

#include "calendar/Invite.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <memory>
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

// A text's VTIMEZONE blocks by TZID, each as the lines from its BEGIN to its END.
using Definitions = QHash<QString, QString>;
Definitions definitions(const QString &text);

// The zone a TZID names in a text: the platform's zone of that name, else the text's own
// VTIMEZONE rules of that name. When the rules do not read, their standard offset is used,
// and without any offset the local zone; `note` then says so.
class Zone {
public:
    Zone() = default; // the local zone
    explicit Zone(const QTimeZone &zone) : m_platform(zone) {}
    static Zone named(const QString &tzid, const Definitions &definitions);

    // True when the text's own rules are read rather than a platform zone.
    bool defined() const { return m_rules != nullptr; }
    // The platform zone (a fixed offset when the rules did not read); local when defined().
    QTimeZone platform() const { return m_platform; }
    // The instant of a wall-clock time. In the text's rules a time skipped or repeated by a
    // change reads as the zone's own tools read it.
    QDateTime at(const QDate &day, const QTime &time) const;
    // The wall clock an instant shows in the zone, as a date and time labelled UTC.
    QDateTime wallClock(const QDateTime &instant) const;
    QString note;

private:
    struct Rules;
    static Zone fromRules(const QString &name, const QString &definition);
    QTimeZone m_platform = QTimeZone::systemTimeZone();
    std::shared_ptr<const Rules> m_rules;
};

// A DATE or DATE-TIME value read in the zone its TZID names in a text with these
// definitions; `note` is set when the zone could not be read.
DateValue date(const QString &value, const QHash<QString, QString> &params, const Definitions &definitions, QString &note);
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
