#pragma once

#include "model/Account.h"

#include <QList>
#include <QString>

// The account list as stored under "accounts" in the standard settings domain: a JSON
// array of account objects, kept as data.
namespace Accounts {

inline const QString key = QStringLiteral("accounts");

// The stored accounts that decode, in stored order; empty when nothing readable is stored.
// An entry this build cannot read is skipped here and kept on disk by save().
QList<Account> load();

// Whether the stored list read completely: nothing stored, or every entry decodes.
bool complete();

// Replaces the stored list with `accounts`. Stored entries that do not decode as an
// account are written back after them unchanged, so one damaged entry never costs the
// other accounts, nor itself, on the next save.
void save(const QList<Account> &accounts);

// Whether a key of the form "<account>/<rest>" (optionally tagged "<tag>:" or "<tag>|"
// in front) belongs to `address`: its account part must be exactly the address, so
// "bob@x.com/1" is not a key of "ob@x.com".
bool owns(const QString &address, const QString &key);

} // namespace Accounts
