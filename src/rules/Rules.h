#pragma once

#include "model/Mail.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class Sync;

// The user's mail rules applied to mail rows.
namespace Rules {
// A copy of the row with the labels added, then removed (a label in both ends up removed),
// and the category replaced when one is given. Applied to the row as it is at that moment,
// so whatever happened to it meanwhile survives.
Mail patched(const Mail &mail, const QSet<QString> &add, const QSet<QString> &remove,
             const std::optional<QString> &category);

struct Run {
    int changed = 0;     // input rows that some change reached
    QList<Mail> unread;  // rows that reached the rules and still carry UNREAD and INBOX
};

// Blocked senders' inbox mail to the Trash, then the folded effect of the rules (muted
// conversations included) on every other inbox row: server first, then the cache and the
// engine's mailbox. Main thread; never fails: a refused change becomes the account's error.
QCoro::Task<Run> apply(QList<Mail> rows, Sync *sync);

// "Run Now": the rules over every inbox row of the list, read or unread, of all accounts;
// returns the sentence to show ("Changed N messages.").
QCoro::Task<QString> runNow(Sync *sync);
QString changedText(int changed);
} // namespace Rules
