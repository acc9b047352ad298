#pragma once

#include "model/Account.h"
#include "model/Draft.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// mailto links: percent escapes decoded, "+" kept as a plus sign, CR LF in the body read as
// one line break. A line break or other control character in an address or the subject
// becomes a space, so a link can never add a header of its own to the message written later.
namespace Mailto {
struct Fields {
    QStringList to; // the link's addresses, then those of every "to" key, in order
    QStringList cc;
    QStringList bcc;
    QString subject;
    QString body;
    bool operator==(const Fields &) const = default;
};

// None when the text is not a mailto link.
std::optional<Fields> parse(const QString &link);

// The sender of a draft opened from a link: the account the list is limited to, else the
// default From when it is (case counting) one of the accounts, else the first account;
// "" without any account.
QString sender(const std::optional<QString> &accountFilter, const QString &defaultFrom, const QList<Account> &accounts);

// The new message a link opens, before the signature: a fresh id and a new-message slot,
// the sender, each recipient list joined with ", " and the subject. The link's body goes
// to the composer's signer with it.
Draft draft(const Fields &fields, const QString &from);
} // namespace Mailto
