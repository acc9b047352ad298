#pragma once

#include <QDateTime>

// The self-check's checks of the mail cache, each block on scratch files of its own.
namespace SelfCheck {

// Step 10: rows, the Cc column, reply suggestions, deletion and the sync position, on
// the run's scratch cache (opened here). `reference` is the run's reference time.
void cacheRowChecks(const QDateTime &reference);
// Step 10, later: a second store on the same scratch cache keeps bodies with their
// attachments, invitations and unsubscribe headers.
void cacheBodyChecks();
// Step 12, inside the AI checks: the full-text index over several stores on one file.
void indexChecks(const QDateTime &now);
// Step 17, after the preference checks: per-account sizes, pruning and clearing; from
// "cache: messages, opened ones and bytes per account" to
// "cache: clearing one account keeps its list and the other account".
void cacheSizeChecks(const QDateTime &reference);

} // namespace SelfCheck
