/*
 * Lists the addresses a message can be sent from and turns a picked address back into its account
 * and alias.
 */
#include "views/compose/FromMenu.h"

#include "mailbox/Identity.h"
#include "mailbox/Mailbox.h"

#include <QSet>

#include <algorithm>

namespace FromMenu {

QList<Choice> choices(const Mailbox &box, bool aliases)
{
    QSet<QString> listed;
    // All account addresses are entered before any alias is examined, so an alias equal to a later
    // account's address is left to that account.
    for (const Account &account : box.accounts())
        listed.insert(account.email);
    QList<Choice> list;
    for (const Account &account : box.accounts()) {
        list.append({account.email, account});
        if (!aliases)
            continue;
        for (const SendAs &alias : box.aliases().value(account.email)) {
            const QString &address = alias.sendAsEmail;
            if (listed.contains(address) || std::any_of(address.begin(), address.end(), &Identity::isLineBreak))
                continue;
            listed.insert(address);
            list.append({address, account});
        }
    }
    return list;
}

Picked pick(const QList<Choice> &choices, const QString &address)
{
    for (const Choice &choice : choices)
        if (choice.address == address)
            return {choice.account.email, address == choice.account.email ? std::nullopt : std::optional(address)};
    // An address found in no choice is still kept as From, without an alias.
    return {address, std::nullopt};
}

} // namespace FromMenu
