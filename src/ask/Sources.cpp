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

QCoro::Task<QList<AskSource>> pick(QString question, QStringList keep, Mailbox &mailbox, Store *store, Search search)
{
    const QList<Assist::Source> picked = co_await Assist::sources(std::move(question), std::move(keep), mailbox,
                                                                  store ? store->path() : QString(), std::move(search),
                                                                  Clock::shared().now());
    co_return from(picked);
}

} // namespace AskSources
