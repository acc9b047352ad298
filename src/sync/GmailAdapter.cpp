/*
 * Answers the sync engine's requests for one Gmail account by calling the REST client and turning
 * its records into the engine's own types. Most requests have a client method of their own; the
 * profile, the labels and batch deletion go through the client's generic call with a path, and
 * trash and untrash share post(). Nothing is caught here, so a failure of the client passes
 * through the co_await to whoever awaits the method. The coroutines reach the client through the
 * adapter itself, so the adapter must stay alive until the tasks it started have finished.
 */
#include "sync/GmailAdapter.h"

#include "gmail/Gmail.h"

// Every call names its client task before awaiting it: GCC 12 may destroy temporaries of a
// co_await expression twice.

GmailAdapter::GmailAdapter(std::shared_ptr<Gmail> gmail)
    : m_gmail(std::move(gmail))
{
}

// Parameters are taken by value because the coroutine frame then owns them; a reference could
// dangle once the caller moves on while this is suspended.
QCoro::Task<GmailApi::Changes> GmailAdapter::changes(QString since)
{
    // A QCoro task starts running when it is called, so the request may be under way before the
    // await, which collects the result or rethrows the failure.
    auto asking = m_gmail->changes(since);
    Gmail::Changes found = co_await std::move(asking);
    // Gmail::Changes and the inherited Changes are separate types, so the fields are moved across
    // one by one; `found` is left non-const for that.
    co_return Changes{std::move(found.ids), std::move(found.history)};
}

QCoro::Task<std::optional<Mail>> GmailAdapter::metadata(QString id)
{
    auto asking = m_gmail->metadata(id);
    const std::optional<GMessage> message = co_await std::move(asking);
    if (!message)
        co_return std::nullopt;
    // The account's address goes into the conversion because the row is built for this account.
    co_return message->mail(m_gmail->address());
}

QCoro::Task<QStringList> GmailAdapter::recent(int n)
{
    auto asking = m_gmail->recent(n);
    co_return co_await std::move(asking);
}

QCoro::Task<QString> GmailAdapter::historyId()
{
    // The template argument picks the record the answer is read into; the path is relative to the
    // account.
    auto asking = m_gmail->call<GProfile>(QStringLiteral("profile"));
    const GProfile profile = co_await std::move(asking);
    co_return profile.historyId;
}

QCoro::Task<std::optional<qint64>> GmailAdapter::inboxTotal()
{
    // A missing count and a count of zero stay apart: an answer without messagesTotal gives none,
    // while an empty inbox gives 0.
    auto asking = m_gmail->call<GLabel>(QStringLiteral("labels/INBOX"));
    const GLabel inbox = co_await std::move(asking);
    if (!inbox.messagesTotal)
        co_return std::nullopt;
    co_return qint64(*inbox.messagesTotal);
}

QCoro::Task<GmailApi::Full> GmailAdapter::full(QString id)
{
    auto asking = m_gmail->full(id);
    const GMessage message = co_await std::move(asking);
    Full out;
    out.html = message.html();
    out.attachments = message.attachments(m_gmail->address());
    out.calendar = message.calendar();
    // A missing header becomes an empty string here, so callers test for empty; only the calendar
    // keeps "none" as a value of its own.
    out.unsubscribe = message.header(QStringLiteral("List-Unsubscribe")).value_or(QString());
    out.unsubscribePost = message.header(QStringLiteral("List-Unsubscribe-Post")).value_or(QString());
    co_return out;
}

QCoro::Task<QByteArray> GmailAdapter::raw(QString id)
{
    auto asking = m_gmail->raw(id);
    co_return co_await std::move(asking);
}

QCoro::Task<QByteArray> GmailAdapter::attachment(QString message, QString id)
{
    auto asking = m_gmail->attachment(message, id);
    co_return co_await std::move(asking);
}

QCoro::Task<QStringList> GmailAdapter::list(std::optional<QString> q, std::optional<QString> label, int max)
{
    auto asking = m_gmail->list(q, label, max);
    co_return co_await std::move(asking);
}

QCoro::Task<GmailApi::Page> GmailAdapter::page(std::optional<QString> label, std::optional<QString> token, int size)
{
    auto asking = m_gmail->page(label, token, size);
    Gmail::Page one = co_await std::move(asking);
    // The token for the following page passes through untouched; handing it back as `token`
    // continues the listing.
    co_return Page{std::move(one.ids), std::move(one.next)};
}

