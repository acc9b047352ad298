#pragma once

#include "model/Mail.h"

#include <QList>
#include <QMap>

// Messages gathered into the sets a change goes out in.
namespace MailGroups {

// The messages by account, each account's in the order given.
inline QMap<QString, QList<Mail>> byAccount(const QList<Mail> &mails)
{
    QMap<QString, QList<Mail>> groups;
    for (const Mail &mail : mails)
        groups[mail.account].append(mail);
    return groups;
}

} // namespace MailGroups
