#pragma once

#include "platform/Async.h"
#include "platform/Failure.h"

#include <QCoroTask>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>

// A task bound to a view and a key (a message id, a domain, a draft id). Starting work
// for a key replaces the key: the work still running for the old one is cancelled
// through its token, and whatever it delivers later is dropped. Clearing the key, or
// destroying the KeyedTask with its view, drops it the same way. So a slow result never
// lands on a view that has moved on. Main thread only.
//
// Invariants: (1) at most one run is current: the one whose ticket equals the state's
// ticket; (2) a run delivers only while it is current and its key unchanged.
class KeyedTask {
public:
    KeyedTask() : m_state(std::make_shared<State>()) {}
    ~KeyedTask() { clear(); }
    KeyedTask(const KeyedTask &) = delete;
    KeyedTask &operator=(const KeyedTask &) = delete;

    const QVariant &key() const { return m_state->key; }
    // Whether work for the current key is still under way.
    bool running() const { return m_state->running; }

    // Starts `work` for `key` and hands its value to `deliver` if the key is still the
    // same when it ends. A failure of the current run goes to `failed` (logged without
    // one); a cancelled run ends silently. Not awaited: the run is owned by the event loop.
    template <typename T>
    void start(const QVariant &key, std::function<QCoro::Task<T>(Async::CancelToken)> work,
               std::function<void(T)> deliver, std::function<void(std::exception_ptr)> failed = {})
    {
        m_state->token.cancel();
        m_state->key = key;
        m_state->token = Async::CancelToken();
        const quint64 ticket = ++m_state->ticket;
        m_state->running = true;
        drive<T>(m_state, ticket, m_state->token, std::move(work), std::move(deliver), std::move(failed));
    }

    // Forgets the key and drops whatever is running.
    void clear()
    {
        m_state->token.cancel();
        ++m_state->ticket;
        m_state->key = QVariant();
        m_state->running = false;
    }

private:
    struct State {
        QVariant key;
        quint64 ticket = 0;
        bool running = false;
        Async::CancelToken token;
    };

    template <typename T>
    static QCoro::Task<> drive(std::shared_ptr<State> state, quint64 ticket, Async::CancelToken token,
                               std::function<QCoro::Task<T>(Async::CancelToken)> work,
                               std::function<void(T)> deliver, std::function<void(std::exception_ptr)> failed)
    {
        std::exception_ptr error;
        std::optional<T> value;
        try {
            value.emplace(co_await work(token));
        } catch (const Async::Cancelled &) {
            // Cancelled by a newer key or a clear: the run ends silently.
        } catch (...) {
            error = std::current_exception();
        }
        if (state->ticket != ticket)
            co_return; // the key changed or was cleared: the result is stale
        state->running = false;
        if (value)
            deliver(std::move(*value));
        else if (error && failed)
            failed(error);
        else if (error) // nobody to show it to: the log has it
            qWarning("a view's task failed: %s", qPrintable(describe(error)));
    }

    std::shared_ptr<State> m_state;
};
