#include "imap/PendingWrites.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

#include <time.h>

namespace {

// Frees rows on a worker thread: freeing a batch's texts and label sets, mostly made by
// other threads, took the window's thread longer than a frame.
void freeElsewhere(QList<Mail> &&rows)
{
    if (!rows.isEmpty())
        QThreadPool::globalInstance()->start([rows = std::move(rows)] {});
}

// This thread's CPU time: what a step costs, however busy the machine is.
std::chrono::microseconds threadTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(now.tv_nsec));
}

} // namespace

PendingWrites::PendingWrites(qsizetype slice, QObject *parent)
    : QObject(parent), m_slice(slice), m_next(slice), m_largest(slice)
{
    Q_ASSERT(slice > 0);
}

void PendingWrites::setStepBudget(std::chrono::microseconds cpu, qsizetype largest)
{
    m_budget = cpu;
    m_largest = std::max(m_slice, largest);
}

void PendingWrites::add(Entry entry)
{
    if (!entry.write.isValid())
        entry.write = QtFuture::makeReadyFuture();
    Held held;
    static_cast<Entry &>(held) = std::move(entry);
    // A watcher of ours: nothing is told once this object is gone.
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        watcher->deleteLater();
        tell();
    });
    watcher->setFuture(held.write);
    m_entries.push_back(std::move(held));
}

void PendingWrites::tell()
{
    if (!m_entries.empty() && m_entries.front().write.isFinished()) {
        Held &done = m_entries.front();
        if (!done.checked) {
            done.checked = true;
            try {
                if (done.rowsWrite.isValid())
                    QFuture<void>(done.rowsWrite).waitForFinished();
                QFuture<void>(done.write).waitForFinished();
            } catch (...) {
                if (!m_failure)
                    m_failure = std::current_exception();
            }
            if (!m_failure && done.batch >= 0)
                emit batchCommitted(done.batch);
        }
        if (m_failure) { // the fetch fails; the window reads the cache again
            freeElsewhere(std::move(done.rows));
            m_entries.pop_front();
        } else if (done.rows.size() - done.told > m_next) {
            const qsizetype slice = m_next;
            const std::chrono::microseconds before = threadTime();
            emit rowsCommitted(done.rows.mid(done.told, slice));
            done.told += slice;
            if (m_budget.count() > 0)
                resize(slice, threadTime() - before);
        } else {
            Held last = std::move(done);
            m_entries.pop_front();
            if (last.told < last.rows.size()) {
                const qsizetype slice = last.rows.size() - last.told;
                const std::chrono::microseconds before = threadTime();
                emit rowsCommitted(last.told == 0 ? last.rows : last.rows.mid(last.told));
                // A short rest tells little of the cost per row: only a full slice counts.
                if (m_budget.count() > 0 && slice == m_next)
                    resize(slice, threadTime() - before);
            }
            if (!last.snippets.isEmpty())
                emit snippetsCommitted(last.snippets);
            if (last.shown >= 0)
                emit shown(last.shown);
            freeElsewhere(std::move(last.rows));
        }
    }
    if (!m_entries.empty() && m_entries.front().write.isFinished())
        QTimer::singleShot(0, this, [this] { tell(); });
}

void PendingWrites::resize(qsizetype told, std::chrono::microseconds cost)
{
    // As many rows as fit the budget at this step's cost per row, at most twice the last
    // slice: part of a step's cost is the list's length, not its rows, so the estimate
    // is checked by a step before the slice grows again.
    const qsizetype most = std::min(m_largest, 2 * m_next);
    const double fits = cost.count() > 0 ? double(told) * double(m_budget.count()) / double(cost.count()) : double(most);
    m_next = std::clamp(qsizetype(std::min(fits, double(most))), m_slice, most);
}

QCoro::Task<> PendingWrites::drained(qsizetype unwritten, qsizetype untold)
{
    // The first unwritten entry is awaited, not the last: a later one may be done already
    // (one that wrote nothing is).
    const QPointer<QObject> alive(this);
    const auto unfinished = [](const Held &entry) { return !entry.write.isFinished(); };
    for (;;) {
        const auto first = std::find_if(m_entries.cbegin(), m_entries.cend(), unfinished);
        const qsizetype waiting = std::count_if(first, m_entries.cend(), unfinished);
        if (waiting <= unwritten && qsizetype(m_entries.size()) <= untold)
            co_return;
        // Telling waits for the front's write too.
        if (first != m_entries.cend() && (waiting > unwritten || first == m_entries.cbegin())) {
            const QFuture<void> next = first->write;
            try {
                co_await next;
            } catch (...) {
                // Read when the entry is told.
            }
        } else {
            // Committed but untold: telling goes one step per turn of the event loop.
            tell();
            // Named: gcc 12 destroys temporaries passed to a coroutine twice.
            const std::chrono::milliseconds turn(0);
            co_await QCoro::sleepFor(turn);
        }
        if (!alive)
            co_await std::suspend_always{};
    }
}
