#include "imap/FolderSync.h"

#include "imap/IMAPFetch.h"
#include "imap/IMAPParse.h"
#include "imap/RowFetch.h"
#include "model/Store.h"
#include "model/StoreWriter.h"

#include <QFuture>
#include <QPointer>

#include <algorithm>
#include <functional>

namespace {

// Batches of a first sync, newest first: the first screenful at once, then the rest. A
// server may answer the commands sent ahead side by side, all lines in one reply, so the
// rows the list fills with come in small batches, which the cache's writer starts on
// while the next are parsed (a thousand rows a batch left it waiting for the first four
// thousand); past them, larger ones, which cost less a row (a command, a reply, a step).
constexpr qsizetype firstBatch = 100;
constexpr qsizetype rowBatch = 250;
constexpr qsizetype laterRowBatch = 1000;
constexpr qsizetype laterRowsFrom = 4000;
constexpr qsizetype snippetBatch = 250;

} // namespace

IMAPSync::FolderSync::FolderSync(IMAPSync &engine, const Account &account, Session &session, const QString &folder,
                                 const QString &label)
    : engine(engine), account(account), session(session), folder(folder), label(label),
      key(FolderPosition::key(account.email, folder)), stored(FolderPosition::read(engine.store->history(key)))
{
}

QCoro::Task<> IMAPSync::FolderSync::select()
{
    engine.writer(); // its thread opens the cache file while the server answers
    now = co_await engine.select(connection(), folder);
    if (label == Mail::inboxLabel)
        emit engine.inboxCounted(account.email, now.exists);
    cached = engine.cachedRows(account.email, folder);
}

void IMAPSync::FolderSync::dropRecreated()
{
    QStringList ids;
    for (const Mail &m : std::as_const(cached))
        ids << m.gid;
    engine.store->deleteMessages(account.email, ids);
    emit engine.rowsDropped(account.email, ids);
    emit engine.bodiesStale(account.email);
    cached.clear();
}

QCoro::Task<> IMAPSync::FolderSync::adopt()
{
    cached = co_await engine.adopt(connection(), account, folder, label, cached);
}

QCoro::Task<> IMAPSync::FolderSync::mirrorChanges()
{
    if (cached.isEmpty())
        co_return;
    QHash<quint32, IMAPToken> flags;
    if (now.exists > 0) {
        const IMAPReply reply = co_await connection().run(QStringLiteral("UID FETCH 1:* (UID FLAGS)"));
        for (const auto &tokens : IMAPParse::untagged(reply)) {
            if (tokens.size() < 3)
                continue;
            const auto items = IMAPParse::fetchItems(tokens[2].items());
            flags.insert(items.value(QStringLiteral("UID")).text().value_or(QString()).toUInt(),
                         items.value(QStringLiteral("FLAGS")));
        }
    }
    QStringList gone;
    QList<Mail> changed, kept;
    for (Mail mail : std::as_const(cached)) {
        const quint32 uid = parse(mail.gid)->first;
        // Expunged, or flagged \Deleted: on its way out (a move whose expunge had to wait).
        if (!flags.contains(uid) || IMAPFetch::isDeleted(flags.value(uid))) {
            gone << mail.gid;
            continue;
        }
        const QSet<QString> fresh = labels(flags.value(uid), label);
        if (fresh != mail.labels) {
            mail.labels = fresh;
            changed << mail;
        }
        kept << mail;
    }
    if (!gone.isEmpty()) {
        engine.store->deleteMessages(account.email, gone);
        emit engine.rowsDropped(account.email, gone);
    }
    if (!changed.isEmpty()) {
        engine.store->upsert(changed);
        emit engine.rowsStored(account.email, changed);
    }
    cached = kept;
}

QCoro::Task<> IMAPSync::FolderSync::fetchNewer()
{
    const std::optional<quint32> since = uidNext();
    if (!since || (now.uidNext != 0 && now.uidNext <= *since))
        co_return;
    const QStringList newer{QString::number(*since) + QStringLiteral(":*")};
    // Named, not a temporary: gcc 12 destroys temporaries passed to a coroutine twice.
    const RowFetch fetch{.connection = connection(), .account = account, .rowSets = newer, .snippetSets = newer,
                         .folder = folder, .label = label, .from = *since, .keepRows = true};
    arrived = co_await engine.fetchRows(fetch);
}

