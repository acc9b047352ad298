#pragma once

#include <QDateTime>

namespace SelfCheck {

// Step 17, the start of the settings checks: inbox order, the launcher badge count,
// blocked senders and the category pills, all pure functions over rows made here.
// `reference` is the time the rows are dated by.
void listSettingChecks(const QDateTime &reference);

} // namespace SelfCheck
