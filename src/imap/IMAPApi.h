#pragma once

#include "mailbox/MailLabel.h"
#include "model/Account.h"
#include "model/Attachment.h"
#include "model/Draft.h"
#include "model/Mail.h"
#include "model/Opened.h"
#include "sync/GmailApi.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// What the sync engine asks of the IMAP engine for one IMAP account's mail; every call
// runs in the account's gate and may throw the IMAP engine's failures. Sync::useIMAP
// pairs the engine's own; tests hand in stand-ins.
class IMAPApi {
public:
    virtual ~IMAPApi() = default;
    // The IMAP pass of an account; throws when it fails.
    virtual QCoro::Task<> pass(Account account) = 0;
    virtual QCoro::Task<Opened> body(Mail mail) = 0;
    virtual QCoro::Task<QByteArray> raw(Mail mail) = 0;
    virtual QCoro::Task<QByteArray> attachment(Attachment attachment) = 0;
    // Drops an address's IMAP state and its "imap:" and "ms:" key-chain items.
    virtual void remove(const QString &address) = 0;
    virtual QCoro::Task<> open(MailLabel label) = 0;
    // Hit keys ("address/gid"); never throws.
    virtual QCoro::Task<QStringList> search(QString query, Account account, std::optional<QString> criteria) = 0;
    virtual QCoro::Task<> loadOlder(Account account) = 0;
    virtual QCoro::Task<> modify(Account account, Mail mail, QSet<QString> add, QSet<QString> remove) = 0;
    virtual QCoro::Task<> untrash(Mail mail) = 0;
    virtual QCoro::Task<QList<MailLabel>> labels(Account account) = 0;
    virtual QCoro::Task<> emptyTrash(Account account) = 0;
    // Delivers by SMTP to To, Cc and Bcc; files the Sent copy on its own afterwards.
    virtual QCoro::Task<> send(Draft draft, QByteArray raw) = 0;
    // The Message-ID and References of an IMAP row, as the engine read them from the message.
    virtual QCoro::Task<ReplyIds> replyIds(Mail mail) = 0;
};
