#include "actions/Timers.h"

#include "actions/Actions.h"
#include "model/Mailbox.h"
#include "platform/Clock.h"
#include "time/When.h"

#include <QUuid>

namespace Timers {

void persist()
{
    if (!Mailbox::shared().demo() && persistHook)
        persistHook();
}

void drop(const Draft &draft)
{
    if (!draft.scheduledID)
        return;
    Mailbox::shared().changeScheduled(
        [&](QList<ScheduledMail> &list) { list.removeIf([&](const auto &one) { return one.id == *draft.scheduledID; }); });
    persist();
}

void keep(const Draft &draft)
{
    auto &box = Mailbox::shared();
    const QList<ScheduledMail> &scheduled = box.scheduled();
    const auto record = std::find_if(scheduled.cbegin(), scheduled.cend(), [&](const ScheduledMail &one) {
        return draft.scheduledID && one.id == *draft.scheduledID;
    });
    if (record == scheduled.cend()) {
        // Sent or cancelled meanwhile: nothing to keep it with.
        Draft unscheduled = draft;
        unscheduled.scheduledID.reset();
        Actions::close(unscheduled);
        return;
    }
    const QDateTime at = record->at;
    box.setDraft(std::nullopt);
    const auto &signature = Actions::hooks().signature;
    if (!draft.isEmpty(signature ? signature(draft.from) : QString())) {
        // The record keeps its id, time, answered message and Outbox mark.
        box.changeScheduled([&](QList<ScheduledMail> &list) {
            for (ScheduledMail &one : list) {
                if (one.id == *draft.scheduledID) {
                    one.draft = SavedDraft(draft);
                    one.remind = draft.remind;
                }
            }
        });
        persist();
    }
    Toast toast;
    toast.text = QStringLiteral("Still scheduled for ") + When::label(at, Clock::shared().now());
    toast.seconds = 3;
    box.setToast(toast);
}

void outbox(const Draft &draft)
{
    ScheduledMail entry;
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    entry.at = QDateTime::currentDateTimeUtc();
    entry.draft = SavedDraft(draft);
    entry.reply = draft.replyTo;
    entry.remind = draft.remind;
    entry.outbox = true;
    Mailbox::shared().changeScheduled([&](QList<ScheduledMail> &list) { list.append(entry); });
    persist();
}

void remember(const Draft &draft, const QDateTime &now)
{
    auto &box = Mailbox::shared();
    if (draft.remind <= 0 || box.demo())
        return;
    FollowUp reminder;
    reminder.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    reminder.account = draft.from;
    reminder.thread = draft.thread;
    reminder.subject = draft.subject;
    reminder.sent = now;
    reminder.due = now.addMSecs(qint64(draft.remind * 1000));
    box.changeFollowUps([&](QList<FollowUp> &list) { list.append(reminder); });
    persist();
}

QList<FollowUp> settle(const Mail &mail)
{
    auto &box = Mailbox::shared();
    QList<FollowUp> settled;
    for (const FollowUp &one : box.followUps())
        if (one.fired && one.account == mail.account && one.thread == mail.thread)
            settled.append(one);
    if (settled.isEmpty())
        return settled;
    box.changeFollowUps([&](QList<FollowUp> &list) { list.removeIf([&](const auto &one) { return settled.contains(one); }); });
    persist();
    return settled;
}

} // namespace Timers
