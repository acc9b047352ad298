#include "model/StoreWriter.h"

#include "model/Store.h"

#include <QHash>
#include <QPromise>
#include <QThread>

#include <optional>

struct StoreWriter::Job {
    QList<Mail> rows;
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

QFuture<void> StoreWriter::upsert(const QList<Mail> &mails)
{
    Job job;
    job.rows = mails;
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
        // Every row before any snippet: a snippet is only ever queued after its row, and
        // a row is queued once, so no key's writes change order.
        std::exception_ptr failure = broken;
        if (!failure) {
            try {
                QList<Mail> rows;
                QList<QString> accounts;
                QHash<QString, QList<std::pair<QString, QString>>> snippets;
                for (const Job &job : batch) {
                    rows += job.rows;
                    if (!job.snippets.isEmpty()) {
                        if (!snippets.contains(job.account))
                            accounts << job.account;
                        snippets[job.account] += job.snippets;
                    }
                }
                if (!rows.isEmpty())
                    store->upsert(rows);
                for (const QString &account : std::as_const(accounts))
                    store->setSnippets(account, snippets.value(account));
                for (const Job &job : batch)
                    if (job.history)
                        store->setHistory(job.history->first, job.history->second);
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
