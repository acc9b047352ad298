#pragma once

#include "model/Mail.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Joins fetched IMAP rows to the conversations of the messages they answer. A row's
// conversation key ("account:" and the first id of References, else of In-Reply-To, else
// its own Message-ID) names its root only when every program writes References; one that
// threads by In-Reply-To alone names the parent, so A, B (in reply to A) and C (in reply to
// B) would make two conversations. When the key names a message that is cached, or that
// came earlier in the same fetch, the row takes that message's conversation instead.
// Rows already stored keep theirs: a late message that links two conversations does not
// merge them. Lives on one thread, for one fetch.
class Conversations {
public:
    // The conversation of each cached message of an account, by Message-ID (Store::threadsOf).
    using Cached = std::function<QHash<QString, QString>(const QString &account, const QStringList &messageIds)>;

    explicit Conversations(Cached cached);

    // Gives each row whose key names a known message that message's conversation; asks
    // `cached` once for the ids the fetch so far does not know.
    void join(QList<Mail> &rows);

private:
    Cached m_cached;
    // Account, a line feed and a Message-ID: the conversation that row was given.
    QHash<QString, QString> m_joined;
};
