#pragma once

// The composer's checks: the recipients of a reply to all, and the "Send from" choices
// with send-as aliases on the demo mailbox.
namespace SelfCheck {

// Reply-all drops the user's addresses and repeats nobody.
void replyAllCheck();
// Within the demo-mailbox block, after the Outbox: aliases listed under their account,
// the From line of an alias, and the alias kept by a saved draft.
void sendAsCheck();

} // namespace SelfCheck
