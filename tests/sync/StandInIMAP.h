/*
 * Each call is tried against the test's function first, where there is one, then against `behind`.
 * What happens when both are missing depends on the call: those routed through next() fail with a
 * TextFailure, while search, loadOlder, remove and movedTo quietly give an empty result. A test
 * therefore fills only the functions it cares about.
 */
#pragma once

#include "platform/Failure.h"
#include "imap/IMAPApi.h"

#include <functional>

// The IMAP calls a test answers; the others go to `behind` (the engine's own) or,
// without one, act as when no IMAP engine is there: a failure, or nothing for the calls
// the sync engine skips then.
struct StandInIMAP : IMAPApi {
    // Not owned: whoever sets it must keep it alive as long as calls may reach it.
    IMAPApi *behind = nullptr;
    std::function<QCoro::Task<>(Account)> onPass;
    std::function<QCoro::Task<>(Account, Mail, QSet<QString>, QSet<QString>)> onModify;
    std::function<QCoro::Task<QStringList>(QString, Account, std::optional<QString>)> onSearch;
    std::function<QCoro::Task<>(Account)> onLoadOlder;
    std::function<QCoro::Task<>(Draft, QByteArray)> onSend;
    std::function<QCoro::Task<QByteArray>(Account, Mail)> onRaw;

    // Most callers are plain functions, not coroutines, so there the failure is thrown by the call
    // itself, before any task exists to await. In modify(), a coroutine, it surfaces when the task
    // is awaited.
    IMAPApi &next()
    {
        if (!behind)
            throw TextFailure(QStringLiteral("This build can't reach this account's server."));
        return *behind;
    }

    QCoro::Task<> once(Account account) override { return onPass ? onPass(account) : next().once(account); }
    QCoro::Task<Opened> body(Account account, Mail mail) override { return next().body(account, mail); }
    QCoro::Task<QByteArray> raw(Account account, Mail mail) override
    {
        return onRaw ? onRaw(account, mail) : next().raw(account, mail);
    }
    QCoro::Task<QByteArray> attachment(Account account, Mail mail, QString path) override
    {
        return next().attachment(account, mail, path);
    }
    void remove(const QString &address) override
    {
        if (behind)
            behind->remove(address);
    }
    QCoro::Task<> open(Account account, QString folder, QString label) override
    {
        return next().open(account, folder, label);
    }
    QCoro::Task<QStringList> search(QString query, Account account, std::optional<QString> criteria) override
    {
        if (onSearch)
            return onSearch(query, account, criteria);
        if (behind)
            return behind->search(query, account, criteria);
        return none<QStringList>();
    }
    QCoro::Task<int> loadOlder(Account account) override
    {
        // The test's function returns no number, so counted() waits for it and reports 0 messages
        // loaded.
        if (onLoadOlder)
            return counted(onLoadOlder(account));
        if (behind)
            return behind->loadOlder(account);
        return none<int>();
    }
    // A set: each message as onModify hears one, the first failure ending the set.
    QCoro::Task<> modify(Account account, QList<Mail> mails, QSet<QString> add, QSet<QString> remove) override
    {
        if (!onModify) {
            co_await next().modify(account, mails, add, remove);
            co_return;
        }
        // One message at a time, each awaited before the next: if the second of three fails, the
        // first has been heard and the third never is. An empty set calls nothing and succeeds.
        for (const Mail &mail : mails)
            co_await onModify(account, mail, add, remove);
    }
    std::optional<std::pair<QString, quint32>> movedTo(const QString &key) const override
    {
        return behind ? behind->movedTo(key) : std::nullopt;
    }
    QCoro::Task<> untrash(Account account, QList<Mail> mails) override { return next().untrash(account, mails); }
    QCoro::Task<FolderListing> folderList(Account account) override { return next().folderList(account); }
    QCoro::Task<> emptyTrash(Account account) override { return next().emptyTrash(account); }
    QCoro::Task<> send(Account account, Draft draft, QByteArray raw, SMTP::Options options) override
    {
        // The test's function hears the draft and its bytes only; the account and the SMTP options
        // are dropped.
        return onSend ? onSend(draft, raw) : next().send(account, draft, raw, options);
    }

private:
    template <typename T>
    static QCoro::Task<T> none()
    {
        co_return T();
    }
    // Takes the task by value, so it lives in this coroutine's frame until the loading ends. A
    // failure in it passes on to the caller in place of the 0.
    static QCoro::Task<int> counted(QCoro::Task<> loading)
    {
        co_await std::move(loading);
        co_return 0;
    }
};
