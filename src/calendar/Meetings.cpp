/*
 * Saves and deletes calendar events and mails the people invited to them. save writes the event to
 * the calendar first, compares the draft's invitees with the stored MeetingRecord, sends a request
 * to those invited and a cancellation to those taken off, then stores the new record; deleteEvent
 * mails first and removes afterwards. Both reach the record table and the mailer through the one
 * Services pointer, so setServices has to run before either can mail anyone. The record links one
 * save to the next: it keeps the uid and the sequence number, which goes up by one with each later
 * round of mail.
 */
#include "calendar/Meetings.h"

#include "calendar/CalState.h"
#include "calendar/ICS.h"
#include "mailbox/Mailbox.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "model/Store.h"
#include "sync/Sync.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

// Not owned here, so the object must outlive its use. While it is null, store does nothing, record
// finds nothing and send throws if there is anyone to mail.
Meetings::Services *services = nullptr;

void toast(const QString &text)
{
    Toast t;
    t.text = text;
    t.seconds = 6;
    Mailbox::shared().setToast(t);
}

// The form that attendee reads back: "Ann <address>", or the bare address when there is no name.
QString written(const Address::Pair &pair)
{
    return pair.name.isEmpty() ? pair.email : pair.name + QStringLiteral(" <") + pair.email + QLatin1Char('>');
}

QList<Invite::Person> persons(const QList<Address::Pair> &pairs)
{
    QList<Invite::Person> out;
    for (const Address::Pair &pair : pairs)
        out.append(Invite::Person{pair.email, pair.name, {}});
    return out;
}

void store(const QString &id, const std::optional<MeetingRecord> &rec)
{
    if (services)
        services->setMeeting(id, rec ? std::optional<QByteArray>(rec->toJson()) : std::nullopt);
}

QString html(const QStringList &lines)
{
    QStringList escaped;
    for (QString line : lines) {
        // The ampersand has to go first, or it would escape again the ampersands that the other
        // three replacements put in.
        line.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
            .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
            .replace(QLatin1Char('>'), QStringLiteral("&gt;"))
            .replace(QLatin1Char('"'), QStringLiteral("&quot;"));
        escaped.append(line);
    }
    return QStringLiteral("<div dir=\"ltr\" style=\"font-family:-apple-system,Helvetica,Arial,sans-serif;font-size:14px;"
                          "line-height:1.45\">") +
           escaped.join(QStringLiteral("<br>")) + QStringLiteral("</div>");
}

} // namespace

