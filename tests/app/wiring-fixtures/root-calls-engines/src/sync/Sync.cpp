/*
 * Hands out one function-local static Sync, constructed on first use.
 */
#include "sync/Sync.h"

Sync &Sync::shared()
{
    static Sync engine;
    return engine;
}
