#pragma once

// The self-check's checks of the MCP server as a JSON-RPC peer, over the demo mailbox.
namespace SelfCheck {

void mcpServerChecks();
// The MCP settings' set-up: the tool count, the server test against a stand-in script, the
// command line and the TOML and JSON blocks.
void mcpSetupChecks();

} // namespace SelfCheck
