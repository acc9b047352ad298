#pragma once

#include "mailbox/Labels.h"
#include "model/Attachment.h"
#include "model/Mail.h"
#include "model/SendAs.h"
#include "platform/Async.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// What the sync engine asks of one Gmail account. The engine holds one per account
// (Sync::client) and never sees requests or tokens; every call may throw the Gmail
// client's failures (MailError, ConnectionError).
// What a reply takes from the message it answers: its Message-ID (the reply's
// In-Reply-To) and its References chain (which the reply's References continues), or
// without References its In-Reply-To, which then stands for the chain (RFC 5322 3.6.4).
struct ReplyIds {
    std::optional<QString> messageId;
    std::optional<QString> references;
    std::optional<QString> inReplyTo;
};

class GmailApi {
public:
    virtual ~GmailApi() = default;

    struct Changes {
        QSet<QString> ids;
        QString history;
    };
    // The parts of a full message that make an opened body.
    struct Full {
        QString html;
        QList<Attachment> attachments;
        std::optional<QString> calendar;
        QString unsubscribe;
        QString unsubscribePost;
    };

    // Every message id named in the history since `since`, and the newest history id.
    // MailError::http with 404 when Gmail no longer has history from there.
    virtual QCoro::Task<Changes> changes(QString since) = 0;
    // The cached row of one message from its metadata; none when the message is gone.
    virtual QCoro::Task<std::optional<Mail>> metadata(QString id) = 0;
    // The ids of the newest n messages, newest first.
    virtual QCoro::Task<QStringList> recent(int n) = 0;
    // The profile's history id.
    virtual QCoro::Task<QString> historyId() = 0;
    // messagesTotal of the label INBOX, when Gmail gives it.
    virtual QCoro::Task<std::optional<qint64>> inboxTotal() = 0;
    virtual QCoro::Task<Full> full(QString id) = 0;
    virtual QCoro::Task<QByteArray> raw(QString id) = 0;
    virtual QCoro::Task<QByteArray> attachment(QString message, QString id) = 0;

    // ---- reads and changes on demand (searches, labels, Trash, drafts, sending) ----
    // A client that lacks one of these fails it with `missing()`.
    struct Page {
        QStringList ids;
        std::optional<QString> next;
    };
    // Ids of the newest messages matching a Gmail query and/or carrying a label.
    virtual QCoro::Task<QStringList> list(std::optional<QString> q, std::optional<QString> label, int max);
    // One page of a label's ids (all mail without a label), newest first.
    virtual QCoro::Task<Page> page(std::optional<QString> label, std::optional<QString> token, int size);
    // The rows of a conversation's messages, drafts included (labelled DRAFT).
    virtual QCoro::Task<QList<Mail>> thread(QString id);
    virtual QCoro::Task<> modify(QString id, QSet<QString> add, QSet<QString> remove);
    virtual QCoro::Task<> trash(QString id);
    virtual QCoro::Task<> untrash(QString id);
    // GET "labels": every label, in the server's order.
    virtual QCoro::Task<QList<Labels::GmailItem>> labels();
    // POST "labels" with the given body; the created label's id (and name when given).
    virtual QCoro::Task<Labels::GmailItem> createLabel(QJsonObject body);
    // POST "messages/batchDelete" with one body of Labels::batchDelete.
    virtual QCoro::Task<> batchDelete(QJsonObject body);
    // The Message-ID and References headers of a message; none when it is gone.
    virtual QCoro::Task<ReplyIds> replyIds(QString id);
    virtual QCoro::Task<> send(QByteArray raw, std::optional<QString> thread);
    // Creates (no id) or replaces a server draft; the draft's id.
    virtual QCoro::Task<QString> saveDraft(std::optional<QString> id, QByteArray raw, std::optional<QString> thread);
    virtual QCoro::Task<> deleteDraft(QString id);
    // Whether Sent holds a message with this Message-ID; throws for an id that can't be
    // looked up.
    virtual QCoro::Task<bool> sentHolds(QString messageId);
    // The accepted send-as identities besides the primary address.
    virtual QCoro::Task<QList<SendAs>> aliases();

protected:
    [[noreturn]] static void missing();
};

// Makes the Gmail client of an address; the engine keeps one per account.
class GmailClients {
public:
    virtual ~GmailClients() = default;
    virtual std::shared_ptr<GmailApi> client(const QString &address) = 0;
};
