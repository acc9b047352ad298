#pragma once

#include <QList>

// Rows that have several forms, widest first (pills, chips, toolbars), show the first
// form that fits the width they are given; when none fits, the last (narrowest) one.
namespace FirstFit {

// The index of the form to show among `widths`; -1 when there are none.
inline int pick(const QList<double> &widths, double available)
{
    for (int i = 0; i < widths.size(); ++i) {
        if (widths[i] <= available)
            return i;
    }
    return int(widths.size()) - 1;
}

} // namespace FirstFit
