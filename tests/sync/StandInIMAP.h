#pragma once

#include "platform/Failure.h"
#include "imap/IMAPApi.h"

#include <functional>

// The IMAP calls a test answers; the others go to `behind` (an engine's paired calls) or,
// without one, act as when no IMAP engine is there: a failure, or nothing for the calls
// the sync engine skips then.
struct StandInIMAP : IMAPApi {
    IMAPApi *behind = nullptr;
    std::function<QCoro::Task<>(Account)> onPass;
    std::function<QCoro::Task<>(Account, Mail, QSet<QString>, QSet<QString>)> onModify;
    std::function<QCoro::Task<QStringList>(QString, Account, std::optional<QString>)> onSearch;
    std::function<QCoro::Task<>(Account)> onLoadOlder;
    std::function<QCoro::Task<>(Draft, QByteArray)> onSend;
    std::function<QCoro::Task<ReplyIds>(Mail)> onReplyIds;

    IMAPApi &next()
    {
        if (!behind)
            throw TextFailure(QStringLiteral("This build can't reach this account's server."));
        return *behind;
    }

    QCoro::Task<> pass(Account account) override { return onPass ? onPass(account) : next().pass(account); }
    QCoro::Task<Opened> body(Mail mail) override { return next().body(mail); }
    QCoro::Task<QByteArray> raw(Mail mail) override { return next().raw(mail); }
    QCoro::Task<QByteArray> attachment(Attachment attachment) override { return next().attachment(attachment); }
    void remove(const QString &address) override
    {
        if (behind)
            behind->remove(address);
    }
    QCoro::Task<> open(MailLabel label) override { return next().open(label); }
    QCoro::Task<QStringList> search(QString query, Account account, std::optional<QString> criteria) override
    {
        if (onSearch)
            return onSearch(query, account, criteria);
        if (behind)
            return behind->search(query, account, criteria);
        return none<QStringList>();
    }
    QCoro::Task<> loadOlder(Account account) override
    {
        if (onLoadOlder)
            return onLoadOlder(account);
        if (behind)
            return behind->loadOlder(account);
        return nothing();
    }
    QCoro::Task<> modify(Account account, Mail mail, QSet<QString> add, QSet<QString> remove) override
    {
        return onModify ? onModify(account, mail, add, remove) : next().modify(account, mail, add, remove);
    }
    QCoro::Task<> untrash(Mail mail) override { return next().untrash(mail); }
    QCoro::Task<QList<MailLabel>> labels(Account account) override { return next().labels(account); }
    QCoro::Task<> emptyTrash(Account account) override { return next().emptyTrash(account); }
    QCoro::Task<> send(Draft draft, QByteArray raw) override { return onSend ? onSend(draft, raw) : next().send(draft, raw); }
    QCoro::Task<ReplyIds> replyIds(Mail mail) override
    {
        if (onReplyIds)
            return onReplyIds(mail);
        if (behind)
            return behind->replyIds(mail);
        return none<ReplyIds>();
    }

private:
    template <typename T>
    static QCoro::Task<T> none()
    {
        co_return T();
    }
    static QCoro::Task<> nothing() { co_return; }
};
