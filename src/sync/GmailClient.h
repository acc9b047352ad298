#pragma once

#include "gmail/GMessage.h"
#include "sync/GmailApi.h"

#include <memory>

class Gmail;

// The engine's view of one account on the real Gmail client.
class GmailClient : public GmailApi {
public:
    explicit GmailClient(std::unique_ptr<Gmail> gmail);
    ~GmailClient() override;

    QCoro::Task<Changes> changes(QString since) override;
    QCoro::Task<std::optional<Mail>> metadata(QString id) override;
    QCoro::Task<QStringList> recent(int n) override;
    QCoro::Task<QString> historyId() override;
    QCoro::Task<std::optional<qint64>> inboxTotal() override;
    QCoro::Task<Full> full(QString id) override;
    QCoro::Task<QByteArray> raw(QString id) override;
    QCoro::Task<QByteArray> attachment(QString message, QString id) override;

    // The cached row of a Gmail message record.
    static Mail row(const GMessage &message, const QString &account);
    // Every part with a file name and an attachment id, in part-tree order.
    static QList<Attachment> attachments(const GMessage &message, const QString &account);

private:
    std::unique_ptr<Gmail> m_gmail;
};
