#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One meeting invitation: the calendar's METHOD and the first event of an iCalendar
// text, as read by ICS::parse and written back by ICS::invitation and ICS::reply.
struct Invite {
    struct Person {
        QString email;    // without "mailto:", letter case as written
        QString name;     // the CN parameter
        QString partstat; // upper-cased PARTSTAT, "" when none

        bool operator==(const Person &) const = default;
    };

    QString method;   // trimmed, upper-cased; "" when absent
    QString uid;      // as written
    QString summary;
    QString location;
    QString notes;
    QString rrule;    // never interpreted
    QString status;   // trimmed, upper-cased
    Person organizer;
    QList<Person> attendees;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    bool allDay = false;
    int sequence = 0;
    QString recurrenceID; // the whole RECURRENCE-ID line as received, echoed in replies
    // Said in the invitation's details when its times may be off: a time zone whose
    // definition could not be read. "" when every time was read in its own zone.
    QString zoneNote;
    // The iCalendar text it was read from; "" for one made here. The calendar keeps the
    // invitation's own event from it: recurrence, zones, organizer and attendees.
    QString source;

    bool operator==(const Invite &) const = default;

    bool cancelled() const;
    // The attendee with this address (letter case ignored), else a person with the
    // address as given and no name or answer.
    Person me(const QString &address) const;
};
