/*
 * Declares a struct of callback hooks and the accessors that return one by reference.
 */
#pragma once
#include <functional>

namespace Keys {
struct Hooks {
    std::function<void()> compose; // the composer
    std::function<void(bool all)> reply;
    static Hooks &shared();
};
Hooks &hooks();
}
