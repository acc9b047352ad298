#pragma once

#include <QString>
#include <functional>

// The program's own acceptance run (`tidewick --self-check`): named checks in a fixed
// order, one output line each. The first failure ends the process with status 1.
namespace SelfCheck {

// Runs every check in order and prints "self-check ok". Returns only after a full pass.
void run();

// Prints "ok  name" or "FAIL name"; a failure ends the process at once with status 1.
void check(const QString &name, bool verdict);

// A fresh scratch path in the run's private temporary folder: prefix, an upper-case
// UUID, suffix ("tidewick-cache-check-", ".sqlite").
QString scratch(const QString &prefix, const QString &suffix = {});

// Runs the event loop in 10 ms slices until `done` answers true, so tasks on the main
// thread, timers and child-process pipes move on while a check waits.
void waitUntil(const std::function<bool()> &done);

} // namespace SelfCheck
