#pragma once

#include <cmath>

// The interface's text-size factor. Every font size is its base size times the factor
// held within 85 % and 140 %; a factor below the range, or one that is not a number,
// counts as 85 %.
namespace TextScale {

inline constexpr double smallest = 0.85;
inline constexpr double largest = 1.4;

inline double clamped(double scale)
{
    if (std::isnan(scale) || scale < smallest)
        return smallest;
    return scale > largest ? largest : scale;
}

inline double size(double base, double scale)
{
    return base * clamped(scale);
}

} // namespace TextScale
