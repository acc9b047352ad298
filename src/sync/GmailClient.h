/*
 * Implements GmailApi for one account by handing its requests to a Gmail client it owns, and
 * returns the converted answers through QCoro tasks.
 */
#pragma once

#include "gmail/GMessage.h"
#include "sync/GmailApi.h"

#include <memory>

// Keeps the client's own header out of the files that include this one; the constructor and
// destructor are therefore defined in the .cpp file.
class Gmail;

// The engine's view of one account on the real Gmail client.
class GmailClient : public GmailApi {
public:
    // Takes over the client, which must not be null, as the methods use it unchecked.
    explicit GmailClient(std::unique_ptr<Gmail> gmail);
    // Declared so that it can be defined where Gmail is complete, which deleting the client
    // requires.
    ~GmailClient() override;

    QCoro::Task<Changes> changes(QString since) override;
    QCoro::Task<std::optional<Mail>> metadata(QString id) override;
    QCoro::Task<QStringList> recent(int n) override;
    QCoro::Task<QString> historyId() override;
    QCoro::Task<std::optional<qint64>> inboxTotal() override;
    QCoro::Task<Full> full(QString id) override;
    QCoro::Task<QByteArray> raw(QString id) override;
    QCoro::Task<QByteArray> attachment(QString message, QString id) override;

    QCoro::Task<QStringList> list(std::optional<QString> q, std::optional<QString> label, int max) override;
    QCoro::Task<Page> page(std::optional<QString> label, std::optional<QString> token, int size) override;
    QCoro::Task<QList<Mail>> thread(QString id) override;
    QCoro::Task<> modify(QString id, QSet<QString> add, QSet<QString> remove) override;
    QCoro::Task<> trash(QString id) override;
    QCoro::Task<> untrash(QString id) override;
    QCoro::Task<QList<Labels::GmailItem>> labels() override;
    QCoro::Task<Labels::GmailItem> createLabel(QJsonObject body) override;
    QCoro::Task<> batchDelete(QJsonObject body) override;
    QCoro::Task<ReplyIds> replyIds(QString id) override;
    QCoro::Task<> send(QByteArray raw, std::optional<QString> thread) override;
    QCoro::Task<QString> saveDraft(std::optional<QString> id, QByteArray raw, std::optional<QString> thread) override;
    QCoro::Task<> deleteDraft(QString id) override;
    QCoro::Task<bool> sentHolds(QString messageId) override;
    QCoro::Task<QList<SendAs>> aliases() override;

private:
    // Sole owner of the client, so this class cannot be copied and destroying it destroys the
    // client. Do not destroy it while one of its tasks is suspended: the coroutine would resume on
    // a freed object.
    std::unique_ptr<Gmail> m_gmail;
};
