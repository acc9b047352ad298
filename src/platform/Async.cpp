/*
 * Implements cancellation tokens, one-shot wake-ups and a bounded group of jobs for coroutines on
 * one thread. Copies of a token share a CancelState; cancel() sets its flag and then runs the
 * registered callbacks, which is also how children are reached. bounded() starts a few workers
 * that draw job indexes from a shared GroupState until the jobs run out, one fails or the group is
 * cancelled.
 */
#include "platform/Async.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <map>

namespace Async {

namespace detail {

struct CancelState {
    bool cancelled = false;
    // Starts at 1, so the 0 that onCancel() returns on a cancelled token matches no stored
    // callback and removing it does nothing.
    int nextId = 1;
    std::map<int, std::function<void()>> callbacks;
};

} // namespace detail

void Wake::fire(bool byCancel)
{
    if (fired)
        return;
    fired = true;
    cancelled = byCancel;
    // The handle is cleared before resuming and nothing here is touched afterwards, because the
    // resumed coroutine may destroy this Wake.
    if (auto h = std::exchange(waiter, {}))
        h.resume();
}

void resumeLater(std::coroutine_handle<> h)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
}

CancelToken::CancelToken() : d(std::make_shared<detail::CancelState>()) {}

void CancelToken::cancel() const
{
    if (d->cancelled)
        return;
    d->cancelled = true;
    // Callbacks may add or remove others (a child cancelling its own children), so
    // take them out first.
    auto callbacks = std::exchange(d->callbacks, {});
    for (auto &[id, callback] : callbacks)
        callback();
}

bool CancelToken::isCancelled() const { return d->cancelled; }

void CancelToken::check() const
{
    if (d->cancelled)
        throw Cancelled{};
}

CancelToken CancelToken::child() const
{
    CancelToken child;
    // The parent holds the child only weakly: a child that is gone needs no cancel.
    std::weak_ptr<detail::CancelState> weak = child.d;
    // On a cancelled parent this runs at once, so the child is returned already cancelled.
    onCancel([weak] {
        if (auto state = weak.lock()) {
            CancelToken token;
            token.d = state;
            token.cancel();
        }
    });
    return child;
}

int CancelToken::onCancel(std::function<void()> callback) const
{
    if (d->cancelled) {
        callback();
        return 0;
    }
    const int id = d->nextId++;
    d->callbacks.emplace(id, std::move(callback));
    return id;
}

void CancelToken::removeCallback(int id) const { d->callbacks.erase(id); }

namespace {

struct GroupState {
    size_t next = 0;
    std::exception_ptr error;
};

QCoro::Task<> worker(std::shared_ptr<GroupState> state, std::vector<Job> &jobs, CancelToken group)
{
    while (!state->error && !group.isCancelled() && state->next < jobs.size()) {
        // Taken before the await, so no two workers get the same job: with limit 2 and three jobs
        // that all wait, the workers start on 0 and 1 and the first to finish takes 2.
        const size_t index = state->next++;
        try {
            co_await jobs[index](group);
        } catch (...) {
            // Only the first failure is kept; the Cancelled that other jobs throw because of the
            // cancel below must not hide it.
            if (!state->error) {
                state->error = std::current_exception();
                group.cancel();
            }
        }
    }
}

} // namespace

QCoro::Task<> bounded(int limit, std::vector<Job> jobs, CancelToken token)
{
    token.check();
    auto group = token.child();
    auto state = std::make_shared<GroupState>();
    const size_t width = std::min(jobs.size(), size_t(std::max(limit, 1)));
    std::vector<QCoro::Task<>> workers;
    workers.reserve(width);
    for (size_t i = 0; i < width; ++i)
        workers.push_back(worker(state, jobs, group));
    // `jobs` lives in this frame, so every worker must end before this task does.
    for (auto &w : workers)
        co_await w;
    if (state->error)
        std::rethrow_exception(state->error);
    token.check();
}

} // namespace Async
