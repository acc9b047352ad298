// When the cache refuses a write (a full disk, a read-only folder): the user is told, and
// the writes that follow changes the server already took are kept and written later, so
// the cache comes to hold what the server holds without waiting for a pass.
#include "sync/Sync.h"

#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "model/StoreError.h"
#include "platform/Clock.h"

void Sync::cacheFailed(const QString &address, const QString &description)
{
    const bool told = m_cacheFailing.contains(address);
    m_cacheFailing.insert(address, description);
    m_mailbox.changeErrors([&](ErrorTexts &errors) { errors.insert(address, description); });
    if (told)
        return;
    Toast toast;
    toast.text = description;
    toast.seconds = 6;
    // It comes right after the change it failed to cache: that change's Undo stays offered.
    if (const OptionalToast shown = m_mailbox.toast(); shown && shown->undo)
        toast.undo = shown->undo;
    m_mailbox.setToast(toast);
}

void Sync::cacheBehind(const QString &address, const QStringList &dropped, const QList<Mail> &rows,
                       const QString &description)
{
    m_behind.append({address, dropped, rows, description});
    cacheFailed(address, description);
    if (m_retrying)
        return;
    m_retrying.emplace();
    retryCache(*m_retrying); // runs on by itself; ends when nothing is kept, or with the engine
}

QCoro::Task<> Sync::retryCache(Async::CancelToken token)
{
    while (!m_behind.isEmpty()) {
        try {
            co_await Clock::shared().sleep(cacheRetry, token);
        } catch (const Async::Cancelled &) {
            co_return; // the engine is gone
        }
        catchUp();
    }
    m_retrying.reset();
}

void Sync::follow(const QString &address, const QStringList &dropped, const QList<Mail> &rows)
{
    if (!m_behind.isEmpty()) {
        // After the kept writes: a later change of the same message must land last.
        m_behind.append({address, dropped, rows, m_behind.back().why});
        catchUp();
        return;
    }
    try {
        m_store->replace(address, dropped, rows);
    } catch (const StoreError &error) {
        cacheBehind(address, dropped, rows, error.description());
    }
}

bool Sync::catchUp()
{
    if (m_behind.isEmpty())
        return true;
    QSet<QString> caught;
    while (!m_behind.isEmpty()) {
        const Behind &next = m_behind.front();
        try {
            m_store->replace(next.account, next.dropped, next.rows);
        } catch (const StoreError &error) {
            for (Behind &kept : m_behind) {
                kept.why = error.description();
                cacheFailed(kept.account, kept.why);
            }
            return false;
        }
        caught.insert(next.account);
        m_behind.removeFirst();
    }
    for (const QString &address : std::as_const(caught)) {
        const QString text = m_cacheFailing.take(address);
        if (!text.isEmpty() && m_mailbox.errors().value(address) == text)
            m_mailbox.changeErrors([&](ErrorTexts &errors) { errors.remove(address); });
    }
    publishNow();
    return true;
}

std::optional<QString> Sync::cacheFailure(const QString &address) const
{
    for (const Behind &kept : m_behind)
        if (kept.account == address)
            return kept.why;
    return std::nullopt;
}
