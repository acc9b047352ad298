#include "imap/RowFetch.h"

#include "imap/Conversations.h"
#include "imap/FetchedRows.h"
#include "imap/IMAPFetch.h"
#include "imap/PendingWrites.h"
#include "model/Store.h"
#include "model/StoreWriter.h"
#include "platform/Async.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <deque>
#include <exception>
#include <utility>

namespace {

// The first part of each message is enough for its snippet: the start of its text.
const QString snippetItems = QStringLiteral(" (UID BODY.PEEK[]<0.16384>)");

// Replies being turned into rows or snippets on worker threads at once.
constexpr qsizetype inFlight = 4;
// Commands sent ahead of the reply being read.
constexpr qsizetype ahead = 4;
// Writes handed to the cache's writer thread and not yet committed, beyond which no
// more replies are read: the writer is slower than the network, and what it has not
// written stays in memory. A few keep it busy (it takes all that is queued at once).
constexpr qsizetype queuedWrites = 4;
// Writes committed but not yet told to the window, beyond which no more replies are
// read either. Looser: the window tells a write in steps, and reading in step with
// it left the writer and the workers idle in turn.
constexpr qsizetype untoldWrites = 8;
// Rows told to the window at a time: while its list fills, each row told is merged into
// it on the window's thread, and a whole batch of rows at once took longer than a frame.
// Slices grow while a step takes less of that thread's time than the budget: each step
// also costs as much as the list is long, and 250 at a time left a long first sync
// waiting on the window.
constexpr qsizetype toldRows = 250;
constexpr qsizetype mostToldRows = 2000;
constexpr std::chrono::microseconds tellingBudget{6000};

// fetchedOf, for a reply of many lines parsed in parts side by side. A server may answer
// pipelined commands together: one reply then holds several batches, and one worker
// parsed them all while the others waited for it.
IMAPFetch::Fetched fetchedInParts(const IMAPReply &reply, const QString &address, const QString &folder,
                                  const QString &label, quint32 from)
{
    constexpr size_t partLines = 250;
    if (reply.size() < 2 * partLines)
        return IMAPFetch::fetchedOf(reply, address, folder, label, from);
    std::vector<std::pair<size_t, size_t>> parts;
    for (size_t at = 0; at < reply.size(); at += partLines)
        parts.emplace_back(at, std::min(reply.size(), at + partLines));
    const auto parse = [&](const std::pair<size_t, size_t> &part) {
        const IMAPReply lines(reply.begin() + qsizetype(part.first), reply.begin() + qsizetype(part.second));
        return IMAPFetch::fetchedOf(lines, address, folder, label, from);
    };
    // The parts come back in order; this thread parses some of them too.
    QList<IMAPFetch::Fetched> parsed = QtConcurrent::blockingMapped<QList<IMAPFetch::Fetched>>(parts, parse);
    IMAPFetch::Fetched all = std::move(parsed.front());
    for (qsizetype i = 1; i < parsed.size(); ++i) {
        all.rows.append(std::move(parsed[i].rows));
        all.uids.append(std::move(parsed[i].uids));
        all.snippets.append(std::move(parsed[i].snippets));
    }
    return all;
}

// Sends the commands pipelined, a few ahead of the reply being read, so the server
// always has the next one to work on but does not run them all side by side (which
// would hold the first replies back). Each reply goes to `work` on a worker thread,
// then its result to `use` on this thread, in order, as soon as it is ready: while the
// next reply is on its way too (a result held until then kept the cache's writer
// waiting). `ready()` is awaited before each reply is collected: the caller holds the
// reading back there while what the replies became is not yet dealt with.
template <typename Result, typename Work, typename Use, typename Ready>
QCoro::Task<> overlapped(IMAPConnection &connection, QStringList commands, Work work, Use use, Ready ready)
{
    QList<QByteArray> tags;
    std::deque<QFuture<Result>> working;
    const QPointer<QObject> alive(&connection);
    std::exception_ptr failed; // the first worker that threw; nothing is used after it
    qsizetype used = 0;
    QObject watching; // the watchers, and the wake-up below, go with this frame
    Async::Wake *waiting = nullptr; // settle(), suspended until a result is used
    // Uses the finished results at the front, in order, and wakes settle(). Not once the
    // connection is gone: see whileAlive.
    const auto useReady = [&] {
        const qsizetype before = used;
        while (alive && !failed && !working.empty() && working.front().isFinished()) {
            QFuture<Result> next = working.front();
            working.pop_front();
            ++used;
            try {
                // Taken, not copied: see whileAlive. (Taking it resets the future: nothing
                // may wait on it after this.)
                use(next.takeResult());
            } catch (...) {
                failed = std::current_exception();
            }
        }
        // Queued: settle() goes on after the watcher's own signal has returned.
        if (used != before || failed)
            if (Async::Wake *wake = std::exchange(waiting, nullptr))
                QMetaObject::invokeMethod(&watching, [wake] { wake->fire(false); }, Qt::QueuedConnection);
    };
    // Returns once the front's result is used; stays suspended once the connection is gone.
    const auto settle = [&]() -> QCoro::Task<> {
        const qsizetype before = used;
        while (used == before) {
            if (failed)
                std::rethrow_exception(failed);
            if (alive && working.front().isFinished()) {
                useReady();
            } else {
                Async::Wake wake;
                waiting = &wake;
                co_await Async::WakeAwaiter{&wake};
            }
        }
        if (failed)
            std::rethrow_exception(failed);
    };
    for (qsizetype collected = 0; collected < commands.size(); ++collected) {
        co_await ready();
        if (failed)
            std::rethrow_exception(failed);
        // The first command goes alone: run beside the others, its reply would wait for theirs.
        if (collected == 0)
            tags << connection.send(commands[0]);
        IMAPReply reply = co_await connection.reply(tags[collected]);
        while (tags.size() < commands.size() && tags.size() - collected <= ahead)
            tags << connection.send(commands[tags.size()]);
        // Moved to the worker: a copy of the reply, made and freed here, held this thread.
        auto job = [work, reply = std::move(reply)] { return work(reply); };
        working.push_back(QtConcurrent::run(std::move(job)));
        auto *watcher = new QFutureWatcher<void>(&watching);
        QObject::connect(watcher, &QFutureWatcherBase::finished, &watching, useReady);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
        watcher->setFuture(QFuture<void>(working.back()));
        // The first reply is used before the next is read: it is what the window waits for.
        while (!working.empty() && (qsizetype(working.size()) > inFlight || collected == 0))
            co_await settle();
    }
    while (!working.empty())
        co_await settle();
    if (failed)
        std::rethrow_exception(failed);
}

} // namespace

