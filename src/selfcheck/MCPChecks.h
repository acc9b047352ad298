#pragma once

// The self-check's checks of the MCP server as a JSON-RPC peer, over the demo mailbox.
namespace SelfCheck {

void mcpServerChecks();

} // namespace SelfCheck
