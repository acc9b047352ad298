#pragma once

#include "model/Mail.h"

// The order of a newest-first list of messages, as the store reads them (StoreSql::newest)
// and the window keeps them.
namespace MailOrder {

// An IMAP row's UID (the number before "|" in `gid`), -1 for every other row.
qint64 imapUid(const Mail &mail);

// Whether `a` is listed above `b`: the later date, and between equal dates the higher UID.
// A server dates its mail to the second, so the messages of a quick thread often share
// one; the higher UID of a folder is the later arrival, and the conversation's row (which
// Reply answers) has to be that one. UIDs of different folders are compared all the same,
// which keeps the order total; rows with neither a later date nor a higher UID are equal.
bool newer(const Mail &a, const Mail &b);

} // namespace MailOrder