QCoro::Task<QList<Mail>> GmailAdapter::thread(QString id)
{
    auto asking = m_gmail->thread(id);
    const QList<GMessage> messages = co_await std::move(asking);
    // Rows keep the order in which the client lists the messages, and an empty answer gives an
    // empty list.
    QList<Mail> rows;
    for (const GMessage &message : messages)
        rows.append(message.mail(m_gmail->address()));
    co_return rows;
}

QCoro::Task<> GmailAdapter::modify(QString id, QSet<QString> add, QSet<QString> remove)
{
    auto changing = m_gmail->modify(id, add, remove);
    co_await std::move(changing);
}

// Builds the path from its parts, so id "18c" with verb "trash" posts to "messages/18c/trash". The
// answer is dropped; success is simply the lack of an exception.
QCoro::Task<> GmailAdapter::post(QString id, QString verb)
{
    // The client checks the whole path, so an id of another form never makes a request.
    auto posting = m_gmail->call(QStringLiteral("messages/") + id + QLatin1Char('/') + verb, {}, "POST");
    co_await std::move(posting);
}

QCoro::Task<> GmailAdapter::trash(QString id)
{
    auto posting = post(id, QStringLiteral("trash"));
    co_await std::move(posting);
}

QCoro::Task<> GmailAdapter::untrash(QString id)
{
    auto posting = post(id, QStringLiteral("untrash"));
    co_await std::move(posting);
}

QCoro::Task<QList<Labels::GmailItem>> GmailAdapter::labels()
{
    auto asking = m_gmail->call<GLabels>(QStringLiteral("labels"));
    const GLabels answer = co_await std::move(asking);
    QList<Labels::GmailItem> items;
    // An answer without a label list counts as an empty one. value_or returns a list by value,
    // which the loop keeps alive until it ends. The braces fill the item by position, and a label
    // without a color gets no background.
    for (const GLabels::Item &item : answer.labels.value_or(QList<GLabels::Item>()))
        items.append({item.id, item.name, item.type, item.labelListVisibility,
                      item.color ? item.color->backgroundColor : std::nullopt});
    co_return items;
}

QCoro::Task<Labels::GmailItem> GmailAdapter::createLabel(QJsonObject body)
{
    // The body is passed without a move because its name may still be read after the await.
    auto asking = m_gmail->call<GCreatedLabel>(QStringLiteral("labels"), {}, "POST", body);
    const GCreatedLabel created = co_await std::move(asking);
    Labels::GmailItem item;
    item.id = created.id;
    // If the answer carries no name, the requested one stands in: a body with name "Work" and an
    // answer with just an id still gives "Work".
    item.name = created.name.value_or(body.value(QStringLiteral("name")).toString());
    co_return item;
}

QCoro::Task<> GmailAdapter::batchDelete(QJsonObject body)
{
    auto posting = m_gmail->call(QStringLiteral("messages/batchDelete"), {}, "POST", body);
    co_await std::move(posting);
}

QCoro::Task<std::optional<QString>> GmailAdapter::messageId(QString id)
{
    auto asking = m_gmail->metadata(id);
    const std::optional<GMessage> message = co_await std::move(asking);
    if (!message)
        co_return std::nullopt;
    co_return message->header(QStringLiteral("Message-ID"));
}

QCoro::Task<> GmailAdapter::send(QByteArray raw, std::optional<QString> thread)
{
    auto sending = m_gmail->send(raw, thread);
    co_await std::move(sending);
}

QCoro::Task<QString> GmailAdapter::saveDraft(std::optional<QString> id, QByteArray raw, std::optional<QString> thread)
{
    auto saving = m_gmail->saveDraft(id, raw, thread);
    co_return co_await std::move(saving);
}

QCoro::Task<> GmailAdapter::deleteDraft(QString id)
{
    auto deleting = m_gmail->deleteDraft(id);
    co_await std::move(deleting);
}

QCoro::Task<QList<SendAs>> GmailAdapter::aliases()
{
    auto asking = m_gmail->aliases();
    const QList<GSendAs::Item> items = co_await std::move(asking);
    QList<SendAs> out;
    // Every identity the client returns is kept, in its order. The fields are filled by position,
    // so reordering SendAs would silently mix up the two strings that come first.
    for (const GSendAs::Item &item : items)
        out.append({item.sendAsEmail, item.displayName, item.isPrimary, item.verificationStatus});
    co_return out;
}
