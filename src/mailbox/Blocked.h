#pragma once

#include "model/Toast.h"

#include <QString>
#include <QStringList>

#include <functional>

// Blocked senders: entries are addresses ("a@b.c") or domains ("@b.c", which also covers
// every subdomain). Entries are normalised again on every comparison, so one stored in
// another case, in display-name form or as a bare domain still works.
namespace Blocked {

// The list form of typed text: the lower-cased address, "@" + a bare domain, or the
// lower-cased word (which matches nothing).
QString normalize(const QString &text);

// Whether an entry of `list` covers `email` (an address in any form).
bool matches(const QStringList &list, const QString &email);

// Where toggle reads and writes the stored list (the "blocked" preference).
struct Store {
    std::function<QStringList()> read;
    std::function<void(const QStringList &)> write;
};

// Unblocks the address when the list covers it (removing every entry that covers it),
// otherwise appends it. Returns the toast to show; its Undo reverses the change.
Toast toggle(const QString &email, const QString &name, const Store &store);

} // namespace Blocked
