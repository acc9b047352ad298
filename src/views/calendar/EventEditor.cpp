/*
 * Decides what the event form offers and accepts, without holding any state: each function takes
 * the draft or text and returns a value or a changed copy, so the caller must store the result.
 * saveTitle() depends on invited(), which leaves the parsing of addresses to Meetings. merge()
 * builds the suggestion list, and take() turns one suggestion into text that Contacts::accept puts
 * into the invitee field.
 */
#include "views/calendar/EventEditor.h"

#include "calendar/Meetings.h"

#include <algorithm>

namespace EventEditor {

QList<qint64> alerts(qint64 current)
{
    // A negative value means no alert. A draft with 45 gets 45 as a ninth choice, so its own value
    // can still be shown as selected.
    QList<qint64> out{-1, 0, 5, 10, 15, 30, 60, 1440};
    if (!out.contains(current))
        out.append(current);
    return out;
}

QString alertTitle(qint64 m)
{
    if (m < 0)
        return QStringLiteral("No alert");
    if (m == 0)
        return QStringLiteral("At the start");
    // Tested before the hours, or 1440 would read "24 hours before". Only this one value is worded
    // in days: 2880 gives "48 hours before".
    if (m == 1440)
        return QStringLiteral("1 day before");
    // Whole hours alone pass this line: 90 leaves 30 and reads "90 minutes before", while 120 goes
    // on to "2 hours before".
    if (m % 60 != 0)
        return QString::number(m) + (m == 1 ? QStringLiteral(" minute before") : QStringLiteral(" minutes before"));
    const qint64 h = m / 60;
    return QString::number(h) + (m == 60 ? QStringLiteral(" hour before") : QStringLiteral(" hours before"));
}

QList<Address::Pair> invited(const QString &invitees)
{
    return Meetings::people(invitees);
}

bool invalid(const EventDraft &draft, const CalMath::Calendar &calendar)
{
    // Days are compared by their starts, so an all-day event may begin and end on the same day. A
    // timed event of zero length is invalid.
    if (draft.allDay)
        return calendar.startOfDay(draft.end) < calendar.startOfDay(draft.start);
    return draft.end <= draft.start;
}

QString saveTitle(const EventDraft &draft, bool hasRecord)
{
    if (invited(draft.invitees).isEmpty())
        return QStringLiteral("Save");
    if (draft.event && hasRecord)
        return QStringLiteral("Save and send update");
    return QStringLiteral("Send invitations");
}

EventDraft withStart(EventDraft draft, const QDateTime &start)
{
    // Measured before the start is replaced. A draft from 9:00 to 10:30 moved to 14:00 ends at
    // 15:30.
    const qint64 duration = draft.start.secsTo(draft.end);
    draft.start = start;
    draft.end = start.addSecs(std::max<qint64>(duration, 0));
    return draft;
}

QList<Contact> merge(const QList<Contact> &local, const QList<Contact> &remote)
{
    QList<Contact> all = local;
    // Compared with the local list alone and by exact address, so letter case counts, and a local
    // contact wins over the server's.
    for (const Contact &person : remote)
        if (std::none_of(local.cbegin(), local.cend(), [&](const Contact &c) { return c.email == person.email; }))
            all.append(person);
    if (all.size() >= 6)
        all.resize(5);
    return all;
}

QString take(const Contact &contact, const QString &invitees)
{
    QString name;
    for (const QChar c : contact.name) {
        if (c == QLatin1Char('"'))
            continue;
        name.append(c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
                        ? QChar(u' ')
                        : c);
    }
    name = name.trimmed();
    if (name.isEmpty())
        return Contacts::accept(contact.email, invitees);
    // A name holding what splits or ends an address list is quoted, so it stays one name.
    static const QString special = QStringLiteral(",;:<>()@");
    const bool quoted = std::any_of(name.cbegin(), name.cend(), [](QChar c) { return special.contains(c); })
                        || contact.email.contains(QLatin1Char(','));
    const QString text = quoted ? QLatin1Char('"') + name + QStringLiteral("\" <") + contact.email + QLatin1Char('>')
                                : name + QStringLiteral(" <") + contact.email + QLatin1Char('>');
    return Contacts::accept(text, invitees);
}

} // namespace EventEditor
