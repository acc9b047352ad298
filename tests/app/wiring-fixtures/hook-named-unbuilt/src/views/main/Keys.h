#pragma once
#include <functional>

namespace Keys {
struct Hooks {
    std::function<void()> compose;
    std::function<void(int step)> calendarMove; // the calendar, not built yet
    std::function<void(int step)> calendarJump; // named nowhere
};
Hooks &hooks();
}
