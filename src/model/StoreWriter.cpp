#include "model/StoreWriter.h"

#include "model/Store.h"

#include <QHash>
#include <QPromise>
#include <QThread>

#include <algorithm>
#include <optional>

struct StoreWriter::Job {
    QList<Mail> rows;
    bool snippetsFollow = false;
    QString account; // of the snippets
    QList<std::pair<QString, QString>> snippets;
    std::optional<std::pair<QString, QString>> history; // (position, key)
    QPromise<void> done;
};

StoreWriter::StoreWriter(QString path) : m_path(std::move(path))
{
    m_thread.reset(QThread::create([this] { work(); }));
    m_thread->setObjectName(QStringLiteral("store writer"));
    m_thread->start();
}

StoreWriter::~StoreWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread->wait();
}

QFuture<void> StoreWriter::upsert(const QList<Mail> &mails, bool snippetsFollow)
{
    Job job;
    job.rows = mails;
    job.snippetsFollow = snippetsFollow;
    return queue(std::move(job));
}

QFuture<void> StoreWriter::setSnippets(const QString &account, const QList<std::pair<QString, QString>> &snippets)
{
    Job job;
    job.account = account;
    job.snippets = snippets;
    return queue(std::move(job));
}

QFuture<void> StoreWriter::setHistory(const QString &position, const QString &key)
{
    Job job;
    job.history = std::pair{position, key};
    return queue(std::move(job));
}

QFuture<void> StoreWriter::queue(Job job)
{
    job.done.start();
    QFuture<void> future = job.done.future();
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    return future;
}

// What a batch of jobs leaves stored, as one Store::write: the same as writing each job
// in turn. A row's write sets its snippet, so a snippet queued after a row of the batch
// goes into that row (its index entry is made once, with the snippet, rather than made
// without it and made again), and a snippet queued before a row of the batch is dropped.
// The snippets left are of rows stored before. Positions follow everything else.
Store::Writes StoreWriter::gathered(const std::deque<Job> &batch)
{
    using Key = std::pair<QString, QString>; // (account, id)
    struct Snippet {
        QString account, id, text;
        bool dropped = false;
    };
    Store::Writes writes;
    // Only snippets look rows up: a batch without any is taken as queued, and its first
    // rows are shared, not copied (a first sync's batches are thousands of rows).
    if (std::none_of(batch.cbegin(), batch.cend(), [](const Job &job) { return !job.snippets.isEmpty(); })) {
        for (const Job &job : batch) {
            if (writes.rows.isEmpty())
                writes.rows = job.rows;
            else
                writes.rows.append(job.rows);
            writes.snippetsFollow.append(QList<bool>(job.rows.size(), job.snippetsFollow));
            if (job.history)
                writes.positions.append(*job.history);
        }
        return writes;
    }
    QHash<Key, qsizetype> rowAt; // the last row of a key
    QList<Snippet> snippets;
    QHash<Key, qsizetype> snippetAt;
    for (const Job &job : batch) {
        for (const Mail &mail : job.rows) {
            const Key key{mail.account, mail.gid};
            if (const auto at = snippetAt.constFind(key); at != snippetAt.cend())
                snippets[*at].dropped = true;
            snippetAt.remove(key);
            rowAt.insert(key, writes.rows.size());
            writes.rows.append(mail);
            writes.snippetsFollow.append(job.snippetsFollow);
        }
        for (const auto &[id, text] : job.snippets) {
            const Key key{job.account, id};
            if (const auto at = rowAt.constFind(key); at != rowAt.cend()) {
                writes.rows[*at].snippet = text;
                writes.snippetsFollow[*at] = false; // it came: the row is indexed with it
            } else if (const auto at = snippetAt.constFind(key); at != snippetAt.cend()) {
                snippets[*at].text = text;
            } else {
                snippetAt.insert(key, snippets.size());
                snippets.append({job.account, id, text});
            }
        }
        if (job.history)
            writes.positions.append(*job.history);
    }
    for (const Snippet &snippet : std::as_const(snippets)) {
        if (snippet.dropped)
            continue;
        if (writes.snippets.isEmpty() || writes.snippets.back().first != snippet.account)
            writes.snippets.append({snippet.account, {}});
        writes.snippets.back().second.append({snippet.id, snippet.text});
    }
    return writes;
}

void StoreWriter::work()
{
    // The connection belongs to this thread: opened, used and closed here.
    std::optional<Store> store;
    std::exception_ptr broken;
    try {
        store.emplace(m_path);
    } catch (...) {
        broken = std::current_exception();
    }
    for (;;) {
        std::deque<Job> batch;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                break;
            batch.swap(m_jobs);
        }
        std::exception_ptr failure = broken;
        if (!failure) {
            try {
                store->write(gathered(batch));
            } catch (...) {
                failure = std::current_exception();
            }
        }
        for (Job &job : batch) {
            if (failure)
                job.done.setException(failure);
            job.done.finish();
        }
    }
}
