#include "imap/SerialGate.h"

#include <algorithm>

bool SerialGate::Enter::await_ready()
{
    token->check();
    if (gate->m_running)
        return false;
    gate->m_running = true;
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
        w->cancelled = true;
        Async::detail::resumeLater(w->handle);
    });
}

void SerialGate::Enter::await_resume()
{
    if (waiter->callback >= 0)
        token->removeCallback(waiter->callback);
    if (waiter->cancelled)
        throw Async::Cancelled();
}

void SerialGate::leave()
{
    if (m_queue.empty()) {
        m_running = false;
        return;
    }
    // The gate stays taken: it passes straight to the first waiter.
    Waiter *next = m_queue.front();
    m_queue.pop_front();
    Async::detail::resumeLater(next->handle);
}
