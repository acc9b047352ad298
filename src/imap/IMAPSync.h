#pragma once

#include "imap/IMAPToken.h"
#include "imap/SerialGate.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <optional>

// The IMAP account engine's shared state (main thread): one gate per account, and the
// record of where messages moved by the user went, for Undo. The static helpers turn
// server answers into labels and folder choices.
class IMAPSync {
public:
    static IMAPSync &shared();

    // An account's special folders, as the server names them.
    struct Folders {
        QString inbox, sent, archive, trash, drafts, junk;
    };
    // Where a message moved by a user action is now, and the folder it came from.
    struct Moved {
        QString folder;
        quint32 uid = 0;
        QString from;
    };

    // Former key ("address/gid") → where the message is now.
    QHash<QString, Moved> moved;
    // (folder, uid) of the message recorded under a former key.
    std::optional<std::pair<QString, quint32>> movedTo(const QString &key) const;
    // The folder a recorded message came from.
    std::optional<QString> undoFolder(const QString &key) const;

    // The gate all of an account's IMAP work runs through; made on first use.
    SerialGate &gate(const QString &address);

    // The folder's label, plus UNREAD unless the flags hold \Seen, plus STARRED when
    // they hold \Flagged.
    static QSet<QString> labels(const std::optional<IMAPToken> &flags, const QString &base);
    // "UID|folder" → (uid, folder), split at the first "|"; nothing without one or when
    // the UID is not a number.
    static std::optional<std::pair<quint32, QString>> parse(const QString &gid);
    // The special folders of a LIST answer (names with lower-case flags): by flag, else
    // by the usual names (case ignored), else the usual defaults.
    static Folders pick(const std::vector<std::pair<QString, QSet<QString>>> &list);
    // The UID SEARCH criteria: the given ones, else TEXT "query"; "CHARSET UTF-8 " in
    // front when they hold non-ASCII text.
    static QString searchCriteria(const QString &query, const std::optional<QString> &criteria);

private:
    std::map<QString, std::unique_ptr<SerialGate>> m_gates;
};
