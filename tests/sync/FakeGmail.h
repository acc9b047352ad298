#pragma once

// A Gmail account held in memory and answered through the engine's GmailApi: the server
// side of the sync tests. Every answer arrives from the event loop, as a network one does.

#include "gmail/MailError.h"
#include "sync/GmailApi.h"

#include <QCoroTimer>
#include <QMap>

class FakeGmail : public GmailApi {
public:
    QMap<QString, Mail> messages;   // by id
    QStringList order;              // newest first
    QString historyNow = QStringLiteral("100");
    QSet<QString> changed;          // ids the next history answer names
    std::optional<MailError> historyFailure;
    QSet<QString> failing;          // metadata of these fails with a 500
    std::optional<qint64> total = 42;
    QMap<QString, QByteArray> files; // attachment id -> bytes

    int inFlight = 0;
    int maxInFlight = 0;
    int metadataCalls = 0;
    int historyCalls = 0;
    int fullCalls = 0;
    int attachmentCalls = 0;
    // Holds every answer until released (a pass kept in flight).
    bool hold = false;
    // Holds the metadata answers only (a refresh kept in flight).
    bool holdMetadata = false;

    void add(const QString &id, QSet<QString> labels, int minutesAgo = 0)
    {
        Mail mail;
        mail.gid = id;
        mail.account = account;
        mail.thread = QStringLiteral("t") + id;
        mail.fromEmail = QStringLiteral("sender@example.com");
        mail.subject = QStringLiteral("Subject ") + id;
        mail.date = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC).addSecs(-60 * (minutesAgo + order.size()));
        mail.labels = std::move(labels);
        messages.insert(id, mail);
        order.append(id);
    }

    QString account;

    QCoro::Task<Changes> changes(QString) override
    {
        ++historyCalls;
        co_await answer();
        if (historyFailure)
            throw *historyFailure;
        co_return Changes{std::exchange(changed, {}), historyNow};
    }
    QCoro::Task<std::optional<Mail>> metadata(QString id) override
    {
        ++metadataCalls;
        maxInFlight = std::max(maxInFlight, ++inFlight);
        co_await answer();
        while (holdMetadata)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        --inFlight;
        if (failing.contains(id))
            throw MailError::http(500, QStringLiteral("Backend Error"));
        if (!messages.contains(id))
            co_return std::nullopt;
        co_return messages.value(id);
    }
    QCoro::Task<QStringList> recent(int n) override
    {
        co_await answer();
        co_return order.mid(0, n);
    }
    QCoro::Task<QString> historyId() override
    {
        co_await answer();
        co_return QString(historyNow); // a copy: a plain member would be moved out
    }
    QCoro::Task<std::optional<qint64>> inboxTotal() override
    {
        co_await answer();
        co_return total;
    }
    Full fullAnswer;
    std::optional<MailError> failFull;
    QCoro::Task<Full> full(QString) override
    {
        ++fullCalls;
        co_await answer();
        if (failFull)
            throw *failFull;
        co_return Full(fullAnswer);
    }
    QCoro::Task<QByteArray> raw(QString id) override
    {
        co_await answer();
        co_return "Subject: " + id.toUtf8() + "\r\n\r\nbody";
    }
    QCoro::Task<QByteArray> attachment(QString, QString id) override
    {
        ++attachmentCalls;
        co_await answer();
        if (!files.contains(id))
            throw MailError::http(404, QStringLiteral("Not Found"));
        co_return files.value(id);
    }

private:
    QCoro::Task<> answer()
    {
        do
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        while (hold);
    }
};
