#pragma once

namespace SelfCheck {

// Step 12, after the MCP checks: the assistant's answer readers, the briefing's rules,
// the Ask chat's query and citations, the full-text index and AI cache, the unsubscribe
// suggestions and the AI jobs' settings. No network, no provider, no user data.
void aiChecks();

} // namespace SelfCheck
