/*
 * Checks how coroutine tasks are cancelled, shared and run in limited groups, and how the clocks
 * they sleep on behave. Most cases start a task, which runs at once to its first suspension, then
 * cancel a token or advance a TestClock by hand, and only then collect the outcome with
 * Async::wait. Failures are caught by failureOf and examined as exception pointers. The shared
 * clock is global state, reset before each test.
 */
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/Failure.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QCoroTimer>

using namespace std::chrono_literals;
using Async::CancelToken;

// A coroutine lambda keeps its captures in the closure, so each one here is named and
// outlives its task.
namespace {

// The timer is a local of the coroutine, so it stays alive in the coroutine's frame until the wait
// is over. This delay takes no token, which is why its caller wraps it in Async::guard.
QCoro::Task<> realDelay(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Drives the task to its end and hands back what it threw. A null pointer means it succeeded; its
// value, if it has one, is dropped.
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> &task)
{
    try {
        Async::wait(task);
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

// An exception pointer can be examined only by throwing it again. Null and every other exception
// type give false, so a task that succeeded does not pass for a cancelled one.
bool isCancelled(std::exception_ptr e)
{
    try {
        if (e)
            std::rethrow_exception(e);
    } catch (const Async::Cancelled &) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace

class TestAsync : public QObject {
    Q_OBJECT

private slots:
    // A failed check returns from its test early, perhaps before the shared clock is put back.
    // Resetting it here keeps the next test from using a clock that died with that test's stack.
    void init() { Clock::setShared(nullptr); }

    void cancelledTaskStopsAtItsNextAwait()
    {
        CancelToken token;
        int before = 0, after = 0;
        auto body = [&]() -> QCoro::Task<> {
            ++before;
            co_await Async::guard(token, realDelay(20));
            ++after; // must never run once cancelled
        };
        auto task = body();
        // The body has already run up to its first await, so the cancel below meets a task in
        // mid-wait.
        QCOMPARE(before, 1);
        token.cancel();
        QVERIFY(isCancelled(failureOf(task)));
        QCOMPARE(after, 0);
    }

    void cancelWakesASleeperAtOnce()
    {
        TestClock clock;
        CancelToken token;
        bool resumed = false;
        auto body = [&]() -> QCoro::Task<> {
            // Nobody advances this clock, so the sleep can end only through the token.
            co_await clock.sleep(24h, token);
            resumed = true;
        };
        auto task = body();
        QCOMPARE(clock.sleepers(), 1);
        token.cancel();
        QVERIFY(isCancelled(failureOf(task)));
        QVERIFY(!resumed);
        // The cancelled sleeper must also leave the clock's list, or a later advance would still
        // count it.
        QCOMPARE(clock.sleepers(), 0);
    }

    void childTokensFollowTheirParent()
    {
        CancelToken parent;
        auto child = parent.child();
        auto grandchild = child.child();
        auto sibling = parent.child();
        // Cancelling goes down the tree only: the grandchild follows, while the parent and the
        // sibling stay live until the parent itself is cancelled.
        child.cancel();
        QVERIFY(child.isCancelled() && grandchild.isCancelled());
        QVERIFY(!parent.isCancelled() && !sibling.isCancelled());
        parent.cancel();
        QVERIFY(sibling.isCancelled());
        QVERIFY_THROWS_EXCEPTION(Async::Cancelled, sibling.check());
    }

    void sharedTaskGivesEveryAwaiterTheValue()
    {
        TestClock clock;
        int runs = 0;
        auto body = [&]() -> QCoro::Task<QString> {
            ++runs;
            co_await clock.sleep(1s);
            co_return QStringLiteral("token-42");
        };
        Async::SharedTask<QString> shared(body());
        auto first = shared.result();
        auto second = shared.result();
        // Both awaiters are attached while the body still sleeps, so the one advance has to serve
        // the two of them.
        QVERIFY(shared.isRunning());
        clock.advance(1s);
        QCOMPARE(Async::wait(first), QStringLiteral("token-42"));
        QCOMPARE(Async::wait(second), QStringLiteral("token-42"));
        QCOMPARE(runs, 1);
        // A caller that comes after the end gets the same value without a new run.
        QCOMPARE(Async::wait(shared.result()), QStringLiteral("token-42"));
        QCOMPARE(runs, 1);
    }

    void sharedTaskGivesEveryAwaiterTheFailure()
    {
        TestClock clock;
        auto body = [&]() -> QCoro::Task<int> {
            co_await clock.sleep(1s);
            // Thrown after a suspension, so both awaiters are already waiting when the failure
            // comes.
            throw TextFailure(QStringLiteral("The token was refused."));
        };
        Async::SharedTask<int> shared(body());
        auto first = shared.result();
        auto second = shared.result();
        clock.advance(1s);
        QCOMPARE(describe(failureOf(first)), QStringLiteral("The token was refused."));
        QCOMPARE(describe(failureOf(second)), QStringLiteral("The token was refused."));
    }

    void boundedGroupKeepsToItsLimit()
    {
        TestClock clock;
        int running = 0, peak = 0;
        std::vector<std::function<QCoro::Task<int>(CancelToken)>> jobs;
        for (int i = 0; i < 10; ++i) {
            jobs.push_back([&, i](CancelToken token) -> QCoro::Task<int> {
                peak = std::max(peak, ++running);
                // The sleeps run 1, 4, 3, 2, 1... seconds for i = 0, 1, 2, 3, 4..., so jobs end in
                // another order than they began. The results must still stand in job order.
                co_await clock.sleep(std::chrono::seconds(1 + (i * 7) % 4), token);
                --running;
                co_return i * i;
            });
        }
        auto task = Async::boundedAll(3, std::move(jobs));
        while (!task.isReady())
            clock.advance(1s);
        const auto results = Async::wait(task);
        // Equality checks both sides: more than 3 would break the limit, fewer would mean that
        // free places were not filled.
        QCOMPARE(peak, 3);
        QCOMPARE(results.size(), size_t(10));
        for (int i = 0; i < 10; ++i)
            QCOMPARE(results[size_t(i)], i * i);
    }

    void firstFailureCancelsTheRestAndIsRethrown()
    {
        TestClock clock;
        int started = 0, finished = 0, cancelled = 0;
        std::vector<Async::Job> jobs;
        for (int i = 0; i < 8; ++i) {
            jobs.push_back([&, i](CancelToken token) -> QCoro::Task<> {
                ++started;
                try {
                    // Job 1 wakes after one second and fails while jobs 0, 2 and 3 still sleep.
                    // The clock goes no further, so those three can end only by being cancelled.
                    co_await clock.sleep(i == 1 ? 1s : 10s, token);
                } catch (const Async::Cancelled &) {
                    ++cancelled;
                    // Without the rethrow a cancelled job would run on and count itself as
                    // finished.
                    throw;
                }
                if (i == 1)
                    throw TextFailure(QStringLiteral("job 1 failed"));
                ++finished;
            });
        }
        auto task = Async::bounded(4, std::move(jobs));
        clock.advance(1s);
        QCOMPARE(describe(failureOf(task)), QStringLiteral("job 1 failed"));
        QCOMPARE(started, 4); // no job starts after the failure
        QCOMPARE(cancelled, 3);
        QCOMPARE(finished, 0);
    }

    void cancellingTheGroupCancelsItsJobs()
    {
        TestClock clock;
        CancelToken token;
        // The jobs sleep on the token the group hands them, and the clock never moves, so the
        // outcome depends on the outer token alone.
        std::vector<Async::Job> jobs(5, [&](CancelToken t) -> QCoro::Task<> { co_await clock.sleep(1h, t); });
        auto task = Async::bounded(2, std::move(jobs), token);
        token.cancel();
        QVERIFY(isCancelled(failureOf(task)));
    }

    void tenMinutesOnTheTestClockTakeMilliseconds()
    {
        TestClock clock;
        Clock::setShared(&clock);
        const QDateTime start = Clock::shared().now();
        QList<QDateTime> wakes;
        auto body = [&]() -> QCoro::Task<> {
            for (int i = 0; i < 10; ++i) {
                co_await Clock::shared().sleep(1min);
                wakes << Clock::shared().now();
            }
        };
        auto task = body();
        QElapsedTimer elapsed;
        elapsed.start();
        // One advance has to wake ten sleeps in turn, each started by the wake before it. A clock
        // that jumped straight to the end would show 600 seconds at the first wake instead of 60.
        clock.advance(10min);
        Async::wait(task);
        QVERIFY(elapsed.elapsed() < 1000);
        QCOMPARE(wakes.size(), 10);
        // Each sleeper sees the clock at its own deadline.
        QCOMPARE(wakes.first(), start.addSecs(60));
        QCOMPARE(wakes.last(), start.addSecs(600));
        Clock::setShared(nullptr);
    }

    void systemClockSleepsAndWakesOnCancel()
    {
        SystemClock clock;
        QElapsedTimer elapsed;
        elapsed.start();
        Async::wait(clock.sleep(30ms));
        // One millisecond less than the sleep is accepted, as slack for rounding.
        QVERIFY(elapsed.elapsed() >= 29);

        CancelToken token;
        auto task = clock.sleep(1h, token);
        // The lambda holds a copy of the token, and cancelling the copy wakes the sleeper: copies
        // share one state.
        QTimer::singleShot(10, [token] { token.cancel(); });
        QVERIFY(isCancelled(failureOf(task)));
        QVERIFY(elapsed.elapsed() < 5000);
    }
};

QTEST_GUILESS_MAIN(TestAsync)
#include "tst_async.moc"
