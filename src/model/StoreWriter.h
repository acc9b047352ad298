#pragma once

#include "model/Mail.h"
#include "model/Store.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

// Writes to the cache on a thread of its own, for a sync pass that hands its rows over
// and goes on reading the network. The thread opens a Store of its own on the file
// (write-ahead logging lets the other connections read meanwhile) and takes whatever
// is queued by then together, in one transaction: the rows, then the snippets, then the
// sync positions.
// Writes of one key are made in the order queued. A write's future ends once its
// transaction is committed, or holds the StoreError that rolled it back (and every other
// write taken with it). Other writers of the file wait (the busy timeout) while a
// transaction of this one is open.
class StoreWriter {
public:
    explicit StoreWriter(QString path);
    // Writes what was handed over first.
    ~StoreWriter();
    StoreWriter(const StoreWriter &) = delete;
    StoreWriter &operator=(const StoreWriter &) = delete;

    const QString &path() const { return m_path; }

    // As Store::upsert, Store::setSnippets and Store::setHistory. A position is written
    // after the rows and snippets taken with it, and only when they were committed.
    // With `snippetsFollow`, the rows' snippets are fetched after them and handed over by
    // setSnippets (an empty one too): a row's index entry is then written once, with it.
    QFuture<void> upsert(const QList<Mail> &mails, bool snippetsFollow = false);
    QFuture<void> setSnippets(const QString &account, const QList<std::pair<QString, QString>> &snippets);
    QFuture<void> setHistory(const QString &position, const QString &key);

private:
    struct Job;
    QFuture<void> queue(Job job);
    static Store::Writes gathered(const std::deque<Job> &batch);
    void work();

    QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::unique_ptr<QThread> m_thread; // last: it starts once the rest is made
};
