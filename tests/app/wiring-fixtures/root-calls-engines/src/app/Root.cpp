/*
 * Starts the shared Sync and takes a reference to the shared IMAPSync.
 */
#include "imap/IMAPSync.h"
#include "sync/Sync.h"

void wire()
{
    Sync::shared().start();
    IMAPSync &engine = IMAPSync::shared();
}
