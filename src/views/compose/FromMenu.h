#pragma once

#include "model/Account.h"

#include <QList>
#include <QString>

class Mailbox;

// The "Send from" menu's choices: each account's address, then (when aliases are
// offered) its send-as aliases that no account or earlier account lists. Addresses are
// compared exactly. An alias holding a line break is never offered: it would reach the
// From header.
namespace FromMenu {

struct Choice {
    QString address;
    Account account;
};

QList<Choice> choices(const Mailbox &box, bool aliases);

// What picking `address` writes: the owning account's address as From, and the alias
// (none when the address is the account's own).
struct Picked {
    QString from;
    std::optional<QString> alias;
};
Picked pick(const QList<Choice> &choices, const QString &address);

} // namespace FromMenu
