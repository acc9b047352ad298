/*
 * Builds the closing items of a row's menu from the mail's labels and the blocked senders, for
 * MailList::menu to append to its own entries.
 */
#include "views/list/RowMenuExtras.h"

#include "mailbox/Blocked.h"

namespace RowMenuExtras {

QList<MenuEntry> items(const Mail &mail, const QStringList &blocked)
{
    if (mail.labels.contains(QStringLiteral("SENT")))
        return {};
    // Both verbs share the key "block", because menuAction toggles the sender.
    const QString verb = Blocked::matches(blocked, mail.fromEmail) ? QStringLiteral("Unblock ") : QStringLiteral("Block ");
    return {MenuEntry{},
            MenuEntry{QStringLiteral("Filter Messages Like This\u2026"), QStringLiteral("filter")},
            MenuEntry{verb + mail.senderName(), QStringLiteral("block")}};
}

} // namespace RowMenuExtras
