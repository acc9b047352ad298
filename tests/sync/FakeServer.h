/*
 * Each answer comes from a public member that a test fills beforehand, and what the caller asked
 * is appended to another member to be checked afterwards. Nearly every call first sleeps a
 * millisecond, so its caller really suspends, and a failure member is looked at only after that
 * sleep. These sleeps are the calls' own: the inherited `hold` does not stop them. Edits are
 * recorded without being applied to `messages`, so a label listing still goes by the labels the
 * test gave.
 */
#pragma once

// FakeGmail with the on-demand side of the Gmail client: listings, pages, threads, label
// edits, labels, Trash, drafts and sending, each recorded for the tests to read.

#include "FakeGmail.h"

class FakeServer : public FakeGmail {
public:
    // list(): the answer to a query; a label listing gives the label's ids from `order`.
    QStringList listAnswer;
    bool failList = false;
    QList<std::tuple<std::optional<QString>, std::optional<QString>, int>> listCalls;
    // page(): the ids of each label ("" = all mail), handed out `size` at a time.
    QMap<QString, QStringList> pageIds;
    QList<std::optional<QString>> pageTokens;
    bool failPage = false;
    QList<Mail> threadRows;
    QStringList trashed;
    QList<std::tuple<QString, QSet<QString>, QSet<QString>>> modified;
    // Thrown by modify() alone, as a copy, so it fails each call until the test clears it; trash()
    // and untrash() don't look at it.
    std::optional<MailError> failChange;
    QList<Labels::GmailItem> labelItems;
    int labelCalls = 0;
    QList<QJsonObject> created;
    QList<qsizetype> deleted; // sizes of batch deletes
    QMap<QString, ReplyIds> replyIdsOf;
    QList<QByteArray> sent;
    std::optional<MailError> failSend;
    QStringList deletedDrafts;
    bool failDeleteDraft = false;
    QList<std::optional<QString>> savedDraftIds;
    std::optional<QList<SendAs>> aliasAnswer; // none: the request fails

    QCoro::Task<QStringList> list(std::optional<QString> q, std::optional<QString> label, int max) override
    {
        // Recorded before the wait, so a call still in flight or about to fail is already counted.
        listCalls.append({q, label, max});
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (failList)
            throw MailError::http(500, QStringLiteral("Backend Error"));
        // A query wins over a label, and the label is then ignored. Without a query the label must
        // be set, as it is dereferenced below.
        if (q)
            co_return listAnswer.mid(0, max);
        QStringList ids;
        for (const QString &id : order)
            if (messages.value(id).labels.contains(*label))
                ids.append(id);
        co_return ids.mid(0, max);
    }
    QCoro::Task<Page> page(std::optional<QString> label, std::optional<QString> token, int size) override
    {
        pageTokens.append(token);
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (failPage)
            throw MailError::http(503, QStringLiteral("Service Unavailable"));
        const QStringList ids = pageIds.value(label.value_or(QString()));
        // The token is simply the offset of the next id. With five ids and a size of 2, the pages
        // start at 0, 2 and 4 and hand out "2", then "4", then no token, since 4 + 2 is not below
        // 5.
        const int from = token ? token->toInt() : 0;
        Page out{ids.mid(from, size), std::nullopt};
        if (from + size < ids.size())
            out.next = QString::number(from + size);
        co_return out;
    }
    // Answers the same rows for any id, and without a wait, unlike its neighbours.
    QCoro::Task<QList<Mail>> thread(QString) override { co_return QList(threadRows); }
    QCoro::Task<> modify(QString id, QSet<QString> add, QSet<QString> remove) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (failChange)
            throw *failChange;
        // Reached only when the change was not refused, so `modified` lists successful edits
        // alone.
        modified.append({id, add, remove});
    }
    QCoro::Task<> trash(QString id) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        trashed.append(id);
    }
    QCoro::Task<> untrash(QString id) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        // Taken out again, so `trashed` holds what is in Trash now, not a history of calls.
        trashed.removeAll(id);
    }
    QCoro::Task<QList<Labels::GmailItem>> labels() override
    {
        ++labelCalls;
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return QList(labelItems); // a copy: the task would take the member over
    }
    QCoro::Task<Labels::GmailItem> createLabel(QJsonObject body) override
    {
        created.append(body);
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        // The number is the count of labels asked for so far: the first one gets "Label_new1". The
        // item joins `labelItems`, so a later labels() lists it too.
        Labels::GmailItem item{QStringLiteral("Label_new%1").arg(created.size()), body.value("name").toString(), "user", {}, {}};
        labelItems.append(item);
        co_return item;
    }
    QCoro::Task<> batchDelete(QJsonObject body) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        deleted.append(body.value("ids").toArray().size());
    }
    QCoro::Task<ReplyIds> replyIds(QString id) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return replyIdsOf.value(id);
    }
    QCoro::Task<> send(QByteArray raw, std::optional<QString>) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (failSend)
            throw *failSend;
        sent.append(raw);
    }
    QCoro::Task<QString> saveDraft(std::optional<QString> id, QByteArray raw, std::optional<QString>) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        savedDraftIds.append(id);
        // Drafts share `sent` with send(), in order of completion, but `failSend` does not affect
        // them. A draft saved without an id comes back as "r-new".
        sent.append(raw);
        co_return id.value_or(QStringLiteral("r-new"));
    }
    QCoro::Task<> deleteDraft(QString id) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (failDeleteDraft)
            throw MailError::http(404, QStringLiteral("Not Found"));
        deletedDrafts.append(id);
    }
    QCoro::Task<QList<SendAs>> aliases() override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        // An empty list is a successful answer with no aliases; only an unset one fails.
        if (!aliasAnswer)
            throw MailError::http(500, QStringLiteral("Backend Error"));
        co_return QList(*aliasAnswer);
    }
};
