/*
 * Calls add() on the shared IMAPSync directly from a settings view.
 */
#include "imap/IMAPSync.h"

void add()
{
    IMAPSync::shared().add();
}
