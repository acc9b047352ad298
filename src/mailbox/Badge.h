#pragma once

#include "model/ListSettings.h"
#include "model/Mail.h"

#include <QList>

// The unread count on the launcher icon, by the badge setting.
namespace Badge {

// How many rows the mode counts: unread inbox rows, or only the important ones; none when off.
qint64 count(const QList<Mail> &rows, DockBadge mode);

// Counts and shows the result on the launcher (0 removes the badge).
void show(const QList<Mail> &rows, DockBadge mode);

} // namespace Badge
