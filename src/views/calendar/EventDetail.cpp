/*
 * Turns an event and its optional meeting record into the texts of the detail view: the people and
 * their answers, the delete question, the alert and the video service. The functions keep no
 * state; people() builds on address() and status(), and heading() counts its result.
 */
#include "views/calendar/EventDetail.h"

#include "views/calendar/EventEditor.h"

namespace EventDetail {

// Drops the scheme in either case, "MAILTO:" as well as "mailto:".
QString address(const QString &url)
{
    QString out = url;
    out.remove(QStringLiteral("mailto:"), Qt::CaseInsensitive);
    return out;
}

// Ignores case and outer spaces; an unknown or empty value gives an empty string.
QString status(const QString &partstat)
{
    const QString p = partstat.trimmed().toUpper();
    if (p == QLatin1String("NEEDS-ACTION"))
        return QStringLiteral("No answer yet");
    if (p == QLatin1String("ACCEPTED"))
        return QStringLiteral("Accepted");
    if (p == QLatin1String("DECLINED"))
        return QStringLiteral("Declined");
    if (p == QLatin1String("TENTATIVE"))
        return QStringLiteral("Maybe");
    if (p == QLatin1String("DELEGATED"))
        return QStringLiteral("Delegated");
    return {};
}

// The event's own attendees win. The record's list is used only when the event has none, and its
// people read "Invited" because it carries no answers here.
People people(const CalEvent &event, const std::optional<MeetingRecord> &rec)
{
    People out;
    for (const Invite::Person &attendee : event.attendees) {
        const QString email = address(attendee.email);
        out.entries.append({attendee.name.isEmpty() ? email : attendee.name, email, status(attendee.partstat)});
    }
    const bool fromStore = !out.entries.isEmpty();
    if (!fromStore && rec)
        for (const QString &text : rec->attendees) {
            const Address::Pair pair = Meetings::attendee(text);
            out.entries.append({pair.name.isEmpty() ? pair.email : pair.name, pair.email, QStringLiteral("Invited")});
        }
    // With nobody listed, the organizer is left unset too.
    if (out.entries.isEmpty())
        return out;
    // The event's organizer is used only together with its own attendees; otherwise the record's
    // organizer is shown as "You".
    if (!event.organizer.email.isEmpty() && fromStore) {
        const QString email = address(event.organizer.email);
        out.organizer = Person{event.organizer.name.isEmpty() ? email : event.organizer.name, email,
                               QStringLiteral("Organizer")};
    } else if (rec) {
        out.organizer = Person{QStringLiteral("You"), rec->organizer, QStringLiteral("Organizer")};
    }
    return out;
}

// The organizer is not added to the count: three entries and an organizer give "PEOPLE · 3".
QString heading(const People &people)
{
    return QStringLiteral("PEOPLE · ") + QString::number(people.entries.size());
}

// One attendee in the record gives "Delete and tell 1 person?", three give "3 people". `repeats`
// matters only when there is nobody to tell.
QString question(const std::optional<MeetingRecord> &rec, bool repeats)
{
    const qsizetype n = rec ? rec->attendees.size() : 0;
    if (n >= 1)
        return QStringLiteral("Delete and tell %1 %2?").arg(n).arg(n == 1 ? QStringLiteral("person") : QStringLiteral("people"));
    return repeats ? QStringLiteral("Delete this occurrence?") : QStringLiteral("Delete this event?");
}

// Nothing is returned without an alarm, which differs from an alarm that has a title.
std::optional<QString> alertLine(const CalEvent &event)
{
    if (!event.alarm)
        return std::nullopt;
    return EventEditor::alertTitle(*event.alarm);
}

// Looks only at the host, so a service named in the path does not count. A link without a host
// falls through to the general name.
QString service(const QUrl &link)
{
    const QString host = link.host().toLower();
    if (host.contains(QLatin1String("zoom")))
        return QStringLiteral("Zoom");
    if (host.contains(QLatin1String("meet.google")))
        return QStringLiteral("Google Meet");
    if (host.contains(QLatin1String("teams")))
        return QStringLiteral("Microsoft Teams");
    if (host.contains(QLatin1String("webex")))
        return QStringLiteral("Webex");
    return QStringLiteral("Video call");
}

} // namespace EventDetail
