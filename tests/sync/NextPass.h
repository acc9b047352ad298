#pragma once

#include "sync/Sync.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>

// Whether the loop's next pass starts exactly `span` of the clock after now: not a second
// earlier, and then within `timeoutMs` of real time. Works with any clock that has advance().
template <typename TestClockType>
bool nextPassAfter(Sync &sync, TestClockType &clock, std::chrono::seconds span, int timeoutMs = 20000)
{
    using namespace std::chrono_literals;
    QSignalSpy ended(&sync, &Sync::passEnded);
    clock.advance(span - 1s);
    QTest::qWait(20);
    if (!ended.isEmpty() || !sync.busy().isEmpty())
        return false;
    clock.advance(1s);
    return ended.wait(timeoutMs);
}
