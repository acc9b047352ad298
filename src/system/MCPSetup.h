#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// What the MCP settings pane offers: this program's `--mcp` server registered with the
// outside assistants (a Claude Code command line, a Codex config block, a Claude Desktop
// config block, a prompt that has an assistant do it), and a test that starts the server
// as an assistant would and counts the tools it lists.
namespace MCPSetup {

// This program's executable: the AppImage file when run from one (its mount point is gone
// once the program ends), else the running binary.
QString executable();

// The path as one word of a POSIX shell command line.
QString shell(const QString &path);
// The path as a double-quoted string that TOML and JSON both read back unchanged.
QString quoted(const QString &path);

QString claudeCode(const QString &path);
QString codex(const QString &path);
QString claudeDesktop(const QString &path);
QString prompt(const QString &path);

// The number of tools in the server's answer to tools/list (id 2), read from its output
// line by line; none when no line holds that answer.
std::optional<int> toolCount(const QString &output);

struct Outcome {
    std::optional<int> tools; // the count on success
    QString error;            // the sentence to show on failure
};

struct Limits {
    int runMs = 10'000; // then a termination request
    int graceMs = 2'000; // then SIGKILL, for a server that ignores it
};

// Starts `path --mcp`, sends initialize, initialized and tools/list, closes its input and
// counts the tools it answers. Waits on the event loop, never blocking it. Never throws.
QCoro::Task<Outcome> test(QString path, Limits limits = {});

} // namespace MCPSetup
