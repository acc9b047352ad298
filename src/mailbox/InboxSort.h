#pragma once

#include "model/ListSettings.h"
#include "model/Mail.h"

#include <QList>

// The inbox order the user chose.
namespace InboxSorts {

// newest keeps the given order (already newest first); unread, starred and important
// move the matching rows first, each part keeping its order.
QList<Mail> apply(InboxSort sort, const QList<Mail> &mails);
// The same order over positions in `mails`: `rows` reordered (the list reads it this way).
QList<qsizetype> order(InboxSort sort, const QList<Mail> &mails, QList<qsizetype> rows);

} // namespace InboxSorts
