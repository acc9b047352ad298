#pragma once

// The async core: cancellation, a task several callers await, and a bounded group.
// Everything runs on the Qt event loop of the main thread, through QCoro tasks.

#include <QCoroTask>
#include <QEventLoop>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Async {

// Thrown at an await point of a task whose token was cancelled. It is not a user-facing
// failure: whoever cancelled already knows.
class Cancelled : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

namespace detail {
struct CancelState;
}

// A handle on one cancellation flag, shared by copies. Cancelling is final and also
// cancels every child. Tasks take a token and call check() (or await through guard())
// so that they end at their next await once cancelled, doing nothing after that point.
class CancelToken {
public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const;
    // Throws Cancelled when cancelled.
    void check() const;
    // A token that is cancelled with this one, and can also be cancelled alone.
    CancelToken child() const;

    // Runs `callback` once when cancelled (right away when already cancelled).
    // Returns an id for removeCallback().
    int onCancel(std::function<void()> callback) const;
    void removeCallback(int id) const;

private:
    std::shared_ptr<detail::CancelState> d;
};

// Awaits `task`, then ends the caller's task at this await point if `token` was
// cancelled meanwhile: the result is dropped, so nothing after it happens.
template <typename T>
QCoro::Task<T> guard(CancelToken token, QCoro::Task<T> task)
{
    token.check();
    if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        token.check();
    } else {
        T value = co_await std::move(task);
        token.check();
        co_return value;
    }
}

// For an awaitable of one's own (a sleep, a reply, a turn at a gate): the coroutine awaits
// WakeAwaiter{&wake} until whoever holds `wake` fires it, once; fire(true) says the wait
// was cancelled, which the awaiting side reads from `cancelled`.
struct Wake {
    std::coroutine_handle<> waiter;
    bool fired = false;
    bool cancelled = false;
    void fire(bool byCancel);
};
// Awaiters hold plain pointers on purpose: GCC 12 can destroy a temporary awaiter with a
// non-trivial destructor twice. The awaiting frame keeps the pointee alive.
struct WakeAwaiter {
    Wake *wake;
    bool await_ready() const noexcept { return wake->fired; }
    void await_suspend(std::coroutine_handle<> h) noexcept { wake->waiter = h; }
    void await_resume() const noexcept {}
};
// Resumes `h` from the event loop rather than from inside the caller's stack.
void resumeLater(std::coroutine_handle<> h);

// One running task whose result several callers await. Each caller of result() gets a
// copy of the value, or the task's failure rethrown. The task starts when the
// SharedTask is made and runs to its end even when no one awaits it any more.
template <typename T>
class SharedTask {
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    SharedTask() = default;
    explicit SharedTask(QCoro::Task<T> &&task) : m_state(std::make_shared<State>())
    {
        drive(m_state, std::move(task));
    }

    bool isValid() const { return bool(m_state); }
    bool isRunning() const { return m_state && !m_state->done; }

    QCoro::Task<T> result() const
    {
        auto state = m_state;
        if (!state->done)
            co_await Awaiter{state.get()};
        if (state->error)
            std::rethrow_exception(state->error);
        // GCC 12 moves from any co_return operand, even a shared one: hand out a copy.
        T copy = *state->value;
        co_return copy;
    }

private:
    struct Awaiter {
        State *state; // see WakeAwaiter
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };

    static QCoro::Task<> drive(std::shared_ptr<State> state, QCoro::Task<T> task)
    {
        try {
            state->value.emplace(co_await std::move(task));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        for (auto waiter : std::exchange(state->waiters, {}))
            resumeLater(waiter);
    }

    std::shared_ptr<State> m_state;
};

using Job = std::function<QCoro::Task<>(CancelToken)>;

// Runs `jobs` with at most `limit` of them in flight at once, in order of start. The
// first failure cancels the jobs still running (through the token they get), starts no
// more and is rethrown once every started job has ended.
QCoro::Task<> bounded(int limit, std::vector<Job> jobs, CancelToken token = {});

// The same for jobs with a result: the results come back in the order of `jobs`.
template <typename T>
QCoro::Task<std::vector<T>> boundedAll(int limit, std::vector<std::function<QCoro::Task<T>(CancelToken)>> jobs,
                                       CancelToken token = {})
{
    auto results = std::make_shared<std::vector<std::optional<T>>>(jobs.size());
    std::vector<Job> wrapped;
    wrapped.reserve(jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        wrapped.push_back([results, i, job = std::move(jobs[i])](CancelToken t) -> QCoro::Task<> {
            (*results)[i].emplace(co_await job(t));
        });
    }
    co_await bounded(limit, std::move(wrapped), token);
    std::vector<T> out;
    out.reserve(results->size());
    for (auto &r : *results)
        out.push_back(std::move(*r));
    co_return out;
}

// Blocks in a nested event loop until `task` ends; returns its value or rethrows its
// failure. For the command-line modes, the self-check and tests, never for the window.
template <typename T>
T wait(QCoro::Task<T> &&task)
{
    struct Outcome {
        bool done = false;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        std::exception_ptr error;
    };
    Outcome outcome;
    QEventLoop loop;
    auto runner = [](Outcome &o, QEventLoop &l, QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                o.value.emplace(true);
            } else {
                o.value.emplace(co_await std::move(t));
            }
        } catch (...) {
            o.error = std::current_exception();
        }
        o.done = true;
        l.quit();
    };
    auto running = runner(outcome, loop, std::move(task));
    if (!outcome.done)
        loop.exec();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

template <typename T>
T wait(QCoro::Task<T> &task)
{
    return wait(std::move(task));
}

} // namespace Async
