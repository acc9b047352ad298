/*
 * Runs the user's mail rules over rows one at a time, awaiting the server between steps. Each row
 * goes through the blocked-sender check, then the combined rule effect, then up to two label
 * changes, and what succeeded is written to the mailbox's list. Because that list can change
 * during an await, edits are applied to the row as it stands then, not to the copy passed in.
 * Failed label changes are recorded on the account and the run goes on.
 */
#include "rules/Rules.h"

#include "prefs/Prefs.h"
#include "mailbox/Blocked.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Failure.h"
#include "sync/Sync.h"

#include <algorithm>

namespace {

const QString unreadLabel = QStringLiteral("UNREAD");

bool unreadInInbox(const Mail &mail)
{
    return mail.labels.contains(unreadLabel) && mail.labels.contains(Mail::inboxLabel);
}

// Returns a copy, so the result stays valid when the list changes during a later await.
std::optional<Mail> listed(const Mailbox &box, const QString &id)
{
    const QList<Mail> &mails = box.mails();
    const auto at = std::find_if(mails.cbegin(), mails.cend(), [&](const Mail &m) { return m.id() == id; });
    return at == mails.cend() ? std::nullopt : std::optional<Mail>(*at);
}

// Replaces the list's row of that id (as it is now) by `edit` of it.
void patchListed(Mailbox &box, const QString &id, const std::function<Mail(const Mail &)> &edit)
{
    box.changeMails([&](QList<Mail> &mails) {
        for (Mail &mail : mails)
            if (mail.id() == id)
                mail = edit(mail);
    });
    if (box.hooks.badgeUpdate)
        box.hooks.badgeUpdate();
}

void recordError(Mailbox &box, const QString &account, std::exception_ptr error)
{
    const QString description = describe(std::move(error));
    box.changeErrors([&](ErrorTexts &errors) { errors.insert(account, description); });
}

// One server change; the failure, when there is one, is recorded on the account.
QCoro::Task<bool> change(Sync *sync, Mail mail, QSet<QString> add, QSet<QString> remove)
{
    // A failure ends here as false plus an error text on the account. Callers must look at the
    // result before they patch the list.
    std::exception_ptr failure;
    try {
        auto changing = sync->modify(mail, std::move(add), std::move(remove));
        co_await std::move(changing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        recordError(sync->mailbox(), mail.account, failure);
    co_return !failure;
}

QCoro::Task<bool> hasAttachment(Sync *sync, Mail mail)
{
    try {
        auto loading = sync->body(std::move(mail));
        const Opened opened = co_await std::move(loading);
        co_return !opened.attachments.isEmpty();
    } catch (...) {
        co_return false; // a body that can't be loaded counts as having none
    }
}

QCoro::Task<std::optional<QString>> labelID(Sync *sync, QString name, QString account)
{
    try {
        auto finding = sync->labelID(std::move(name), std::move(account));
        co_return co_await std::move(finding);
    } catch (...) {
        co_return std::nullopt; // that label is left out
    }
}

} // namespace

Mail Rules::patched(const Mail &mail, const QSet<QString> &add, const QSet<QString> &remove,
                    const std::optional<QString> &category)
{
    Mail copy = mail;
    copy.labels.unite(add);
    copy.labels.subtract(remove);
    if (category)
        copy.category = *category;
    return copy;
}

QCoro::Task<Rules::Run> Rules::apply(QList<Mail> rows, Sync *sync)
{
    Mailbox &box = sync->mailbox();
    Run run;
    // Demo mode applies no rules and changes nothing; it just reports the unread inbox rows.
    if (box.demo()) {
        for (const Mail &row : rows)
            if (unreadInInbox(row))
                run.unread.append(row);
        co_return run;
    }
    // The rules are copied once for the whole run, while blocked senders and muted threads are
    // read afresh for each row, so changes to those during an await count for later rows.
    const QList<MailRule> rules = Prefs::shared().rules();
    // Bodies are loaded only if some rule tests for attachments, as that means an extra await for
    // each row.
    const bool needBodies = std::any_of(rules.cbegin(), rules.cend(),
                                        [](const MailRule &rule) { return rule.field == MailRule::Field::attachment; });
    QList<Mail> kept;
    for (const Mail &row : rows) {
        if (!row.labels.contains(Mail::inboxLabel))
            continue;
        const QString id = row.id();
        if (Blocked::matches(Prefs::shared().blocked(), row.fromEmail)) {
            const QSet<QString> add{QStringLiteral("TRASH")};
            const QSet<QString> remove{Mail::inboxLabel};
            auto trashing = change(sync, row, add, remove);
            // The list is changed only after the server accepted the move. Either way the row
            // stays out of kept and so out of the unread result.
            if (co_await std::move(trashing)) {
                patchListed(box, id, [&](const Mail &mail) { return patched(mail, add, remove, std::nullopt); });
                ++run.changed;
            }
            continue; // the rules never see it, moved or not
        }
        bool attachment = false;
        if (needBodies) {
            auto loading = hasAttachment(sync, row);
            attachment = co_await std::move(loading);
        }
        const bool muted = Prefs::shared().mutedThreads().contains(row.threadKey());
        const std::optional<Account> account = box.account(row.account);
        const bool imap = account && account->isImap();
        const MailRule::Effect effect = MailRule::effect(rules, row, attachment, muted, imap);

        QSet<QString> add = effect.add;
        for (const QString &name : effect.labelNames) {
            auto finding = labelID(sync, name, row.account);
            const std::optional<QString> found = co_await std::move(finding);
            // A label the row already has is not added again, so it causes no server call by
            // itself.
            if (found && !row.labels.contains(*found))
                add.insert(*found);
        }
        if (add.isEmpty() && effect.remove.isEmpty() && !effect.category) {
            kept.append(row);
            continue;
        }

        // The copy gathers what has taken effect for this row, while added and removed keep the
        // label changes apart so that they can be replayed on the current list row.
        Mail copy = row;
        QSet<QString> added;
        QSet<QString> removed;
        if (effect.category) {
            // The category alone: the reply verdict may have changed during the awaits.
            sync->store().setCategory(*effect.category, row);
            copy.category = *effect.category;
        }
        // Takes INBOX out of the first change. If an effect removes UNREAD and INBOX, the first
        // call removes UNREAD and the second INBOX; when the first fails, the second isn't tried
        // and the mail stays in the inbox.
        QSet<QString> remove = effect.remove;
        remove.remove(Mail::inboxLabel);
        bool flagsDone = true;
        if (!add.isEmpty() || !remove.isEmpty()) {
            auto changing = change(sync, copy, add, remove);
            flagsDone = co_await std::move(changing);
            if (flagsDone) {
                copy.labels.unite(add);
                copy.labels.subtract(remove);
                added = add;
                removed = remove;
            }
        }
        // Leaving the inbox comes last, on its own, and only after the flags went through.
        if (flagsDone && effect.remove.contains(Mail::inboxLabel)) {
            auto leaving = change(sync, copy, {}, {Mail::inboxLabel});
            if (co_await std::move(leaving)) {
                removed.insert(Mail::inboxLabel);
                copy.labels.remove(Mail::inboxLabel);
            }
        }
        // Compares the result with the row as it came in, so a row counts once however many steps
        // changed it.
        if (!(copy == row))
            ++run.changed;
        // A row that left the list during the awaits is not put back. One still there gets only
        // the label changes the server accepted, plus the category, which was stored locally.
        if (listed(box, id))
            patchListed(box, id, [&](const Mail &mail) { return patched(mail, added, removed, effect.category); });
        kept.append(copy);
    }
    if (run.changed > 0)
        box.reselect();
    for (const Mail &copy : kept) {
        // Takes the row's present state, so mail read while the rules ran is not reported as
        // unread. The copy stands in when the row is no longer listed.
        const Mail now = listed(box, copy.id()).value_or(copy);
        if (unreadInInbox(now))
            run.unread.append(now);
    }
    co_return run;
}

QString Rules::changedText(int changed)
{
    return changed == 1 ? QStringLiteral("Changed 1 message.") : QStringLiteral("Changed %1 messages.").arg(changed);
}

QCoro::Task<QString> Rules::runNow(Sync *sync)
{
    // The rows are collected before the first await, so mail arriving during the run isn't part of
    // it.
    QList<Mail> inboxRows;
    for (const Mail &mail : sync->mailbox().mails())
        if (mail.labels.contains(Mail::inboxLabel))
            inboxRows.append(mail);
    auto running = apply(std::move(inboxRows), sync);
    const Run run = co_await std::move(running);
    co_return changedText(run.changed);
}
