/*
 * Supplies the time and cancellable waits, from the system or from a test that moves time by hand.
 * Both sleep() versions park the coroutine on a shared Wake that either the due time or the
 * token's callback fires; the first to fire decides whether sleep() returns or throws Cancelled.
 * SystemClock rechecks a boot-time deadline in slices, while TestClock keeps sleepers sorted by
 * deadline for advance() to release.
 */
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <time.h>

namespace {

Clock *installed = nullptr;

std::chrono::milliseconds bootTime()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::milliseconds(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

// QTimer counts monotonic time, which stops during suspend; waking at least this often
// lets a long sleep notice the time that passed while the machine slept.
constexpr std::chrono::milliseconds longestTimerSlice{30'000};

// A cancelled sleeper resumes from the event loop, never from inside whoever called
// cancel(), so cancelling is safe in the middle of any work.
void fireLater(std::shared_ptr<Async::Wake> wake)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [wake] { wake->fire(true); }, Qt::QueuedConnection);
}

} // namespace

Clock &Clock::shared()
{
    static SystemClock system;
    return installed ? *installed : system;
}

void Clock::setShared(Clock *clock) { installed = clock; }

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }

QCoro::Task<> SystemClock::sleep(std::chrono::milliseconds duration, Async::CancelToken token)
{
    token.check();
    const auto deadline = bootTime() + duration;
    auto wake = std::make_shared<Async::Wake>();
    const int callback = token.onCancel([wake] { fireLater(wake); });
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&timer, wake, deadline] {
        // A wait of 70 s runs as timer slices of 30, 30 and 10 s; after a suspend the next slice
        // to end finds the deadline passed and finishes the sleep.
        const auto left = deadline - bootTime();
        if (left.count() > 0)
            timer.start(std::min(left, longestTimerSlice));
        else
            wake->fire(false);
    });
    timer.start(std::min(std::max(duration, std::chrono::milliseconds(0)), longestTimerSlice));
    co_await Async::WakeAwaiter{wake.get()};
    // Otherwise a long-lived token would gather one callback and one Wake for each finished sleep.
    token.removeCallback(callback);
    if (wake->cancelled)
        throw Async::Cancelled{};
}

TestClock::TestClock(QDateTime start) : m_now(std::move(start)) {}

QCoro::Task<> TestClock::sleep(std::chrono::milliseconds duration, Async::CancelToken token)
{
    token.check();
    auto wake = std::make_shared<Async::Wake>();
    const auto entry = m_sleepers.emplace(m_now.addMSecs(duration.count()), wake);
    const int callback = token.onCancel([this, wake, entry] {
        m_sleepers.erase(entry);
        fireLater(wake);
    });
    co_await Async::WakeAwaiter{wake.get()};
    // The callback holds an iterator that advance() has already erased, so it must go before the
    // token can be cancelled.
    token.removeCallback(callback);
    if (wake->cancelled)
        throw Async::Cancelled{};
}

void TestClock::advance(std::chrono::milliseconds duration)
{
    const QDateTime target = m_now.addMSecs(duration.count());
    // The first entry is looked up afresh each round because a woken task may sleep again: one
    // that loops over one-minute sleeps wakes three times in a three-minute advance.
    while (!m_sleepers.empty() && m_sleepers.begin()->first <= target) {
        auto next = m_sleepers.begin();
        auto wake = next->second;
        // After set() has jumped past a deadline the clock must not step back to it.
        m_now = std::max(m_now, next->first);
        m_sleepers.erase(next);
        wake->fire(false);
    }
    m_now = target;
}
