/*
 * Carries out the engine's requests on a Gmail client that this object owns alone, and converts
 * the records that come back into rows, label items and identities. Requests either use a client
 * method made for them or name a REST path for the generic call. Exceptions are left to travel to
 * the awaiting caller. Since the coroutines use m_gmail through this object, it has to outlive the
 * tasks it has started.
 */
#include "sync/GmailClient.h"

#include "gmail/Gmail.h"

GmailClient::GmailClient(std::unique_ptr<Gmail> gmail) : m_gmail(std::move(gmail)) {}

// Defined here, where Gmail is a complete type: unique_ptr needs that to delete it, and a
// destructor defaulted in the header would not compile for users who see just the forward
// declaration.
GmailClient::~GmailClient() = default;

QCoro::Task<GmailApi::Changes> GmailClient::changes(QString since)
{
    const Gmail::Changes changes = co_await m_gmail->changes(since);
    // The result is const, so its fields are copied; Qt's containers share their data, which keeps
    // such copies cheap.
    co_return Changes{changes.ids, changes.history};
}

QCoro::Task<std::optional<Mail>> GmailClient::metadata(QString id)
{
    const std::optional<GMessage> message = co_await m_gmail->metadata(id);
    // A message that is gone is an ordinary result, not an error, and comes back as none.
    if (!message)
        co_return std::nullopt;
    co_return message->mail(m_gmail->address());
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
    // The explicit optional gives both branches a common type. A total of 0 is returned as 0; none
    // means that the answer had no total.
    co_return inbox.messagesTotal ? std::optional<qint64>(*inbox.messagesTotal) : std::nullopt;
}

QCoro::Task<GmailApi::Full> GmailClient::full(QString id)
{
    const GMessage message = co_await m_gmail->full(id);
    Full full;
    full.html = message.html();
    full.attachments = message.attachments(m_gmail->address());
    full.calendar = message.calendar();
    // An absent header turns into an empty string, the same as a header with no value.
    full.unsubscribe = message.header(QStringLiteral("List-Unsubscribe")).value_or(QString());
    full.unsubscribePost = message.header(QStringLiteral("List-Unsubscribe-Post")).value_or(QString());
    co_return full;
}

QCoro::Task<QByteArray> GmailClient::raw(QString id) { co_return co_await m_gmail->raw(id); }

QCoro::Task<QByteArray> GmailClient::attachment(QString message, QString id)
{
    co_return co_await m_gmail->attachment(message, id);
}

QCoro::Task<QStringList> GmailClient::list(std::optional<QString> q, std::optional<QString> label, int max)
{
    // The arguments belong to this coroutine's frame and are not read again, so they can be moved
    // on.
    co_return co_await m_gmail->list(std::move(q), std::move(label), max);
}

QCoro::Task<GmailApi::Page> GmailClient::page(std::optional<QString> label, std::optional<QString> token, int size)
{
    const Gmail::Page page = co_await m_gmail->page(std::move(label), std::move(token), size);
    co_return Page{page.ids, page.next};
}

QCoro::Task<QList<Mail>> GmailClient::thread(QString id)
{
    const QList<GMessage> messages = co_await m_gmail->thread(id);
    QList<Mail> rows;
    for (const GMessage &message : messages)
        rows.append(message.mail(m_gmail->address()));
    co_return rows;
}

QCoro::Task<> GmailClient::modify(QString id, QSet<QString> add, QSet<QString> remove)
{
    co_await m_gmail->modify(std::move(id), std::move(add), std::move(remove));
}

QCoro::Task<> GmailClient::trash(QString id)
{
    // The client sends an add set of exactly {"TRASH"} as POST ".../trash".
    QSet<QString> add{QStringLiteral("TRASH")};
    // The remove set stays empty and the add set holds the one label; a second label in it would
    // no longer match the case the client turns into a trash request.
    co_await m_gmail->modify(std::move(id), std::move(add), QSet<QString>());
}

