#pragma once

#include "calendar/Invite.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One calendar of the store: a folder of iCalendar files.
struct CalCalendar {
    QString id;    // the folder's name
    QString title; // its "displayname" file, else the id
    QColor color;  // its "color" file (#rrggbb), else grey
    QString source;        // the account it belongs to; empty for the demo's
    bool writable = true;  // false for a folder the user cannot write to
    bool operator==(const CalCalendar &) const = default;
};

// One event as the store reports it. An all-day event's `end` is the last second of its
// last day (the file keeps iCalendar's exclusive end date).
struct CalEvent {
    QString identifier; // unique in the store: the event's UID
    QString calendar;   // CalCalendar::id
    QString title;
    QDateTime start;
    QDateTime end;
    bool allDay = false;
    QString location;
    QString notes;
    QString url;
    bool tentative = false; // shown as tentative rather than busy
    // Minutes before the start of the first alarm; none without one.
    std::optional<qint64> alarm;
    Invite::Person organizer;           // empty address when the event names none
    QList<Invite::Person> attendees;    // with their answers (PARTSTAT)
    // For an occurrence of a repeating event: the start the series gives it (an override
    // may have moved it). None for an event that does not repeat.
    std::optional<QDateTime> occurrence;
    bool operator==(const CalEvent &) const = default;

    // One occurrence's identity in the calendar views: the identifier, "|" and the start
    // in seconds since 1970 in the shortest form that reads back, always with a fraction.
    QString key() const;
};
