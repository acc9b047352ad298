#pragma once

#include "platform/Async.h"

#include <QCoroTask>

#include <coroutine>
#include <deque>

// One job at a time, in the order they asked: an account's IMAP work runs through its
// gate, so two jobs never talk over one session. A failed job doesn't hold up the next;
// a waiter cancelled while queued leaves the queue (a running job always finishes).
class SerialGate {
public:
    SerialGate() = default;
    SerialGate(const SerialGate &) = delete;
    SerialGate &operator=(const SerialGate &) = delete;

    // Starts job() once every earlier job has ended; returns its result or rethrows its
    // failure. Throws Async::Cancelled when `token` is cancelled while waiting.
    template <typename Job>
    auto run(Job job, Async::CancelToken token) -> QCoro::Task<typename decltype(job())::value_type>
    {
        Waiter waiter;
        co_await Enter{this, &waiter, &token};
        Leave leave{this};
        if constexpr (std::is_void_v<typename decltype(job())::value_type>)
            co_await job();
        else
            co_return co_await job();
    }

    // The same without cancellation. Not a coroutine: a default token made inside a
    // co_await expression is a temporary GCC 12 can destroy twice.
    template <typename Job>
    auto run(Job job) -> QCoro::Task<typename decltype(job())::value_type>
    {
        return run(std::move(job), Async::CancelToken());
    }

    // Whether a job is running.
    bool busy() const { return m_running; }
    // How many wait behind it.
    int queued() const { return int(m_queue.size()); }

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        bool cancelled = false;
        int callback = -1;
    };
    // Plain pointers in awaiters: see Async.h on GCC 12.
    struct Enter {
        SerialGate *gate;
        Waiter *waiter;
        Async::CancelToken *token;
        bool await_ready();
        void await_suspend(std::coroutine_handle<> h);
        void await_resume();
    };
    struct Leave {
        SerialGate *gate;
        ~Leave() { gate->leave(); }
    };
    void leave();
    // Asserts the state below (debug builds).
    void checkInvariants() const;

    // The gate's state, checked by checkInvariants() after each change:
    // - Nobody waits at an open gate: m_queue is empty unless m_running. When a job ends
    //   with waiters, the gate stays taken for the first of them.
    // - Each queued waiter is there once, suspended (its handle set) and not cancelled: a
    //   cancelled waiter leaves the queue before it is marked, and one let in is popped.
    bool m_running = false;
    std::deque<Waiter *> m_queue;
};