QCoro::Task<QList<quint32>> IMAPSync::FolderSync::freshUids()
{
    if (now.exists == 0)
        co_return QList<quint32>{};
    QList<quint32> wanted = co_await IMAPFetch::newestUids(connection(), session.capabilities, engine.firstSyncLimit);
    if (!wanted.isEmpty()) {
        first = FolderPosition{now.validity, std::max(now.uidNext, wanted.back() + 1), std::nullopt};
        first->pending = std::pair{wanted.front(), *first->uidNext};
    }
    for (const Mail &m : std::as_const(cached)) {
        const quint32 uid = parse(m.gid)->first;
        if (const auto at = std::lower_bound(wanted.begin(), wanted.end(), uid); at != wanted.end() && *at == uid)
            wanted.erase(at);
    }
    co_return wanted;
}

QCoro::Task<QList<quint32>> IMAPSync::FolderSync::remainingUids()
{
    first = *stored;
    const auto [floor, resume] = *stored->pending;
    if (resume <= floor)
        co_return QList<quint32>{};
    const QString command = QStringLiteral("UID SEARCH UID %1:%2").arg(floor).arg(resume - 1);
    co_return IMAPFetch::searchedUids(co_await connection().run(command));
}

QCoro::Task<> IMAPSync::FolderSync::fetchFirst(QList<quint32> wanted)
{
    if (!first)
        co_return;
    Q_ASSERT(first->uidNext && first->pending && first->validity == now.validity);
    // Before the batches' positions, on the writer thread as they are.
    engine.writer().setHistory(first->text(), key);
    QList<Mail> unfinished;
    QList<quint32> snippetUids = wanted;
    for (const Mail &m : std::as_const(cached)) {
        const quint32 uid = parse(m.gid)->first;
        if (m.snippet.isEmpty() && uid >= first->pending->first && uid < *first->uidNext
            && !std::binary_search(wanted.cbegin(), wanted.cend(), uid)) {
            unfinished << m;
            snippetUids << uid;
        }
    }
    std::sort(snippetUids.begin(), snippetUids.end());
    // Named: gcc 12 destroys temporaries passed to a coroutine twice.
    const IMAPFetch::BatchSizes rowSizes{firstBatch, rowBatch, laterRowBatch, laterRowsFrom};
    const QStringList rowSets = IMAPFetch::batches(wanted, rowSizes);
    const QStringList snippetSets = IMAPFetch::batches(snippetUids, {firstBatch, snippetBatch});
    const QList<quint32> floors = IMAPFetch::batchFloors(wanted, rowSizes);
    // Written by the writer thread after the batch: this thread never waits on its
    // transaction. (A position that fails to be written leaves an older one.)
    const std::function<void(qsizetype)> progress = [this, floors, position = *first](qsizetype reply) mutable {
        position.pending->second = floors[reply];
        engine.writer().setHistory(position.text(), key);
    };
    const RowFetch fetch{.connection = connection(), .account = account, .rowSets = rowSets,
                         .snippetSets = snippetSets, .folder = folder, .label = label, .known = unfinished,
                         .batchStored = progress};
    if (!snippetSets.isEmpty())
        co_await engine.fetchRows(fetch);
}

QCoro::Task<> IMAPSync::FolderSync::storePosition()
{
    quint32 next = std::max(now.uidNext, first ? *first->uidNext : 0);
    for (const Mail &m : std::as_const(arrived))
        next = std::max(next, parse(m.gid)->first + 1);
    // After the positions of the batches, on the writer thread.
    const QFuture<void> finished = engine.writer().setHistory(FolderPosition{now.validity, next, std::nullopt}.text(), key);
    const QPointer<QObject> alive(&engine);
    co_await IMAPFetch::whileAlive(finished, alive);
    QFuture<void>(finished).waitForFinished(); // rethrows what failed it
}

void IMAPSync::FolderSync::announceArrivals()
{
    const QSet<quint32> returned =
        folder == session.folders->inbox ? engine.m_returned.take(account.email) : QSet<quint32>();
    if (!uidNext() || folder != Mail::inboxLabel)
        return;
    QList<Mail> fresh;
    for (const Mail &m : std::as_const(arrived))
        if (m.unread() && !returned.contains(parse(m.gid)->first))
            fresh << m;
    if (!fresh.isEmpty())
        emit engine.incoming(account.email, fresh);
}
