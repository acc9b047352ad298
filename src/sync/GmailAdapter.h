/*
 * Implements GmailApi on top of a shared Gmail client, with requests written as QCoro coroutines
 * that wait for the client and then convert its answer.
 */
#pragma once

#include "sync/GmailApi.h"

#include <memory>

// A forward declaration is enough, as a shared_ptr fixes its deleter when it is created; users of
// this header need not include the client.
class Gmail;

// The engine's view of one Gmail account, answered by the Gmail REST client: it turns the
// client's records into the rows and items the engine keeps.
class GmailAdapter : public GmailApi {
public:
    // The pointer must not be null: the methods dereference it without a check.
    explicit GmailAdapter(std::shared_ptr<Gmail> gmail);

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
    QCoro::Task<std::optional<QString>> messageId(QString id) override;
    QCoro::Task<> send(QByteArray raw, std::optional<QString> thread) override;
    QCoro::Task<QString> saveDraft(std::optional<QString> id, QByteArray raw, std::optional<QString> thread) override;
    QCoro::Task<> deleteDraft(QString id) override;
    QCoro::Task<QList<SendAs>> aliases() override;

private:
    // A POST to "messages/{id}/{verb}" with no body.
    QCoro::Task<> post(QString id, QString verb);

    // Shared, so the client lives at least as long as this adapter and may be used elsewhere too.
    // Running coroutines hold no copy of their own and read this field again after an await, for
    // example for the address.
    std::shared_ptr<Gmail> m_gmail;
};
