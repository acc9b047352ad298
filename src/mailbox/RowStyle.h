#pragma once

#include "model/ListSettings.h"

// How a message row of the list is laid out.
namespace RowStyle {

// Lines of text a row shows: one when compact, three once the text is scaled up past
// 1.15 (two lines would clip it), else two.
int lines(Density density, double textScale);

} // namespace RowStyle
