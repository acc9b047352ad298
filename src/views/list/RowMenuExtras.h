#pragma once

#include "model/Mail.h"

#include <QList>
#include <QString>
#include <QStringList>

// One item of a row's context menu: a title and the key of what it does; a divider has
// neither.
struct MenuEntry {
    QString title;
    QString key;

    bool divider() const { return title.isEmpty(); }
    bool operator==(const MenuEntry &) const = default;
};

// The extra items of a row's context menu: for received mail a divider, "Filter Messages
// Like This…" (key "filter") and "Block " or "Unblock " and the sender (key "block");
// nothing for sent mail. `blocked` is the blocked-senders list as it stands.
namespace RowMenuExtras {

QList<MenuEntry> items(const Mail &mail, const QStringList &blocked);

} // namespace RowMenuExtras
