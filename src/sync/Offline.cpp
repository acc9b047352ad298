#include "sync/Offline.h"

#include "model/Store.h"
#include "platform/Failure.h"
#include "sync/Sync.h"

namespace Offline {

void prune(Sync &sync, qint64 cacheDays, const QDateTime &now)
{
    if (cacheDays < 1)
        return;
    try {
        sync.store().pruneBodies(now.addSecs(-cacheDays * 86400));
    } catch (const Failure &failure) {
        // Upkeep only: the bodies stay until the next try, nothing is lost.
        qWarning("could not prune stored bodies: %s", failure.what());
    }
    sync.forgetBodies();
}

} // namespace Offline
