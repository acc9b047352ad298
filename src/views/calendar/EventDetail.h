#pragma once

#include "calendar/CalEvent.h"
#include "calendar/Meetings.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The event detail's decisions: the people invited with their answers, the organizer
// row, the delete question, the alert line and the name of a video service. Pure
// functions over the store's event and the meeting record.
namespace EventDetail {

struct Person {
    QString name;
    QString email;
    QString status; // "Accepted", "Invited", "Organizer", … or ""
    bool operator==(const Person &) const = default;
};

struct People {
    QList<Person> entries;          // the list under the heading
    std::optional<Person> organizer; // the row above them
    bool operator==(const People &) const = default;
};

// An attendee's or organizer's address without "mailto:" in any letter case.
QString address(const QString &url);
// The answer shown for an iCalendar PARTSTAT.
QString status(const QString &partstat);
// The store's attendees, else the record's as "Invited"; the organizer row.
People people(const CalEvent &event, const std::optional<MeetingRecord> &rec);
// "PEOPLE · n".
QString heading(const People &people);
// The footer's delete question.
QString question(const std::optional<MeetingRecord> &rec, bool repeats);
// The alert line of the event's first alarm; none without one.
std::optional<QString> alertLine(const CalEvent &event);
// "Zoom", "Google Meet", "Microsoft Teams", "Webex", else "Video call".
QString service(const QUrl &link);

} // namespace EventDetail
