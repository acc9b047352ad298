#pragma once

// Self-check group of the rich-text engine: the signature image, HTML written and read
// back, list commands, saved drafts, the outgoing MIME structure, the signature swap,
// links and the editor's commands (run order step 6, after the reply-all checks).
namespace SelfCheck {

void richChecks();

} // namespace SelfCheck
