#pragma once

// The self-check's checks of the preference rules, the demo mailbox and the selection
// math, each function one stretch of the run order.
namespace SelfCheck {

// Step 9: quiet hours and important mail (after the AI answer checks).
void notificationPrefsChecks();
// Step 11: the demo-mailbox block on the shared mailbox: preferences over a scratch
// suite, single-message actions, follow-ups, selection by mouse, bulk actions, labels,
// the search filter, drafts, then the account pills. The checks that need timed mail,
// keys or the composer come with those.
void demoMailboxChecks();
// Step 12, in the AI checks: new AI jobs stay off until picked.
void aiJobsCheck();
// Step 14, before the label checks: ranges and toggles of the multi-selection, from
// "selection: a range runs either way, in list order" to
// "selection: ⌘ toggles, starting from the open message".
void selectionChecks();

} // namespace SelfCheck
