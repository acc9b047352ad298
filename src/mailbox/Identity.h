#pragma once

#include "model/SendAs.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The sender identity of an outgoing message: the From value of an account or one of its
// send-as aliases, and the Reply-To address the user set. Pure: the callers pass the
// mailbox's aliases and the preferences' maps. No value returned here holds a line break.
namespace Identity {

// "Name <email>", the name quoted or encoded as RFC 5322/2047 want; the bare address when
// the name is blank.
QString header(const QString &name, const QString &email);

// The From value: a known alias (matched exactly) with its display name, else the account
// with the user's name for it (`sendAsName`, by account address).
QString from(const QString &account, const std::optional<QString> &alias,
             const QMap<QString, QList<SendAs>> &aliases, const QMap<QString, QString> &sendAsName);

// The account's Reply-To setting (`replyToAddress`, by account address) trimmed, when it
// holds an "@" and no line break; else nothing.
std::optional<QString> replyTo(const QString &account, const QMap<QString, QString> &replyToAddress);

// True for LF, VT, FF, CR, NEL, U+2028 and U+2029.
bool isLineBreak(QChar c);

} // namespace Identity
