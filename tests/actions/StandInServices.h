/*
 * Lets a test play the engine for the mail actions. Constructing the object registers it for both
 * interfaces; from then on an action's call lands in an override here, which passes its arguments
 * to the matching std::function and awaits the result. Calls on a list are broken into one hook
 * call per message, so a test writes its hook for a single mail. Hooks may be filled or replaced
 * after construction, since each override looks at its member when called.
 */
#pragma once

#include "actions/Actions.h"
#include "platform/Failure.h"

#include <functional>

// What the mail actions ask of the engine, answered by whichever members a test fills;
// handed in while it lives. An empty member that owes an answer fails (no server, as
// without services); one that only changes the server does nothing.
struct StandInServices : Actions::Services, Actions::Signatures {
    StandInServices()
    {
        Actions::use(this);
        Actions::useSignatures(this);
    }
    ~StandInServices() override
    {
        // Clears the registration and does not put back an earlier object, so two of these should
        // not overlap in one test.
        Actions::use(nullptr);
        Actions::useSignatures(nullptr);
    }
    // The registered pointer is this object's address; a copy's destructor would clear the
    // registration while the first object still lives.
    StandInServices(const StandInServices &) = delete;
    StandInServices &operator=(const StandInServices &) = delete;

    // A hook that is a capturing lambda coroutine reads its captures from the closure stored here,
    // so it must not be replaced while one of its calls is suspended.
    std::function<QCoro::Task<>(Mail, Actions::Labels, Actions::Labels)> onModify;
    std::function<QCoro::Task<>(Mail)> onUntrash;
    std::function<QCoro::Task<>(Draft)> onSend;
    std::function<QCoro::Task<QList<MailLabel>>(QString)> onLabels;
    std::function<QCoro::Task<>(Account, Mail, QString)> onImapMove;
    std::function<QCoro::Task<>()> onReload;
    std::function<QCoro::Task<>(MailLabel)> onOpenLabel;
    std::function<QCoro::Task<>(QString)> onEmptyTrash;
    std::function<QCoro::Task<QSet<QString>>(QString, QStringList)> onSearch;
    std::function<QCoro::Task<QString>(Draft)> onSaveDraft;
    std::function<bool(const QString &)> onIsIMAP;
    std::function<QCoro::Task<>(QString, QString)> onDeleteDraft;
    std::function<QCoro::Task<bool>(QString, QString)> onSentHolds;
    std::function<QString(const QString &)> onSignature;

    QCoro::Task<> modify(Mail mail, Actions::Labels add, Actions::Labels remove) override
    {
        if (onModify)
            co_await onModify(mail, add, remove);
    }
    // Several messages: each as onModify hears one, the first failure ending the set.
    QCoro::Task<> modify(QList<Mail> mails, Actions::Labels add, Actions::Labels remove) override
    {
        // The list is a by-value parameter kept in the coroutine frame, so the reference stays
        // valid across each co_await.
        for (const Mail &mail : mails)
            if (onModify)
                co_await onModify(mail, add, remove);
    }
    QCoro::Task<> untrash(Mail mail) override
    {
        if (onUntrash)
            co_await onUntrash(mail);
    }
    QCoro::Task<> untrash(QList<Mail> mails) override
    {
        for (const Mail &mail : mails)
            if (onUntrash)
                co_await onUntrash(mail);
    }
    // The callback is ignored: no hook receives it and it is never called.
    QCoro::Task<> send(Draft draft, std::function<void()>) override
    {
        // Thrown inside a coroutine, so the failure reaches the caller when it awaits the task,
        // not at the call itself.
        if (!onSend)
            throw TextFailure(QStringLiteral("Sending is not available yet."));
        co_await onSend(draft);
    }
    QCoro::Task<QList<MailLabel>> labels(QString address) override
    {
        if (!onLabels)
            throw TextFailure(QStringLiteral("No labels here."));
        co_return co_await onLabels(address);
    }
    QCoro::Task<> imapMove(Account account, QList<Mail> mails, QString folder) override
    {
        // Checked before the loop, so even an empty list fails without a hook. With one, a throw
        // at the second of three mails leaves the third unasked.
        if (!onImapMove)
            throw TextFailure(QStringLiteral("Moving IMAP mail is not available in this build."));
        for (const Mail &mail : mails)
            co_await onImapMove(account, mail, folder);
    }
    QCoro::Task<> reload() override
    {
        if (onReload)
            co_await onReload();
    }
    QCoro::Task<> openLabel(MailLabel label) override
    {
        if (onOpenLabel)
            co_await onOpenLabel(label);
    }
    QCoro::Task<> emptyTrash(QString address) override
    {
        if (onEmptyTrash)
            co_await onEmptyTrash(address);
    }
    QCoro::Task<QSet<QString>> search(QString query, QStringList accounts) override
    {
        // Without a hook a search succeeds with no hits instead of failing.
        if (!onSearch)
            co_return QSet<QString>();
        co_return co_await onSearch(query, accounts);
    }
    QCoro::Task<QString> saveDraft(Draft draft) override
    {
        if (!onSaveDraft)
            throw TextFailure(QStringLiteral("No server drafts here."));
        co_return co_await onSaveDraft(draft);
    }
    // Tests the hook first, because calling an empty std::function throws; without one, no address
    // counts as IMAP.
    bool isIMAP(const QString &address) override { return onIsIMAP && onIsIMAP(address); }
    QCoro::Task<> deleteDraft(QString address, QString id) override
    {
        if (onDeleteDraft)
            co_await onDeleteDraft(address, id);
    }
    QCoro::Task<bool> sentHolds(QString address, QString messageId) override
    {
        // No hook means "not found in Sent", an ordinary answer and not an error.
        if (!onSentHolds)
            co_return false;
        co_return co_await onSentHolds(address, messageId);
    }
    QString signature(const QString &from) override { return onSignature ? onSignature(from) : QString(); }
    void closePane() override {}
};
