#pragma once

#include "imap/FolderPosition.h"
#include "imap/IMAPSync.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// One folder brought up to date, one step per way it can stand. Where the stored position
// stands against the server's SELECT picks the steps that do work:
// - nothing stored: a first sync of the newest firstSyncLimit messages (freshUids);
// - another UIDVALIDITY: the folder was made anew, its rows go (dropRecreated), then a
//   first sync;
// - rows cached without a position (search hits, an older cache): those whose UID still
//   names their message stay (adopt), then a first sync that skips them;
// - the same UIDVALIDITY: flags and expunges made elsewhere are mirrored (mirrorChanges),
//   mail since the stored UIDNEXT comes (fetchNewer), and a first sync that was cut short
//   goes on where it stopped (remainingUids).
// Each step leaves `cached` as the folder's rows still valid, for the next.
struct IMAPSync::FolderSync {
    IMAPSync &engine;
    const Account &account;
    Session &session;
    const QString folder;
    const QString label;
    const QString key; // of the folder's position in the cache
    std::optional<FolderPosition> stored;
    Selected now;
    QList<Mail> cached;
    // Mail fetched as new: UIDs from the stored UIDNEXT up.
    QList<Mail> arrived;
    // The position a first sync works towards, while one runs.
    std::optional<FolderPosition> first;

    // Reads the folder's stored position.
    FolderSync(IMAPSync &engine, const Account &account, Session &session, const QString &folder, const QString &label);

    IMAPConnection &connection() const { return *session.connection; }
    // The stored position still holds: its UIDs name the same messages.
    bool positioned() const { return stored && stored->validity == now.validity; }
    std::optional<quint32> uidNext() const { return positioned() ? stored->uidNext : std::nullopt; }

    QCoro::Task<> select();

    // The folder was recreated: its rows' UIDs may name other messages now.
    void dropRecreated();

    // Rows cached before their folder's position was kept: what the sorter said of them
    // and their stored bodies stay, but only for rows whose UID still names the message
    // they were made from.
    QCoro::Task<> adopt();

    // Flags set and messages expunged elsewhere.
    QCoro::Task<> mirrorChanges();

    // Mail that came since the last pass: UIDs from the stored UIDNEXT up.
    QCoro::Task<> fetchNewer();

    // A first sync's UIDs: the newest firstSyncLimit, less the rows adopted (their
    // snippets are fetched when missing).
    QCoro::Task<QList<quint32>> freshUids();

    // An interrupted first sync's UIDs still to come: those below where it stopped.
    QCoro::Task<QList<quint32>> remainingUids();

    // Fetches a first sync's rows newest first, each batch's progress kept as it is
    // stored, and the snippets also of the rows stored before an interruption.
    QCoro::Task<> fetchFirst(QList<quint32> wanted);

    // The folder is synced up to what SELECT or the fetches saw. Mail that arrived after
    // SELECT may have come with "n:*": it is not new next time.
    QCoro::Task<> storePosition();

    // Only mail that arrived since the last pass is new; a first sync announces nothing,
    // and neither does mail the user moved back to the inbox.
    void announceArrivals();
};
