#pragma once

#include "calendar/Cal.h"
#include "calendar/CalMath.h"
#include "calendar/Invite.h"
#include "model/Address.h"
#include "model/Draft.h"

#include <QByteArray>
#include <QCoroTask>
#include <QStringList>

#include <optional>

struct EventDraft;
class Sync;

// What is remembered of a meeting the user organised, stored as JSON under the calendar
// event's identifier in the cache's meeting table.
struct MeetingRecord {
    QString uid;
    QString organizer;
    QStringList attendees; // "Name <address>" or the bare address, in invitation order
    qint64 sequence = 0;   // SEQUENCE of the last invitation
    bool operator==(const MeetingRecord &) const = default;

    QByteArray toJson() const;
    // None when the data is not such a record.
    static std::optional<MeetingRecord> fromJson(const QByteArray &data);
};

// Meetings the user organises: invitations, updates and cancellations sent as mail with
// an iCalendar part, beside the event in the calendar store. Main thread only; the
// outcome of a save or a delete is told by a toast, never thrown.
namespace Meetings {

// What meetings need of the engines: the cache's meeting table and sending mail.
class Services {
public:
    virtual ~Services() = default;
    virtual std::optional<QByteArray> meeting(const QString &event) = 0;
    // None deletes the row.
    virtual void setMeeting(const QString &event, const std::optional<QByteArray> &data) = 0;
    // Throws the sending failure.
    virtual QCoro::Task<> send(Draft draft) = 0;
};
// The services of the real engines: the sync engine's cache and its sending.
class Engine : public Services {
public:
    explicit Engine(Sync &sync) : m_sync(sync) {}
    std::optional<QByteArray> meeting(const QString &event) override;
    void setMeeting(const QString &event, const std::optional<QByteArray> &data) override;
    QCoro::Task<> send(Draft draft) override;

private:
    Sync &m_sync;
};
// Installed once by the program's wiring; until then nothing is stored or sent.
void setServices(Services *services);

// One invitee address fit for the To header, the SMTP envelope and an ATTENDEE line: one
// "@" with text on both sides, no white space, control characters, double quotes, angle
// brackets or commas.
bool validAddress(const QString &address);
// The invitees of a draft's list that are valid addresses, in list order.
QList<Address::Pair> people(const QString &invitees);
// A stored attendee, "Name <address>" or a bare address, as a pair.
Address::Pair attendee(const QString &text);

std::optional<MeetingRecord> record(const CalEvent &event);

// The outgoing invitation of a meeting. An all-day event's `end` is its last day; the
// invitation ends at the start of the day after it, as iCalendar dates do.
Invite invite(const QString &title, const QDateTime &start, const QDateTime &end, bool allDay,
              const QString &location, const QString &notes, const MeetingRecord &record,
              const QString &organizer, const QList<Address::Pair> &attendees,
              const CalMath::Calendar &calendar = CalMath::Calendar::current());

// One mail with the invitation or cancellation to `to`; nothing when `to` is empty.
// Throws the sending failure.
QCoro::Task<> send(Invite invite, QString method, QString from, QList<Invite::Person> to);

// Saves the editor's draft and mails the invitees; true when the event was saved.
QCoro::Task<bool> save(EventDraft draft);
// Cancels a meeting by mail, then removes the event (this occurrence).
QCoro::Task<> deleteEvent(CalEvent event);

} // namespace Meetings
