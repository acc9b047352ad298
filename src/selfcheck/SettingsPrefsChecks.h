#pragma once

namespace SelfCheck {

// Step 17, after the From line: the Reply-To header of outgoing mail, then the newer
// preference keys over a throwaway settings domain.
void replyToHeaderCheck();
void settingsPrefsChecks();

} // namespace SelfCheck
