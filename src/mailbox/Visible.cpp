#include "mailbox/Visible.h"

#include "mailbox/InboxSort.h"
#include "model/Address.h"
#include "model/MailOrder.h"
#include "mailbox/Mailbox.h"
#include "model/Waiting.h"

#include <algorithm>

namespace Visible {

namespace {

const QString trash = QStringLiteral("TRASH");
const QString spam = QStringLiteral("SPAM");

// The Snoozed place lists one row per snoozed conversation, earliest wake-up first.
QList<Mail> snoozedRows(const Mailbox &box)
{
    QList<Snoozed> records = box.snoozed();
    std::stable_sort(records.begin(), records.end(),
                     [](const Snoozed &a, const Snoozed &b) { return a.until < b.until; });
    QList<Mail> rows;
    for (const Snoozed &record : std::as_const(records)) {
        const auto cached = std::find_if(box.mails().begin(), box.mails().end(), [&](const Mail &mail) {
            return mail.account == record.account && mail.thread == record.thread;
        });
        // A conversation that left the cache is still listed through its own copy.
        std::optional<Mail> row;
        if (cached != box.mails().end())
            row = *cached;
        else if (!record.mails.isEmpty())
            row = record.mails.last();
        if (row && (!box.accountFilter() || row->account == *box.accountFilter()))
            rows.append(*row);
    }
    return rows;
}

bool inPlace(const Mailbox &box, const Mail &mail, const QSet<QString> &waiting, const QSet<QString> &reminded,
             const QSet<QString> &followUps)
{
    switch (box.folder()) {
    case Folder::inbox:
        return mail.labels.contains(Mail::inboxLabel) || followUps.contains(mail.threadKey());
    case Folder::starred:
        return mail.labels.contains(QStringLiteral("STARRED"));
    case Folder::waiting:
        return waiting.contains(mail.id()) || reminded.contains(mail.threadKey());
    case Folder::sent:
        return mail.labels.contains(QStringLiteral("SENT"));
    case Folder::all:
        return !mail.labels.contains(trash) && !mail.labels.contains(spam);
    case Folder::labels:
        return box.label() && mail.account == box.label()->account && mail.labels.contains(box.label()->label);
    case Folder::calendar:  // the calendar place shows no mail
    case Folder::scheduled: // scheduled mail is listed from the timed records
    case Folder::snoozed:   // only reached with a search, handled before
        return false;
    }
    return false;
}

} // namespace

bool snippetsPlaceRows(const Mailbox &box)
{
    return !Address::trimmed(box.search()).isEmpty() || box.folder() == Folder::waiting;
}

QList<Mail> compute(const Mailbox &box, const QDateTime &now)
{
    const bool searching = !Address::trimmed(box.search()).isEmpty();
    if (box.folder() == Folder::snoozed && !searching)
        return snoozedRows(box);

    const bool waitingPlace = box.folder() == Folder::waiting;
    const QSet<QString> waiting = waitingPlace ? Waiting::shown(box.mails(), box.settings().notWaiting) : QSet<QString>();
    const QSet<QString> reminded = waitingPlace ? box.remindedKeys() : QSet<QString>();
    const QSet<QString> followUps = box.folder() == Folder::inbox ? box.followUpKeys() : QSet<QString>();

    std::unique_ptr<SearchFilter> query;
    if (searching && box.hooks.search)
        query = box.hooks.search(box.search());
    QSet<QString> mine;
    QSet<QString> imap;
    for (const Account &account : box.accounts()) {
        mine.insert(account.email.toLower());
        if (account.isImap())
            imap.insert(account.email);
    }
    if (query)
        query->read(box.searchText());
    QSet<QString> attachments;
    if (query && query->attachment() && !box.demo() && box.hooks.withAttachments)
        attachments = box.hooks.withAttachments();

    const std::optional<QString> &accountFilter = box.accountFilter();
    const std::optional<QString> category =
        box.folder() == Folder::inbox && box.category() ? std::optional(Categories::raw(*box.category())) : std::nullopt;

    // Rows are picked by position and copied once at the end: the list is read often.
    const QList<Mail> &mails = box.mails();
    QList<qsizetype> kept;
    QSet<std::pair<QString, QString>> conversations; // (account, thread), no key text made
    conversations.reserve(mails.size());
    const bool grouped = box.settings().conversationView;
    for (qsizetype i = 0; i < mails.size(); ++i) {
        const Mail &mail = mails[i];
        if (accountFilter && mail.account != *accountFilter)
            continue;
        if (searching) {
            // A server hit already matched the words; an IMAP server's hit still has to
            // pass the operators here, a Gmail hit stands as the server found it.
            if (box.searchHits().contains(mail.id())) {
                if (imap.contains(mail.account) && !(query && query->filters(mail, i, mine, attachments, now)))
                    continue;
            } else if (!(query && query->matches(mail, i, mine, attachments, now))) {
                continue;
            }
            const bool scoped = query ? query->scope(mail) : !mail.labels.contains(trash) && !mail.labels.contains(spam);
            if (!scoped)
                continue;
        } else {
            if (!inPlace(box, mail, waiting, reminded, followUps))
                continue;
            if (category && mail.category != *category)
                continue;
        }
        // One row per conversation: its newest row that passed.
        if (grouped) {
            const qsizetype before = conversations.size();
            conversations.insert({mail.account, mail.thread});
            if (conversations.size() == before)
                continue;
        }
        kept.append(i);
    }

    if (box.folder() == Folder::inbox && !searching)
        kept = InboxSorts::order(box.settings().inboxSort, mails, kept);
    if (!followUps.isEmpty())
        std::stable_partition(kept.begin(), kept.end(),
                              [&](qsizetype i) { return followUps.contains(mails[i].threadKey()); });
    QList<Mail> rows;
    rows.reserve(kept.size());
    for (qsizetype i : std::as_const(kept))
        rows.append(mails[i]);
    return rows;
}

QList<Mail> conversation(const Mailbox &box, const Mail &mail)
{
    if (!box.settings().conversationView)
        return {mail};
    QList<Mail> thread;
    for (const Mail &row : box.mails())
        if (row.account == mail.account && row.thread == mail.thread)
            thread.append(row);
    // Oldest first in the list's own order: the last is the message the list takes as newest.
    std::stable_sort(thread.begin(), thread.end(), [](const Mail &a, const Mail &b) { return MailOrder::newer(b, a); });
    return thread;
}

} // namespace Visible
