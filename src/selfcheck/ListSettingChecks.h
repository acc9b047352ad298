#pragma once

namespace SelfCheck {

// Step 17, before the From line check: inbox order, the launcher badge count, blocked
// senders and the category pills, all pure functions over the run's rows; from
// "inbox sort: newest keeps the order; the others put theirs first, each group still newest first"
// to "pills: saved order first, the rest after, hidden ones out; moving swaps neighbours".
void listSettingChecks();

} // namespace SelfCheck
