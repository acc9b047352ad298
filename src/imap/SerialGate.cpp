/*
 * Lets one coroutine at a time through, in arrival order. An arrival takes an open gate without
 * suspending; otherwise its waiter queues until leave() or a cancellation takes it out, and
 * await_resume() tells the two apart.
 */
#include "imap/SerialGate.h"

#include <QtGlobal>

#include <algorithm>

bool SerialGate::Enter::await_ready()
{
    token->check();
    if (gate->m_running)
        return false;
    gate->m_running = true;
    gate->checkInvariants();
    return true;
}

void SerialGate::Enter::await_suspend(std::coroutine_handle<> h)
{
    waiter->handle = h;
    gate->m_queue.push_back(waiter);
    SerialGate *g = gate;
    Waiter *w = waiter;
    waiter->callback = token->onCancel([g, w] {
        auto it = std::find(g->m_queue.begin(), g->m_queue.end(), w);
        if (it == g->m_queue.end())
            return; // already let in: the job runs to its end
        g->m_queue.erase(it);
        g->checkInvariants();
        w->cancelled = true;
        Async::resumeLater(w->handle);
    });
    gate->checkInvariants();
}

void SerialGate::Enter::await_resume()
{
    // Still -1 when the gate was open and nothing queued; otherwise the callback must go before
    // the waiter it points to does.
    if (waiter->callback >= 0)
        token->removeCallback(waiter->callback);
    if (waiter->cancelled)
        throw Async::Cancelled();
}

void SerialGate::leave()
{
    Q_ASSERT(m_running); // only the job holding the gate leaves it
    if (m_queue.empty()) {
        m_running = false;
        checkInvariants();
        return;
    }
    // The gate stays taken: it passes straight to the first waiter.
    Waiter *next = m_queue.front();
    // Popped before it is resumed, so a cancellation in between finds no entry and cannot lose the
    // handover, which would leave the gate taken.
    m_queue.pop_front();
    checkInvariants();
    Async::resumeLater(next->handle);
}

void SerialGate::checkInvariants() const
{
    Q_ASSERT(m_running || m_queue.empty());
    for (auto waiter = m_queue.begin(); waiter != m_queue.end(); ++waiter)
        Q_ASSERT(*waiter && (*waiter)->handle && !(*waiter)->cancelled
                 && std::find(waiter + 1, m_queue.end(), *waiter) == m_queue.end());
}
