/*
 * Implements the probes' Gmail requests as coroutines and hands them over as hooks. Each one
 * builds its own client for the given address inside the coroutine, so the client lives until its
 * answer has arrived. A failed request is not caught here; it reaches the probe that awaits the
 * hook.
 */
#include "app/GmailProbes.h"

#include "app/Probes.h"
#include "gmail/Gmail.h"

namespace GmailProbes {

namespace {

QCoro::Task<QString> fetchDraft(QString address, QString draftID)
{
    Gmail gmail(address);
    auto asking = gmail.call<GDraft>(QStringLiteral("drafts/") + draftID);
    // Returns the id the server reports, not the one asked for, so the draft test can compare the
    // two.
    const GDraft draft = co_await std::move(asking);
    co_return draft.id;
}

QCoro::Task<int> countDrafts(QString address, QString query)
{
    Gmail gmail(address);
    Gmail::Query items;
    items.append({QStringLiteral("q"), query});
    auto asking = gmail.call<GDraft::List>(QStringLiteral("drafts"), items);
    const GDraft::List list = co_await std::move(asking);
    // An answer without a drafts list counts as 0. Only the drafts in this one answer are counted.
    co_return int(list.drafts.value_or(QList<GDraft>()).size());
}

QCoro::Task<QStringList> listMessages(QString address, QString query, int max)
{
    Gmail gmail(address);
    auto asking = gmail.list(query, std::nullopt, max);
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<Probes::MessageInfo>> metadata(QString address, QString id)
{
    Gmail gmail(address);
    auto asking = gmail.metadata(id);
    const std::optional<GMessage> message = co_await std::move(asking);
    if (!message)
        co_return std::nullopt;
    // Missing labels or a missing subject become empty values; only a missing message gives none.
    co_return Probes::MessageInfo{message->labelIds.value_or(QStringList()), message->header(QStringLiteral("Subject")).value_or(QString())};
}

} // namespace

void fill(Probes::Hooks &hooks)
{
    hooks.fetchDraft = fetchDraft;
    hooks.countDrafts = countDrafts;
    hooks.listMessages = listMessages;
    hooks.metadata = metadata;
}

} // namespace GmailProbes
