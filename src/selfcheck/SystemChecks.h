#pragma once

// The self-check's checks of mail rules and mailto links, each function one stretch of the
// run order.
namespace SelfCheck {

// Step 10: a rule's change lands on the row as it is now (before the saved-draft merge).
void rulePatchCheck();
// Step 12, right after the demo mailbox: mailto links and the rules, from
// "mailto: addresses, cc, bcc, subject and body (RFC 6068: %XX decoded, + stays, CRLF becomes a newline)"
// to "rules: saved and read back".
void mailtoRuleChecks();
// Step 12, after the rules: "print: header escaped (subject, from, to, date), then the body;
// blocked images stay blocked".
void printPageCheck();

} // namespace SelfCheck
