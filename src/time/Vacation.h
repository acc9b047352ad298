#pragma once

#include "model/Draft.h"
#include "model/Mail.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// The local out-of-office responder: while it is on, each person who writes to one of the
// user's addresses gets one automatic reply a week, from the account that received it.
namespace Vacation {

// How replies go out: the sync engine's sending, and the account's plain signature.
class Outgoing {
public:
    virtual ~Outgoing() = default;
    virtual QCoro::Task<> send(Draft draft) = 0;
    virtual QString signature(const QString &from) = 0;
};

// Whether `mail` gets a reply: a person's recent inbox mail to one of `mine`, not list,
// bulk, automated, blocked (address or "@domain") or answered in the last week.
bool shouldReply(const Mail &mail, const QSet<QString> &mine, const QDateTime &since, const QDateTime &until,
                 const QHash<QString, QDateTime> &replied, const QDateTime &now, const QSet<QString> &blocked);

// The reply to `mail`: the configured subject and text with the signature, marked as an
// automatic reply.
Draft reply(const Mail &mail, const QString &subject, const QString &body, const QString &signature);

// Newly arrived inbox mail, after the rules: answers each person once and returns at
// once. Switches itself off at the end date. A failed send is listed in the account's
// errors; the person still counts as answered.
void handle(const QList<Mail> &rows, Outgoing &outgoing);

} // namespace Vacation
