#pragma once

namespace SelfCheck {

// Step 17, the start of the settings checks: inbox order, the launcher badge count,
// blocked senders and the category pills, all pure functions over the run's rows.
void listSettingChecks();

} // namespace SelfCheck
