/*
 * Calls loadOlder() on the shared Sync directly from a list view.
 */
#include "sync/Sync.h"

void more()
{
    Sync::shared().loadOlder();
}
