/*
 * Moves the selection from a given mail to a neighbouring row, or clears it and closes the pane
 * when there is none.
 */
#include "mailbox/AutoAdvance.h"

#include "mailbox/Mailbox.h"

namespace AutoAdvances {

void after(Mailbox &mailbox, const Mail &mail, AutoAdvance setting, const std::function<void()> &closePane)
{
    const QString id = mail.id();
    if (mailbox.selected() != id)
        return;
    mailbox.setPicked({});
    const QList<Mail> &rows = mailbox.visible();
    qsizetype at = -1;
    for (qsizetype i = 0; i < rows.size() && at < 0; ++i)
        if (rows[i].id() == id)
            at = i;
    // No row carries this mail's own id, so the row standing for its thread gives the position.
    for (qsizetype i = 0; i < rows.size() && at < 0; ++i)
        if (rows[i].threadKey() == mail.threadKey())
            at = i;
    qsizetype next = -1;
    if (at >= 0 && setting == AutoAdvance::older && at + 1 < rows.size())
        next = at + 1;
    // At row 0 there is nothing newer: next stays -1 and the selection is cleared.
    if (at >= 0 && setting == AutoAdvance::newer && at > 0)
        next = at - 1;
    if (next >= 0) {
        mailbox.setSelected(rows[next].id());
        return;
    }
    mailbox.setSelected(std::nullopt);
    if (closePane)
        closePane();
}

} // namespace AutoAdvances
