#pragma once

#include "imap/IMAPConnection.h"
#include "imap/IMAPToken.h"
#include "model/Mail.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <coroutine>
#include <utility>

// What the account engine's fetches share: the items a row is made of, a FETCH reply made
// into rows, UID sets cut into batches, and the waits on worker threads that end with the
// connection. All pure but newestUids and whileAlive, which await.
namespace IMAPFetch {

// What a list row is made of: flags, arrival date and these header fields (sender,
// recipients, where replies go, subject, the ids ParsedMail::threadID reads, and those
// Mail::isBulk reads).
// A small fetch, so rows come at the speed the server lists headers. PEEK, so listing
// mail never marks it read.
extern const QString rowItems;

// How many UIDs a batch takes: `first`, then `size` at a time, and `later` at a time once
// `laterFrom` are taken (when set).
struct BatchSizes {
    qsizetype first;
    qsizetype size;
    qsizetype later = 0;
    qsizetype laterFrom = 0;

    qsizetype next(qsizetype taken) const { return later > 0 && taken >= laterFrom ? later : size; }
};

// UID sets of `uids` (ascending), newest first, in batches of `sizes`. Runs of
// consecutive UIDs are written as ranges, which name exactly those UIDs.
QStringList batches(const QList<quint32> &uids, const BatchSizes &sizes);

// The lowest UID of each of batches(uids, sizes), in the same order.
QList<quint32> batchFloors(const QList<quint32> &uids, const BatchSizes &sizes);

// What one reply of the pipelined FETCH commands held. A server may answer pipelined
// commands side by side, so any reply can hold lines of either kind: each line is
// sorted by the items it carries.
struct Fetched {
    QList<Mail> rows;                            // without snippets
    QList<quint32> uids;                         // each row's UID, in step with rows
    QList<std::pair<quint32, QString>> snippets; // (UID, snippet)
};

// Pure: runs on a worker thread. "n:*" names the last message even when its UID is
// below n: rows below `from` are left out, as are messages flagged \Deleted.
Fetched fetchedOf(const IMAPReply &reply, const QString &address, const QString &folder, const QString &label,
                  quint32 from);

// Whether FETCH's flags hold \Deleted.
bool isDeleted(const IMAPToken &flags);

// The UIDs of a UID SEARCH answer, ascending.
QList<quint32> searchedUids(const IMAPReply &reply);

// A worker's result, handed on only while `owner` lives: when the connection was closed
// (the account removed, the engine gone) before the worker ended, the waiting coroutine
// stays suspended, as one waiting on a closed connection's reply does, instead of going
// on into freed state.
template <typename T>
QCoro::Task<T> whileAlive(QFuture<T> future, QPointer<QObject> owner)
{
    co_await future; // rethrows what the worker threw
    if (!owner)
        co_await std::suspend_always{};
    // Taken, not copied: a copy shares its data with the future's, so the first change
    // made to it copied all of it on this thread (every row of a batch).
    co_return future.takeResult();
}

// The same for a write, which gives no result; what failed it is read by the caller.
QCoro::Task<> whileAlive(QFuture<void> future, QPointer<QObject> owner);

// The newest `take` UIDs of the selected folder, ascending. A server with ESEARCH names
// them as ranges ("1:100000"), a few bytes where the plain answer spells out every number,
// and only the newest are expanded; the plain answer, megabytes in a large folder, is
// split on a worker rather than on this thread.
QCoro::Task<QList<quint32>> newestUids(IMAPConnection &connection, const QSet<QString> &capabilities, qsizetype take);

} // namespace IMAPFetch