QCoro::Task<QList<Mail>> IMAPSync::fetchRows(RowFetch fetch)
{
    QStringList commands;
    for (const QString &set : std::as_const(fetch.rowSets))
        commands << QStringLiteral("UID FETCH ") + set + IMAPFetch::rowItems;
    for (const QString &set : std::as_const(fetch.snippetSets))
        commands << QStringLiteral("UID FETCH ") + set + snippetItems;
    // Replies no one collects (a failed store, a failed reply) leave the stream unusable.
    struct Owed {
        IMAPConnection &connection;
        ~Owed()
        {
            if (connection.owed() > 0)
                connection.close();
        }
    } owed{fetch.connection};

    FetchedRows sorter(fetch.folder, fetch.known, fetch.keepRows);
    // A first sync's rows (its batches are tracked) get their index entries with their
    // snippets, written once: one interrupted fetches the missing snippets as it resumes.
    const bool snippetsFollow = bool(fetch.batchStored);
    const QString address = fetch.account.email;
    const qsizetype rowReplies = fetch.rowSets.size();
    qsizetype replies = 0, shown = 0;
    // The writes go to the store's writer thread while this one reads the next reply; each
    // is told once it is committed, in the order made. Owned by the engine, so nothing is
    // told once the engine is gone.
    const QPointer<PendingWrites> pending = new PendingWrites(toldRows, this);
    pending->setStepBudget(tellingBudget, mostToldRows);
    connect(pending, &PendingWrites::rowsCommitted, this, [this, address](const QList<Mail> &rows) {
        emit rowsStored(address, rows);
    });
    connect(pending, &PendingWrites::snippetsCommitted, this,
            [this, address](const QList<std::pair<QString, QString>> &snippets) { emit snippetsStored(address, snippets); });
    connect(pending, &PendingWrites::shown, this, [this, address](int rows) { emit stored(address, rows); });
    if (fetch.batchStored)
        connect(pending, &PendingWrites::batchCommitted, this, fetch.batchStored);
    // Named, not temporaries: gcc 12 destroys temporaries passed to a coroutine twice.
    const auto work = [address, folder = fetch.folder, label = fetch.label, from = fetch.from](const IMAPReply &reply) {
        return fetchedInParts(reply, address, folder, label, from);
    };
    // Runs on this thread for each reply, so it only sorts: the worker made the rows.
    Conversations conversations([this](const QString &account, const QStringList &ids) { return store->threadsOf(account, ids); });
    const auto use = [&](IMAPFetch::Fetched fetched) {
        conversations.join(fetched.rows);
        FetchedRows::Sorted sorted = sorter.take(std::move(fetched.rows), fetched.uids, fetched.snippets);
        PendingWrites::Entry write;
        if (!sorted.fresh.isEmpty())
            write.write = writer().upsert(sorted.fresh, snippetsFollow);
        if (!sorted.snippets.isEmpty()) {
            write.rowsWrite = write.write;
            write.write = writer().setSnippets(address, sorted.snippets); // ends after the rows' write
        }
        if (replies < rowReplies)
            write.batch = replies;
        // The first screenful and the last rows are worth showing before the snippets.
        ++replies;
        if (replies == 1 || (replies >= rowReplies && sorter.taken() > shown)) {
            shown = sorter.taken();
            write.shown = int(shown);
        }
        write.rows = std::move(sorted.fresh);
        write.snippets = std::move(sorted.snippets);
        pending->add(std::move(write));
    };
    // No reply is read while the writer is queuedWrites behind, or the window untoldWrites.
    const auto ready = [&] { return pending->drained(queuedWrites, untoldWrites); };
    // What was handed to the writer is written and told before this returns or fails:
    // the pass's position follows its rows, and the window shows what is stored.
    std::exception_ptr broken;
    try {
        co_await overlapped<IMAPFetch::Fetched>(fetch.connection, commands, work, use, ready);
    } catch (...) {
        broken = std::current_exception();
    }
    co_await pending->drained(0, 0);
    const std::exception_ptr failure = pending->failure();
    delete pending;
    if (broken)
        std::rethrow_exception(broken);
    if (failure)
        std::rethrow_exception(failure);
    co_return sorter.rows();
}
