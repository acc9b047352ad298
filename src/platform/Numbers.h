#pragma once

#include <QtGlobal>

#include <cmath>
#include <limits>
#include <optional>

// Numbers read from outside (JSON from a server, a stored setting) arrive as doubles;
// converting one out of a 64-bit integer's range is undefined, so these decide first.
namespace Numbers {

// The whole number the double holds; none for a fraction, NaN or out of range.
inline std::optional<qint64> exactInt64(double value)
{
    // 2^63 is the first double past the range; -2^63 itself converts exactly.
    constexpr double limit = 9223372036854775808.0;
    if (!(value >= -limit && value < limit) || std::trunc(value) != value)
        return std::nullopt;
    return qint64(value);
}

// The double clamped into [low, high] and truncated; NaN gives low.
inline qint64 clampedInt64(double value, qint64 low = std::numeric_limits<qint64>::min(),
                           qint64 high = std::numeric_limits<qint64>::max())
{
    if (!(value > double(low)))
        return low;
    if (value >= double(high))
        return high;
    return qBound(low, qint64(value), high);
}

} // namespace Numbers
