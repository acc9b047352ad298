#pragma once

#include "model/Draft.h"
#include "model/Mail.h"
#include "model/Timed.h"

#include <QDateTime>
#include <QList>

#include <functional>

// The least of timed mail that sending and the mail actions need: the Outbox hand-off,
// dropping a schedule, keeping the edit of a waiting message, follow-up reminders and
// settling fired ones. The timed-mail loop that sends Outbox entries, and the storing of
// the lists, come with timed mail itself.
namespace Timers {

// Stores the timed lists; installed by timed mail (nothing until then).
inline std::function<void()> persistHook;
void persist();

// Removes the scheduled entries of a draft that carries a schedule.
void drop(const Draft &draft);
// The composer closes on a message that waits to be sent: the edit stays with its
// schedule ("Still scheduled for …"). When the schedule is gone meanwhile the draft
// closes like any other.
void keep(const Draft &draft);
// Queues the draft in the Outbox, due now.
void outbox(const Draft &draft);
// Records a follow-up reminder for a sent draft whose remind interval is above zero.
void remember(const Draft &draft, const QDateTime &now);
// Removes the fired reminders of the mail's conversation and returns them.
QList<FollowUp> settle(const Mail &mail);

} // namespace Timers
