#pragma once

#include "calendar/CalMath.h"
#include "calendar/CalState.h"
#include "model/Address.h"
#include "model/Contacts.h"

#include <QList>
#include <QString>

// The event editor's decisions over a draft: the alert choices and their wording, who is
// invited, whether the times are in order, the save button's title, the start that
// carries the end along, and the invite field's suggestions and taking one. Pure
// functions; the form (EditorForm) applies them to the open draft.
namespace EventEditor {

// Minutes before the start offered by the Alert menu: the fixed list, then the draft's
// own value when it is none of them.
QList<qint64> alerts(qint64 current);
// "No alert", "At the start", "5 minutes before", "2 hours before", "1 day before".
QString alertTitle(qint64 minutes);
// The invitees that are sent to: the same strict one-address rule the meeting's save
// uses, so the button, "Send invites from" and the mail agree.
QList<Address::Pair> invited(const QString &invitees);
// An all-day draft ending on an earlier day, or a timed one not ending after its start.
bool invalid(const EventDraft &draft, const CalMath::Calendar &calendar = CalMath::Calendar::current());
// "Save", "Send invitations" or, for an event with a meeting record, "Save and send update".
QString saveTitle(const EventDraft &draft, bool hasRecord);
// The draft with a new start; the end keeps the duration (a negative one becomes zero).
EventDraft withStart(EventDraft draft, const QDateTime &start);

// The suggestions under the invite field: the local ones, then the server's not among
// them, five at most.
QList<Contact> merge(const QList<Contact> &local, const QList<Contact> &remote);
// The invitee list with the word being typed replaced by the contact. The name comes
// from a mail header: its double quotes are dropped, control characters become spaces,
// and a name holding a comma (or another character that splits or ends an address list)
// is quoted, so one take adds exactly one person.
QString take(const Contact &contact, const QString &invitees);

} // namespace EventEditor
