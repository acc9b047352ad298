/*
 * Constructs the engine on the first shared() call and returns that same object afterwards.
 */
#include "imap/IMAPSync.h"

IMAPSync &IMAPSync::shared() { static IMAPSync engine; return engine; }
