#pragma once

#include <QStringList>

// Starts the sync engine for the window: the IMAP engine's passwords come from the key
// chain, the mail actions and notifications sit on the engine, then every account's loop
// begins. Part of the executable, not of the app library, which the engine builds on.
namespace SyncStart {
void run();
// The `--mcp` mode: the same engine, headless, serving the MCP tools on standard input
// and output; the process ends with its input.
void serveMCP(const QStringList &arguments);
}
