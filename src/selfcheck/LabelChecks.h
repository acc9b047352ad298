#pragma once

// The self-check's checks of label lists, Move to and Label as, emptying the Trash, the
// mute-sender rule and the From line.
namespace SelfCheck {

// Step 14, right after the selection checks: Gmail and IMAP label lists, colours, the
// add and remove sets of Move to and Label as, batch-delete bodies and the mute rule.
// The IMAP folder choice and move commands come with the IMAP engine.
void labelChecks();
// Step 17, in the settings checks: the From header's name forms.
void fromLineCheck();

} // namespace SelfCheck
