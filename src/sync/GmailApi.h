#pragma once

#include "model/Attachment.h"
#include "model/Mail.h"
#include "platform/Async.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What the sync engine asks of one Gmail account. The engine holds one per account
// (Sync::client) and never sees requests or tokens; every call may throw the Gmail
// client's failures (MailError, ConnectionError).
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
};
