#pragma once

#include <QString>

// HTML to text of the MCP server's namespace, shared by every subsystem that needs a
// message body as readable plain text (the MCP tools, the assistant, reply quoting).
namespace MCP {

// Message HTML to plain text with paragraph breaks: script, head and style elements
// dropped, line-ending tags made line breaks, other tags removed, every character
// reference decoded, white space tidied except inside <pre>, lines ended by LF alone.
// Pure; never fails; safe on any thread.
QString plain(const QString &html);

} // namespace MCP
