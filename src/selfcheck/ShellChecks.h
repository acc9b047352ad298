#pragma once

// The checks of the application shell that the self-check runs inline.
namespace SelfCheck {

// "text size: scales and clamps to 85–140 %".
void textSizeCheck();

} // namespace SelfCheck
