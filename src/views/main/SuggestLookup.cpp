/*
 * Answers the suggestions' cache queries off the main thread. look() numbers the request,
 * interrupts the query still running and queues run() on a one-thread pool, whose result goes back
 * to the main thread; run() skips a request that is no longer the newest.
 */
#include "views/main/SuggestLookup.h"

#include "model/StoreError.h"

#include <QCoreApplication>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

SuggestLookup::SuggestLookup(QString path) : m_path(std::move(path))
{
    m_pool.setMaxThreadCount(1);
}

SuggestLookup::~SuggestLookup()
{
    // No waiting request carries this number, so queued runs return without a query.
    m_latest = std::numeric_limits<quint64>::max();
    {
        std::lock_guard lock(m_mutex);
        if (m_lookup)
            m_lookup->interrupt();
    }
    m_pool.waitForDone();
}

void SuggestLookup::look(const QString &match, bool attachments, std::function<void(Suggest::Found)> done)
{
    const quint64 generation = ++m_latest;
    {
        // The running look-up answers a text nobody waits for any more.
        std::lock_guard lock(m_mutex);
        if (m_lookup)
            m_lookup->interrupt();
    }
    QtConcurrent::run(&m_pool, [this, match, attachments, generation] { return run(match, attachments, generation); })
        .then(QCoreApplication::instance(), [done = std::move(done)](Suggest::Found found) { done(std::move(found)); });
}

Suggest::Found SuggestLookup::run(const QString &match, bool attachments, quint64 generation)
{
    Suggest::Found found;
    // A request overtaken while it waited in the queue costs no query; its `done` still gets an
    // empty Found.
    if (generation != m_latest)
        return found;
    try {
        Store::Lookup *lookup = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (!m_lookup)
                m_lookup = std::make_unique<Store::Lookup>(m_path);
            // The pointer is taken out so that the search runs unlocked: look() needs the mutex to
            // interrupt it.
            lookup = m_lookup.get();
        }
        for (const Store::Hit &hit : lookup->search(match, Suggest::hitLimit))
            found.keys.insert(hit.account + u'/' + hit.id);
        if (attachments)
            found.attachments = lookup->withAttachments();
    } catch (const StoreError &) {
        // A cache that can't be read now gives suggestions from the rows in memory.
        return {};
    }
    return found;
}
