/*
 * Decides which newly arrived mails get an out-of-office answer and sends those answers. handle
 * checks the switch and the end date, then puts each row through shouldReply, builds the answer
 * with reply and starts sendReply without waiting for it. The weekly limit rests on the stored map
 * of sender to last answer, which handle writes before the send begins. Addresses are compared in
 * lower case throughout.
 */
#include "time/Vacation.h"

#include "prefs/Prefs.h"
#include "model/Address.h"
#include "model/Contacts.h"
#include "mailbox/Mailbox.h"
#include "platform/Clock.h"
#include "platform/Failure.h"

#include <QUuid>

namespace Vacation {

namespace {

const QSet<QString> excluding{QStringLiteral("SENT"), QStringLiteral("SPAM"), QStringLiteral("TRASH"),
                              QStringLiteral("CATEGORY_PROMOTIONS"), QStringLiteral("CATEGORY_SOCIAL"),
                              QStringLiteral("CATEGORY_UPDATES"), QStringLiteral("CATEGORY_FORUMS")};

// Runs on after handle has returned, so `outgoing` must outlive the send. The draft is taken by
// value for the same reason.
QCoro::Task<> sendReply(Outgoing *outgoing, Draft draft)
{
    // Copied first because the draft is moved away before the catch block needs its account.
    const QString account = draft.from;
    try {
        co_await outgoing->send(std::move(draft));
    } catch (...) {
        const QString error = QStringLiteral("Out-of-office reply not sent: ") + describe(std::current_exception());
        Mailbox::shared().changeErrors([&](ErrorTexts &errors) { errors.insert(account, error); });
    }
}

} // namespace

bool shouldReply(const Mail &mail, const QSet<QString> &mine, const QDateTime &since, const QDateTime &until,
                 const QHash<QString, QDateTime> &replied, const QDateTime &now, const QSet<QString> &blocked)
{
    // The mail must be less than a day old, so old mail that a sync brings in late gets no answer:
    // at Tuesday 10:00, one dated Monday 10:00 is refused and one dated 10:01 passes.
    if (!(now < until) || mail.date < since || !(mail.date > now.addSecs(-86400)))
        return false;
    if (!mail.labels.contains(Mail::inboxLabel) || mail.labels.intersects(excluding))
        return false;
    if (mail.bulk.value_or(false))
        return false;
    const QString sender = mail.fromEmail.toLower();
    // No "@": also a null sender (bounces), which must never be answered.
    if (!sender.contains(u'@'))
        return false;
    QSet<QString> own;
    for (const QString &address : mine)
        own.insert(address.toLower());
    if (own.contains(sender) || Contacts::isAutomated(sender))
        return false;
    // The second lookup keeps the "@", which is how whole-domain entries are written. `blocked`
    // must already be in lower case.
    if (blocked.contains(sender) || blocked.contains(sender.mid(sender.lastIndexOf(u'@'))))
        return false;
    bool addressed = false;
    for (const Address::Pair &pair : Address::list(mail.to) + Address::list(mail.cc))
        addressed = addressed || own.contains(pair.email.toLower());
    if (!addressed)
        return false;
    // Exactly seven days (604800 seconds) after the last answer is still too soon; one second more
    // is enough.
    const auto last = replied.constFind(sender);
    return last == replied.cend() || last->secsTo(now) > 604800;
}

Draft reply(const Mail &mail, const QString &subject, const QString &body, const QString &signature)
{
    Draft draft;
    draft.slot = QStringLiteral("new-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    draft.from = mail.account;
    draft.to = mail.fromEmail;
    draft.subject = subject;
    draft.body = signature.isEmpty() ? body : body + QStringLiteral("\n\n-- \n") + signature;
    draft.thread = mail.thread;
    draft.replyTo = mail;
    draft.autoReply = true;
    return draft;
}

void handle(const QList<Mail> &rows, Outgoing &outgoing)
{
    Prefs &prefs = Prefs::shared();
    Mailbox &box = Mailbox::shared();
    if (!prefs.vacationOn() || box.demo())
        return;
    const QDateTime now = Clock::shared().now();
    if (now >= prefs.vacationUntil()) {
        prefs.setVacationOn(false);
        return;
    }
    QSet<QString> blocked;
    for (const QString &entry : prefs.blocked())
        blocked.insert(entry.toLower());
    const QSet<QString> mine = box.myAddresses();
    QSet<QString> answered;
    for (const Mail &mail : rows) {
        // Mail the rules took out of the inbox gets nothing.
        const auto &cached = box.mails();
        // The cached row may have newer labels than the one passed in. A mail not found in the
        // cache is judged by its own labels.
        const auto row = std::find_if(cached.cbegin(), cached.cend(), [&](const Mail &one) {
            return one.account == mail.account && one.gid == mail.gid;
        });
        if (row != cached.cend() && !row->labels.contains(Mail::inboxLabel))
            continue;
        // Read again for each row, because an earlier pass of this loop may have added a sender.
        auto replied = prefs.vacationReplied();
        QHash<QString, QDateTime> dates;
        for (auto entry = replied.cbegin(); entry != replied.cend(); ++entry)
            dates.insert(entry.key(), entry.value());
        if (!shouldReply(mail, mine, prefs.vacationSince(), prefs.vacationUntil(), dates, now, blocked))
            continue;
        const QString sender = mail.fromEmail.toLower();
        if (answered.contains(sender))
            continue;
        answered.insert(sender);
        // Stored before the send starts, so a later batch arriving while it is still under way
        // finds the sender already answered.
        replied.insert(sender, now);
        prefs.setVacationReplied(replied);
        sendReply(&outgoing, reply(mail, prefs.vacationSubject(), prefs.vacationBody(), outgoing.signature(mail.account)));
    }
}

} // namespace Vacation
