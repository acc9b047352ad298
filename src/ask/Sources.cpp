/*
 * Has the assistant choose the mail for a question and converts its picks, in their order, into
 * the chat's own source records.
 */
#include "ask/Sources.h"

#include "model/Store.h"
#include "platform/Clock.h"

namespace AskSources {

QList<AskSource> from(const QList<Assist::Source> &sources)
{
    QList<AskSource> list;
    list.reserve(sources.size());
    for (const Assist::Source &source : sources)
        list.append({source.mail, source.text});
    return list;
}

// Without a store the path is empty. `mailbox` is held by reference across the await, so it must
// outlive the task.
QCoro::Task<QList<AskSource>> pick(QString question, QStringList keep, Mailbox &mailbox, Store *store, Search search)
{
    // One await per statement: GCC 12 mishandles temporaries inside a co_await.
    const QString path = store ? store->path() : QString();
    auto picking = Assist::sources(std::move(question), std::move(keep), mailbox, path, std::move(search), Clock::shared().now());
    const QList<Assist::Source> picked = co_await std::move(picking);
    co_return from(picked);
}

} // namespace AskSources
