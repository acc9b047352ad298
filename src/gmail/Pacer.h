#pragma once

#include <QCoroTask>
#include <QDateTime>

#include <chrono>

// Spaces the starts of requests: at most one start per `spacing`, while any number of
// started requests may be in flight. Main thread; the time comes from Clock::shared().
class Pacer {
public:
    explicit Pacer(std::chrono::milliseconds spacing);

    // Returns when the caller may start: at once when the previous start is at least one
    // spacing ago, else after a wait.
    QCoro::Task<> slot();

private:
    std::chrono::milliseconds m_spacing;
    QDateTime m_next;
};
