#pragma once

// The self-check's checks of timed mail: quick-pick times, typed times, the month grid,
// the scheduler and the Outbox, the out-of-office responder, follow-ups, the end of a
// snooze and the timed rows of the cache (on a scratch cache file of its own).
namespace SelfCheck {

// Step 4, right after the calendar tab's checks.
void timeChecks();

} // namespace SelfCheck