QByteArray MeetingRecord::toJson() const
{
    // JSON numbers are read back as doubles, so the sequence is exact up to 2 to the power 53.
    const QJsonObject object{{QStringLiteral("uid"), uid},
                             {QStringLiteral("organizer"), organizer},
                             {QStringLiteral("attendees"), QJsonArray::fromStringList(attendees)},
                             {QStringLiteral("sequence"), double(sequence)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<MeetingRecord> MeetingRecord::fromJson(const QByteArray &data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue uid = object.value(QStringLiteral("uid"));
    const QJsonValue organizer = object.value(QStringLiteral("organizer"));
    const QJsonValue attendees = object.value(QStringLiteral("attendees"));
    const QJsonValue sequence = object.value(QStringLiteral("sequence"));
    // One wrong or absent field rejects the whole record, as does an attendee that is no string.
    // save then treats the event as never mailed: its identifier becomes the uid and the sequence
    // starts at 0.
    if (!uid.isString() || !organizer.isString() || !attendees.isArray() || !sequence.isDouble())
        return std::nullopt;
    MeetingRecord rec{uid.toString(), organizer.toString(), {}, qint64(sequence.toDouble())};
    for (const QJsonValue &entry : attendees.toArray()) {
        if (!entry.isString())
            return std::nullopt;
        rec.attendees.append(entry.toString());
    }
    return rec;
}

namespace Meetings {

std::optional<QByteArray> Engine::meeting(const QString &event)
{
    return m_sync.store().meeting(event);
}

void Engine::setMeeting(const QString &event, const std::optional<QByteArray> &data)
{
    m_sync.store().setMeeting(event, data);
}

// Not a coroutine itself: it moves the draft on and hands back the sync engine's own task, so a
// sending failure reaches whoever awaits that.
QCoro::Task<> Engine::send(Draft draft)
{
    return m_sync.send(std::move(draft));
}

void setServices(Services *s)
{
    services = s;
}

bool validAddress(const QString &address)
{
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // A missing "@" gives -1 and a leading one gives 0, so the first test catches both.
    if (at <= 0 || at == address.size() - 1 || address.count(QLatin1Char('@')) != 1)
        return false;
    // send joins the addresses with commas into the To line, where these characters could split or
    // change the list.
    for (const QChar c : address)
        if (c.isSpace() || c.category() == QChar::Other_Control || c == QLatin1Char('"') || c == QLatin1Char('<') ||
            c == QLatin1Char('>') || c == QLatin1Char(','))
            return false;
    return true;
}

QList<Address::Pair> people(const QString &invitees)
{
    QList<Address::Pair> out;
    // An entry that fails the test is dropped without a message. save then sees that person as not
    // invited, and as taken off if the record lists them.
    for (const Address::Pair &pair : Address::list(invitees))
        if (validAddress(pair.email))
            out.append(pair);
    return out;
}

Address::Pair attendee(const QString &text)
{
    const QString t = text.trimmed();
    // The last brackets count, so a pair inside the name does no harm: "Ann <work> <address>"
    // gives the name "Ann <work>". Without a proper pair the whole trimmed text is the address.
    const qsizetype lt = t.lastIndexOf(QLatin1Char('<'));
    const qsizetype gt = t.lastIndexOf(QLatin1Char('>'));
    if (lt >= 0 && gt >= 0 && lt < gt) {
        QString name = t.left(lt);
        while (!name.isEmpty() && (name.front().isSpace() || name.front() == QLatin1Char('"')))
            name.remove(0, 1);
        while (!name.isEmpty() && (name.back().isSpace() || name.back() == QLatin1Char('"')))
            name.chop(1);
        return {name, t.mid(lt + 1, gt - lt - 1)};
    }
    return {{}, t};
}

std::optional<MeetingRecord> record(const CalEvent &event)
{
    // An event without an identifier has no key to look up.
    if (event.identifier.isEmpty() || !services)
        return std::nullopt;
    const std::optional<QByteArray> data = services->meeting(event.identifier);
    if (!data)
        return std::nullopt;
    return MeetingRecord::fromJson(*data);
}

Invite invite(const QString &title, const QDateTime &start, const QDateTime &end, bool allDay, const QString &location,
              const QString &notes, const MeetingRecord &record, const QString &organizer,
              const QList<Address::Pair> &attendees, const CalMath::Calendar &calendar)
{
    Invite out;
    out.uid = record.uid;
    out.sequence = int(record.sequence);
    out.summary = title;
    out.location = location;
    out.notes = notes;
    out.allDay = allDay;
    if (allDay) {
        out.start = calendar.startOfDay(start);
        // The later of start and end is the last day, so an end before the start still gives a
        // full day: 3 December alone runs from 3 December 00:00 to 4 December 00:00. The day is
        // added to the date, not as 24 hours, because a day with a clock change is shorter or
        // longer than that.
        out.end = calendar.at(calendar.date(std::max(start, end)).addDays(1), QTime(0, 0));
    } else {
        out.start = start;
        out.end = end;
    }
    out.organizer = Invite::Person{organizer, {}, {}};
    out.attendees = persons(attendees);
    return out;
}

QCoro::Task<> send(Invite invite, QString method, QString from, QList<Invite::Person> to)
{
    // Comes before the services test so that save can call this for both groups of people without
    // checking either: an empty group is no error.
    if (to.isEmpty())
        co_return;
    if (!services)
        throw TextFailure(QStringLiteral("Mail can't be sent from here."));
    const QString when =
        invite.start ? ICS::when(*invite.start, invite.end.value_or(*invite.start), invite.allDay) : QString();
    const bool cancel = method == QLatin1String("CANCEL");
    // save numbers a first invitation 0, so anything from 1 up is an update.
    const QString prefix = cancel ? QStringLiteral("Cancelled")
                                  : invite.sequence < 1 ? QStringLiteral("Invitation") : QStringLiteral("Updated invitation");
    QStringList lines = {cancel ? QStringLiteral("This event has been cancelled.") : QStringLiteral("You're invited."),
                         QString(), invite.summary, when};
    if (!invite.location.isEmpty())
        lines.append(invite.location);
    if (!invite.notes.isEmpty())
        lines << QString() << invite.notes;
    QStringList addresses;
    for (const Invite::Person &person : to)
        addresses.append(person.email);
    Draft draft;
    draft.from = from;
    draft.to = addresses.join(QStringLiteral(", "));
    draft.subject = prefix + QStringLiteral(": ") + invite.summary + QStringLiteral(" @ ") + when;
    draft.body = lines.join(QLatin1Char('\n'));
    // The calendar part is made from the invite while the mail goes to `to`, so a caller has to
    // give both the same people.
    draft.calendar = ICS::invitation(invite, method, Clock::shared().now());
    draft.calendarMethod = method;
    draft.calendarHTML = html(lines);
    co_await services->send(draft);
}

QCoro::Task<bool> save(EventDraft draft)
{
    Cal &cal = Cal::shared();
    Mailbox &box = Mailbox::shared();
    const CalMath::Calendar calendar = CalMath::Calendar::current();
    if (!co_await cal.access()) {
        toast(QStringLiteral("Tidewick can't reach your calendar. Check that its folder can be written: ") + cal.folder());
        co_return false;
    }
    // An edited event keeps what the draft doesn't set, its identifier among it; a new one starts
    // blank.
    CalEvent event = draft.event.value_or(CalEvent{});
    const QList<CalCalendar> calendars = cal.calendars();
    const auto known = [&](const QString &id) {
        return std::any_of(calendars.cbegin(), calendars.cend(), [&](const CalCalendar &c) { return c.id == id; });
    };
    // The draft's choice counts only if that calendar is in the list. Otherwise an edited event
    // stays where it is and a new one goes to the default calendar.
    if (!draft.calendarID.isEmpty() && known(draft.calendarID))
        event.calendar = draft.calendarID;
    else if (event.calendar.isEmpty())
        event.calendar = cal.defaultCalendarID();
    if (event.calendar.isEmpty()) {
        toast(Cal::CalError(Cal::CalError::noCalendar).description());
        co_return false;
    }
    event.title = draft.title.trimmed();
    if (event.title.isEmpty())
        event.title = QStringLiteral("New event");
    event.allDay = draft.allDay;
    if (draft.allDay) {
        event.start = calendar.startOfDay(draft.start);
        // The end of an all-day event is its last day, so a single day has its end equal to its
        // start; invite adds the extra day for the mail.
        event.end = std::max(calendar.startOfDay(draft.end), event.start);
    } else {
        event.start = draft.start;
        // A timed event lasts at least 300 seconds: 10:00 to 10:00 becomes 10:00 to 10:05.
        event.end = std::max(draft.end, draft.start.addSecs(300));
    }
    event.location = draft.location;
    event.notes = draft.notes;
    if (!draft.url.isEmpty())
        event.url = draft.url;
    // A negative alert means none; 0 is a real alarm.
    event.alarm = draft.alert >= 0 ? std::optional<qint64>(draft.alert) : std::nullopt;
    try {
        // The event is written before any mail goes out, so nobody is invited to something that
        // couldn't be saved.
        cal.saveEvent(event);
    } catch (const Failure &failure) {
        toast(QStringLiteral("Couldn't save it: ") + failure.description());
        co_return false;
    }
    QString title = QStringLiteral("Calendar");
    for (const CalCalendar &c : cal.calendars())
        if (c.id == event.calendar)
            title = c.title;
    const QString done = draft.event ? QStringLiteral("Saved") : QStringLiteral("Added to ") + title;

    const QList<Address::Pair> invited = people(draft.invitees);
    QSet<QString> newAddresses;
    // Both sides of the later comparison are in lower case, so retyping an address with other
    // capitals doesn't cancel that person.
    for (const Address::Pair &pair : invited)
        newAddresses.insert(pair.email.toLower());
    const std::optional<MeetingRecord> rec = record(event);
    const QString id = event.identifier;
    // Plain events end here. With a record but no invitees it goes on, because the people on the
    // record still have to be told.
    if (id.isEmpty() || (invited.isEmpty() && !rec)) {
        toast(done);
        co_return true;
    }
    QList<Address::Pair> removed;
    // With Ann and Bob on the record and only Ann in the draft, Bob lands in `removed` and gets
    // the cancellation.
    if (rec)
        for (const QString &entry : rec->attendees)
            if (const Address::Pair pair = attendee(entry); !newAddresses.contains(pair.email.toLower()))
                removed.append(pair);
    MeetingRecord next;
    // The uid has to stay the same for the life of the meeting, since calendars use it to match an
    // update or a cancellation to the invitation.
    next.uid = rec ? rec->uid : !event.identifier.isEmpty() ? event.identifier
                                                           : QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("@tidewick");
    next.organizer = draft.from;
    for (const Address::Pair &pair : invited)
        next.attendees.append(written(pair));
    // 0 for the first round, then 1, 2 and so on, even when no detail changed. Calendars take the
    // higher number as the newer version.
    next.sequence = rec ? rec->sequence + 1 : 0;
    const Invite request = invite(event.title, event.start, event.end, event.allDay, draft.location, draft.notes, next,
                                  draft.from, invited, calendar);
    // When some people are invited and others taken off, only the invitations are mentioned.
    const QString sentSuffix = !invited.isEmpty() ? QStringLiteral(" · invitations sent to %1").arg(invited.size())
                               : !removed.isEmpty() ? QStringLiteral(" · cancellation sent")
                                                    : QString();
    // Demo mode keeps the record and shows the same message, but sends no mail.
    if (box.demo()) {
        store(id, invited.isEmpty() ? std::nullopt : std::optional<MeetingRecord>(next));
        toast(done + sentSuffix);
        co_return true;
    }
    try {
        // send throws on failure, so a request that fails also holds back the cancellation; the
        // next save tries both again.
        co_await send(request, QStringLiteral("REQUEST"), draft.from, persons(invited));
        // Same uid and sequence as the request; only the people differ.
        Invite cancel = request;
        cancel.attendees = persons(removed);
        co_await send(cancel, QStringLiteral("CANCEL"), draft.from, persons(removed));
    } catch (const Failure &failure) {
        // The people taken off stay on the record, so the next save still cancels them.
        for (const Address::Pair &pair : removed)
            next.attendees.append(written(pair));
        // Stored although the mail failed, so the next save uses a higher sequence than any mail
        // that did get out. The result is still true because the event itself was saved.
        store(id, next);
        toast(QStringLiteral("Saved, but the invitations didn't go out: ") + failure.description());
        co_return true;
    }
    // With nobody left the row is deleted, and the event is a plain one again.
    store(id, invited.isEmpty() ? std::nullopt : std::optional<MeetingRecord>(next));
    toast(done + sentSuffix);
    co_return true;
}

QCoro::Task<> deleteEvent(CalEvent event)
{
    Cal &cal = Cal::shared();
    const std::optional<MeetingRecord> rec = record(event);
    QString suffix;
    // A record without attendees has nobody to tell and demo mode mails nobody, so both go
    // straight to the removal.
    if (rec && !rec->attendees.isEmpty() && !Mailbox::shared().demo()) {
        QList<Address::Pair> attendees;
        for (const QString &entry : rec->attendees)
            attendees.append(attendee(entry));
        MeetingRecord next = *rec;
        next.sequence = rec->sequence + 1;
        // Organizer and sender both come from the record, so the cancellation leaves from the
        // address that sent the invitation.
        const Invite cancel = invite(event.title, event.start, event.end, event.allDay, event.location, event.notes, next,
                                     rec->organizer, attendees);
        try {
            co_await send(cancel, QStringLiteral("CANCEL"), rec->organizer, persons(attendees));
        } catch (const Failure &failure) {
            // The event and its record stay as they were, so the deletion can be tried again.
            // Removing first could leave attendees expecting a meeting that is already gone here.
            toast(QStringLiteral("Not deleted: the cancellation didn't go out (") + failure.description() + QLatin1Char(')'));
            co_return;
        }
        suffix = QStringLiteral(" · %1 told").arg(attendees.size());
    }
    try {
        cal.removeOccurrence(event);
    } catch (const Failure &failure) {
        toast(QStringLiteral("Couldn't delete it: ") + failure.description());
        co_return;
    }
    if (!event.identifier.isEmpty())
        store(event.identifier, std::nullopt);
    CalState &state = CalState::shared();
    // Closes the selection unless it is another event by now, which can happen while the mail is
    // being awaited.
    if (!state.selected() || state.selected()->key() == event.key())
        state.close();
    toast(QStringLiteral("Deleted") + suffix);
}

} // namespace Meetings
