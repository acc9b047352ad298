/*
 * Sets a row's line count; compact ignores the text scale.
 */
#include "mailbox/RowStyle.h"

namespace RowStyle {

int lines(Density density, double textScale)
{
    if (density == Density::compact)
        return 1;
    return textScale > 1.15 ? 3 : 2;
}

} // namespace RowStyle