QCoro::Task<> GmailClient::untrash(QString id)
{
    // The client refuses a path whose id is not one plain segment.
    const QString path = QStringLiteral("messages/") + id + QStringLiteral("/untrash");
    // For id "18c" this posts to "messages/18c/untrash", with an empty query and no body.
    co_await m_gmail->call(path, Gmail::Query(), "POST");
}

QCoro::Task<QList<Labels::GmailItem>> GmailClient::labels()
{
    const GLabels answer = co_await m_gmail->call<GLabels>(QStringLiteral("labels"));
    QList<Labels::GmailItem> items;
    // A missing list is treated as empty, so the result is then an empty list rather than a
    // failure.
    for (const GLabels::Item &label : answer.labels.value_or(QList<GLabels::Item>())) {
        Labels::GmailItem item;
        item.id = label.id;
        item.name = label.name;
        item.type = label.type;
        item.visibility = label.labelListVisibility;
        // The color is optional and must be tested before it is dereferenced; without one the
        // background keeps its default.
        if (label.color)
            item.background = label.color->backgroundColor;
        items.append(item);
    }
    co_return items;
}

QCoro::Task<Labels::GmailItem> GmailClient::createLabel(QJsonObject body)
{
    // The empty query is spelled out because the method and body come after it in the argument
    // list.
    const GCreatedLabel created
        = co_await m_gmail->call<GCreatedLabel>(QStringLiteral("labels"), Gmail::Query(), "POST", std::move(body));
    Labels::GmailItem item;
    item.id = created.id;
    // An empty name means that the answer gave none; the id is what identifies the new label.
    item.name = created.name.value_or(QString());
    co_return item;
}

QCoro::Task<> GmailClient::batchDelete(QJsonObject body)
{
    co_await m_gmail->call(QStringLiteral("messages/batchDelete"), Gmail::Query(), "POST", std::move(body));
}

QCoro::Task<ReplyIds> GmailClient::replyIds(QString id)
{
    // One list serves both to ask for the headers and to read them back by index, so its order
    // must match the three assignments below.
    const QStringList names{QStringLiteral("Message-ID"), QStringLiteral("References"), QStringLiteral("In-Reply-To")};
    auto asking = m_gmail->metadata(id, names);
    const std::optional<GMessage> message = co_await std::move(asking);
    ReplyIds ids;
    // For a message that is gone all three fields stay unset, which looks the same as a message
    // that has none of these headers.
    if (message) {
        ids.messageId = message->header(names[0]);
        ids.references = message->header(names[1]);
        ids.inReplyTo = message->header(names[2]);
    }
    co_return ids;
}

QCoro::Task<> GmailClient::send(QByteArray raw, std::optional<QString> thread)
{
    co_await m_gmail->send(std::move(raw), std::move(thread));
}

QCoro::Task<QString> GmailClient::saveDraft(std::optional<QString> id, QByteArray raw, std::optional<QString> thread)
{
    co_return co_await m_gmail->saveDraft(std::move(id), std::move(raw), std::move(thread));
}

QCoro::Task<> GmailClient::deleteDraft(QString id) { co_await m_gmail->deleteDraft(std::move(id)); }

// False means that the lookup ran and found nothing; a failed lookup arrives as an exception and
// must not be taken for false.
QCoro::Task<bool> GmailClient::sentHolds(QString messageId) { co_return co_await m_gmail->sentHolds(std::move(messageId)); }

QCoro::Task<QList<SendAs>> GmailClient::aliases()
{
    const QList<GSendAs::Item> items = co_await m_gmail->aliases();
    QList<SendAs> out;
    // Nothing is filtered here: the primary flag and the verification status are copied along with
    // each identity.
    for (const GSendAs::Item &item : items)
        out.append(SendAs{item.sendAsEmail, item.displayName, item.isPrimary, item.verificationStatus});
    co_return out;
}
