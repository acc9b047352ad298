#pragma once

#include "model/Mail.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

// The "Waiting On" place: conversations in which the user wrote last, over a day and
// under thirty days ago, to a person, asking for something.
namespace Waiting {

// True when the text asks for an answer (quoted earlier mail is not looked at).
bool expectsReply(const QString &text);
// The message ids (Mail::id) of the last messages of the waiting conversations.
QSet<QString> threads(const QList<Mail> &mails, const QDateTime &now);
// `threads` at the current time, less the ids the user took off Waiting On (the
// `notWaiting` preference, which the caller passes in).
QSet<QString> shown(const QList<Mail> &mails, const QSet<QString> &notWaiting);

} // namespace Waiting
