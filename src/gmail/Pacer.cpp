#include "gmail/Pacer.h"

#include "platform/Clock.h"

#include <algorithm>

Pacer::Pacer(std::chrono::milliseconds spacing) : m_spacing(spacing) {}

QCoro::Task<> Pacer::slot()
{
    // Each start is reserved from the previous actual start, not from a planned one: a
    // timer that fires late would otherwise let two waiters wake and start together. A
    // waiter looks again when it wakes and sleeps on while another took the slot.
    for (;;) {
        const QDateTime now = Clock::shared().now();
        if (!m_next.isValid() || now >= m_next) {
            m_next = now.addMSecs(m_spacing.count());
            co_return;
        }
        auto waiting = Clock::shared().sleep(std::chrono::milliseconds(std::max<qint64>(1, now.msecsTo(m_next))));
        co_await std::move(waiting);
    }
}
