#pragma once

#include <QDateTime>

class Sync;

// Upkeep of the stored message bodies.
namespace Offline {

// Keeps the stored bodies within `cacheDays` days of `now` (below 1 keeps everything):
// older messages' bodies leave the cache, their rows stay, and the bodies held in
// memory are dropped so each is read again when next opened.
void prune(Sync &sync, qint64 cacheDays, const QDateTime &now);

} // namespace Offline
