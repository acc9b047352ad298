#pragma once

// How a bar of segments shows a share: segment i (from 0 at the left) is filled when
// share × count > i, so the share rounded up in segments is filled; none for a share of
// 0 or less, all for 1 or more.
namespace SegmentFill {

inline constexpr int count = 28;

inline bool filled(int index, double share)
{
    return share * count > index;
}

inline int filledCount(double share)
{
    int n = 0;
    while (n < count && filled(n, share))
        ++n;
    return n;
}

} // namespace SegmentFill
