#include "sync/GmailClient.h"

#include "gmail/Gmail.h"
#include "model/Address.h"

GmailClient::GmailClient(std::unique_ptr<Gmail> gmail) : m_gmail(std::move(gmail)) {}

GmailClient::~GmailClient() = default;

QCoro::Task<GmailApi::Changes> GmailClient::changes(QString since)
{
    const Gmail::Changes changes = co_await m_gmail->changes(since);
    co_return Changes{changes.ids, changes.history};
}

QCoro::Task<std::optional<Mail>> GmailClient::metadata(QString id)
{
    const std::optional<GMessage> message = co_await m_gmail->metadata(id);
    if (!message)
        co_return std::nullopt;
    co_return row(*message, m_gmail->address());
}

QCoro::Task<QStringList> GmailClient::recent(int n) { co_return co_await m_gmail->recent(n); }

QCoro::Task<QString> GmailClient::historyId()
{
    const GProfile profile = co_await m_gmail->call<GProfile>(QStringLiteral("profile"));
    co_return profile.historyId;
}

QCoro::Task<std::optional<qint64>> GmailClient::inboxTotal()
{
    const GLabel inbox = co_await m_gmail->call<GLabel>(QStringLiteral("labels/INBOX"));
    co_return inbox.messagesTotal ? std::optional<qint64>(*inbox.messagesTotal) : std::nullopt;
}

QCoro::Task<GmailApi::Full> GmailClient::full(QString id)
{
    const GMessage message = co_await m_gmail->full(id);
    Full full;
    full.html = message.html();
    full.attachments = attachments(message, m_gmail->address());
    full.calendar = message.calendar();
    full.unsubscribe = message.header(QStringLiteral("List-Unsubscribe")).value_or(QString());
    full.unsubscribePost = message.header(QStringLiteral("List-Unsubscribe-Post")).value_or(QString());
    co_return full;
}

QCoro::Task<QByteArray> GmailClient::raw(QString id) { co_return co_await m_gmail->raw(id); }

QCoro::Task<QByteArray> GmailClient::attachment(QString message, QString id)
{
    co_return co_await m_gmail->attachment(message, id);
}

Mail GmailClient::row(const GMessage &message, const QString &account)
{
    Mail mail;
    mail.gid = message.id;
    mail.account = account;
    mail.thread = message.threadId;
    const Address::Pair from = Address::parse(message.header(QStringLiteral("From")).value_or(QString()));
    mail.fromName = from.name;
    mail.fromEmail = from.email;
    mail.subject = message.header(QStringLiteral("Subject")).value_or(QString());
    mail.snippet = message.snippetText();
    bool ok = false;
    const qint64 ms = message.internalDate.value_or(QString()).toLongLong(&ok);
    mail.date = ok ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
                   : QDateTime::fromString(message.header(QStringLiteral("Date")).value_or(QString()), Qt::RFC2822Date);
    const QStringList ids = message.labelIds.value_or(QStringList());
    mail.labels = QSet<QString>(ids.begin(), ids.end());
    mail.to = message.header(QStringLiteral("To")).value_or(QString());
    mail.cc = message.header(QStringLiteral("Cc")).value_or(QString());
    mail.bulk = Mail::isBulk([&](const QString &name) { return message.header(name); });
    return mail;
}

QList<Attachment> GmailClient::attachments(const GMessage &message, const QString &account)
{
    QList<Attachment> out;
    const std::function<void(const GPart &)> walk = [&](const GPart &part) {
        if (!part.filename.isEmpty() && part.body.attachmentId)
            out.append(Attachment{part.filename, part.mimeType, part.body.size, *part.body.attachmentId, message.id, account});
        for (const GPart &child : part.parts)
            walk(child);
    };
    if (message.payload)
        walk(*message.payload);
    return out;
}
