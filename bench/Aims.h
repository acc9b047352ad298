#pragma once

// How the benchmarks judge their aims: rounds of the measured side and of its anchor run
// in alternating pairs (the order flips each pair, so neither side always runs on the
// warmer machine), and the aim is judged at the median, with the worst pair and the load
// average printed beside it. No side's best round is ever what is claimed.

#include <QFile>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace Aims {

// The load average of the last minute; -1 when it cannot be read.
inline double load()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const double value = file.readLine().split(' ').value(0).toDouble(&ok);
    return ok ? value : -1;
}

// The CPU time this thread has used, in ms: unlike the wall clock, it does not grow while
// other programs hold the cores.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double worst(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The figures of `pairs` alternating rounds: round(true) measures the side judged,
// round(false) its anchor; each returns its figure for the round.
struct Pairs {
    std::vector<double> measured, anchor;
    double loadBefore = 0, loadAfter = 0;

    // The measured figure over the anchor's, of each pair where both were measured (a
    // figure of zero or less is none).
    std::vector<double> ratios() const
    {
        std::vector<double> out;
        for (size_t i = 0; i < measured.size() && i < anchor.size(); ++i)
            if (measured[i] > 0 && anchor[i] > 0)
                out.push_back(measured[i] / anchor[i]);
        return out;
    }
};

inline Pairs alternate(int pairs, const std::function<double(bool measured)> &round)
{
    Pairs out;
    out.loadBefore = load();
    for (int i = 0; i < pairs; ++i) {
        const bool measuredFirst = i % 2 == 0;
        const double first = round(measuredFirst), second = round(!measuredFirst);
        out.measured.push_back(measuredFirst ? first : second);
        out.anchor.push_back(measuredFirst ? second : first);
    }
    out.loadAfter = load();
    return out;
}

inline void printLoad(const Pairs &pairs)
{
    std::printf("  %zu pairs, load average %.1f -> %.1f\n", pairs.measured.size(), pairs.loadBefore, pairs.loadAfter);
}

// An aim on the measured figure itself (at most `limit`, in `unit`, or below it when
// `strictly`), the anchor printed beside it for scale.
inline bool atMost(const char *aim, const Pairs &pairs, double limit, const char *unit = "ms", bool strictly = false)
{
    const double middle = median(pairs.measured);
    const bool met = strictly ? middle < limit : middle <= limit;
    std::printf("aim: %s\n  median %.2f %s, worst pair %.2f %s; anchor median %.2f %s, worst %.2f %s: %s\n", aim, middle,
                unit, worst(pairs.measured), unit, median(pairs.anchor), unit, worst(pairs.anchor), unit,
                met ? "met" : "MISSED");
    printLoad(pairs);
    return met;
}

// An aim on the measured figure over its anchor's in the same pair (at most `limit` times).
inline bool ratioAtMost(const char *aim, const Pairs &pairs, double limit, const char *unit = "ms")
{
    const std::vector<double> ratios = pairs.ratios();
    const double middle = median(ratios);
    // Half the pairs or more without a figure measure nothing.
    const bool met = ratios.size() * 2 > pairs.measured.size() && middle <= limit;
    std::printf("aim: %s\n  median ratio %.2fx, worst pair %.2fx over %zu measured pairs (measured median %.2f %s, anchor "
                "median %.2f %s): %s\n",
                aim, middle, worst(ratios), ratios.size(), median(pairs.measured), unit, median(pairs.anchor), unit,
                met ? "met" : "MISSED");
    printLoad(pairs);
    return met;
}

} // namespace Aims
