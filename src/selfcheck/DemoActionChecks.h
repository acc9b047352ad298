#pragma once

#include <QStringList>

// Stretches of the demo-mailbox block that drive the mail actions on the shared demo
// mailbox. Each acts on the state the one before leaves, so the block calls them in turn.
namespace SelfCheck {

// Archive, star, read state and Trash of single messages, each with its Undo.
void demoActionChecks();
// The Outbox: a queued message goes out once on the next pass of the minute timer.
// Send later: schedule, cancel, Undo, edit and close, discard.
void demoSendLaterChecks();
void demoOutboxChecks();
// A due follow-up lifts its sent conversation to the top of the inbox; archiving settles it.
void demoFollowUpChecks();
// Bulk Trash of the picked rows (`ids`: the inbox in list order, every row picked) and
// its Undo, then bulk star.
void demoBulkChecks(const QStringList &ids);
// Move to, the label views and a drag between labels; then the search filter for hits.
void demoLabelChecks();
// Closing and discarding drafts.
void demoDraftChecks();

} // namespace SelfCheck
