#pragma once

// Timing helpers of the benchmarks that measure in-memory work over the cached rows.

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace Rounds {

// The best of `rounds` timings of `work`, in milliseconds; `prepare` runs untimed before each.
inline double best(const std::function<void(int)> &prepare, const std::function<void()> &work, int rounds = 20)
{
    double fastest = 1e30;
    for (int i = 0; i < rounds; ++i) {
        prepare(i);
        QElapsedTimer timer;
        timer.start();
        work();
        fastest = std::min(fastest, double(timer.nsecsElapsed()) / 1e6);
    }
    return fastest;
}

// Prints one measurement against its goal; whether the goal was met.
inline bool report(const char *what, double ms, double goal)
{
    std::printf("%-44s %8.3f ms   (goal < %.0f ms)  %s\n", what, ms, goal, ms < goal ? "ok" : "MISSED");
    return ms < goal;
}

// The value below which the share `p` (0 to 1) of the values lies; 0 for none.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

} // namespace Rounds
