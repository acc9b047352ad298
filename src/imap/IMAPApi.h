#pragma once

#include "imap/SMTP.h"
#include "model/Account.h"
#include "model/Draft.h"
#include "model/Mail.h"
#include "model/Opened.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>
#include <utility>
#include <vector>

// What the sync engine asks of the IMAP engine for one IMAP account's mail; every call
// runs in the account's gate and may throw the IMAP engine's failures. IMAPSync is the
// real one; tests hand in stand-ins (Sync::useIMAPApi).
class IMAPApi {
public:
    virtual ~IMAPApi() = default;

    // An account's special folders, as the server names them.
    struct Folders {
        QString inbox, sent, archive, trash, drafts, junk;
    };
    // The account's folders (names with lower-cased LIST flags) and its special folders.
    struct FolderListing {
        std::vector<std::pair<QString, QSet<QString>>> folders;
        Folders special;
    };

    // One pass over the account; throws when it fails.
    virtual QCoro::Task<> once(Account account) = 0;
    virtual QCoro::Task<Opened> body(Account account, Mail mail) = 0;
    virtual QCoro::Task<QByteArray> raw(Account account, Mail mail) = 0;
    // One attachment's bytes, by its part path.
    virtual QCoro::Task<QByteArray> attachment(Account account, Mail mail, QString path) = 0;
    // Drops an address's IMAP state and its "imap:" and "ms:" key-chain items.
    virtual void remove(const QString &address) = 0;
    // Brings one folder's messages into the cache under `label`.
    virtual QCoro::Task<> open(Account account, QString folder, QString label) = 0;
    // Hit keys ("address/gid"); never throws.
    virtual QCoro::Task<QStringList> search(QString query, Account account, std::optional<QString> criteria) = 0;
    // Older inbox mail into the cache; how many came.
    virtual QCoro::Task<int> loadOlder(Account account) = 0;
    // One label change for a set of the account's messages: one command per folder.
    virtual QCoro::Task<> modify(Account account, QList<Mail> mails, QSet<QString> add, QSet<QString> remove) = 0;
    // Where a message that modify() moved is now (folder and UID, 0 when not learnt),
    // by its key "address/gid"; none when it was not moved.
    virtual std::optional<std::pair<QString, quint32>> movedTo(const QString &key) const = 0;
    virtual QCoro::Task<> untrash(Account account, QList<Mail> mails) = 0;
    virtual QCoro::Task<FolderListing> folderList(Account account) = 0;
    virtual QCoro::Task<> emptyTrash(Account account) = 0;
    // Delivers by SMTP to To, Cc and Bcc; files the Sent copy on its own afterwards.
    virtual QCoro::Task<> send(Account account, Draft draft, QByteArray raw, SMTP::Options options = SMTP::Options::standard()) = 0;
};
