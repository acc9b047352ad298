#pragma once

// The self-check's checks of mail rules and mailto links, each function one stretch of the
// run order.
namespace SelfCheck {

// Step 10: a rule's change lands on the row as it is now (before the saved-draft merge).
void rulePatchCheck();
// Step 12: mailto links and the rules, the first checks after the demo mailbox.
void mailtoRuleChecks();

} // namespace SelfCheck
