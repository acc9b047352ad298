#pragma once

#include "platform/Async.h"

#include <QDateTime>
#include <chrono>
#include <map>
#include <memory>

// The time source of everything that waits: sync loops, undo windows, snooze and send
// later. Code asks Clock::shared(); tests install a TestClock, so waits of minutes or
// days pass in an instant and in a known order.
class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;
    // Waits `duration`. Throws Async::Cancelled, at once, when `token` is cancelled
    // first (or already was).
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration, Async::CancelToken token = {}) = 0;

    static Clock &shared();
    // Installs a clock for the whole program (tests); nullptr restores the system clock.
    // The caller keeps ownership.
    static void setShared(Clock *clock);
};

// The real clock. Waits count time spent in suspend, so a loop that sleeps for a
// minute across a night wakes when the machine does.
class SystemClock : public Clock {
public:
    QDateTime now() const override;
    QCoro::Task<> sleep(std::chrono::milliseconds duration, Async::CancelToken token = {}) override;
};

// A clock that moves only when told. Sleepers wake in deadline order while advance()
// runs, each seeing now() equal to its own deadline.
class TestClock : public Clock {
public:
    explicit TestClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));

    QDateTime now() const override { return m_now; }
    QCoro::Task<> sleep(std::chrono::milliseconds duration, Async::CancelToken token = {}) override;

    void advance(std::chrono::milliseconds duration);
    void set(const QDateTime &time) { m_now = time; }
    // How many tasks are asleep on this clock.
    int sleepers() const { return int(m_sleepers.size()); }

private:
    QDateTime m_now;
    std::multimap<QDateTime, std::shared_ptr<Async::Wake>> m_sleepers;
};
