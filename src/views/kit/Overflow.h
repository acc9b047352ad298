#pragma once

#include <QList>

#include <algorithm>

// A row of items with one more at its far end (an address, say), fitted to a width: the
// leading items that fit stay in the row and the rest go to a menu behind a "more" button.
// The end item keeps its natural width while any item can still give way; then it is cut
// to what is left. The row lays its parts out with `spacing` between neighbours and a
// stretch (which counts as a part) before the end item.
namespace Overflow {

struct Fit {
    int shown = 0;       // how many of the leading items the row shows
    bool more = false;   // whether the more button shows
    double trailing = 0; // the width the end item is given
    bool operator==(const Fit &) const = default;
};

// `widths` of the items in order, `trailing` the end item's natural width (0 without one),
// `more` the more button's width.
inline Fit fit(const QList<double> &widths, double trailing, double available, double more, double spacing)
{
    const double end = trailing > 0 ? spacing + trailing : 0;
    double all = 0;
    for (double width : widths)
        all += width + spacing;
    if (all + end <= available)
        return {int(widths.size()), false, trailing};
    // With the more button: the items, the button, the stretch, the end item.
    Fit fit{0, true, 0};
    double used = more + spacing;
    while (fit.shown < widths.size() && used + widths[fit.shown] + spacing + end <= available)
        used += widths[fit.shown++] + spacing;
    if (trailing > 0)
        fit.trailing = std::clamp(available - used - spacing, 0.0, trailing);
    return fit;
}

} // namespace Overflow
