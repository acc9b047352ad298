#include "imap/Conversations.h"

#include <QSet>

namespace {

// The message id a row's conversation key names, or "" for a key of another form.
QString keyId(const Mail &mail)
{
    const qsizetype prefix = mail.account.size() + 1;
    if (mail.thread.size() <= prefix || !mail.thread.startsWith(mail.account) || mail.thread.at(prefix - 1) != u':')
        return {};
    return mail.thread.mid(prefix);
}

QString joinedKey(const QString &account, const QString &messageId)
{
    return account + u'\n' + messageId;
}

} // namespace

Conversations::Conversations(Cached cached) : m_cached(std::move(cached)) {}

void Conversations::join(QList<Mail> &rows)
{
    // Rows of this batch by their own id, and the ids their keys name that only the cache
    // may know, per account.
    QHash<QString, qsizetype> batch;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (!rows[i].messageId.isEmpty())
            batch.insert(joinedKey(rows[i].account, rows[i].messageId), i);
    QHash<QString, QSet<QString>> unknown;
    for (const Mail &mail : std::as_const(rows)) {
        const QString key = keyId(mail);
        if (key.isEmpty() || key == mail.messageId)
            continue;
        const QString joined = joinedKey(mail.account, key);
        if (!batch.contains(joined) && !m_joined.contains(joined))
            unknown[mail.account].insert(key);
    }
    QHash<QString, QString> cached;
    for (auto it = unknown.cbegin(); it != unknown.cend(); ++it) {
        const QHash<QString, QString> threads = m_cached(it.key(), QStringList(it->cbegin(), it->cend()));
        for (auto t = threads.cbegin(); t != threads.cend(); ++t)
            cached.insert(joinedKey(it.key(), t.key()), t.value());
    }

    // A row whose parent is in the batch takes the parent's conversation once the parent
    // has its own; a chain is followed at most `deepest` steps, so ids that name each
    // other in a loop end.
    constexpr int deepest = 64;
    std::vector<bool> done(size_t(rows.size()), false);
    const std::function<void(qsizetype, int)> resolve = [&](qsizetype i, int depth) {
        if (done[size_t(i)])
            return;
        done[size_t(i)] = true;
        Mail &mail = rows[i];
        const QString key = keyId(mail);
        if (key.isEmpty() || key == mail.messageId)
            return;
        const QString joined = joinedKey(mail.account, key);
        if (const auto parent = batch.constFind(joined); parent != batch.cend() && *parent != i) {
            if (depth < deepest)
                resolve(*parent, depth + 1);
            mail.thread = rows[*parent].thread;
        } else if (const auto earlier = m_joined.constFind(joined); earlier != m_joined.cend()) {
            mail.thread = *earlier;
        } else if (const auto stored = cached.constFind(joined); stored != cached.cend()) {
            mail.thread = *stored;
        }
    };
    for (qsizetype i = 0; i < rows.size(); ++i)
        resolve(i, 0);
    for (const Mail &mail : std::as_const(rows))
        if (!mail.messageId.isEmpty())
            m_joined.insert(joinedKey(mail.account, mail.messageId), mail.thread);
}
