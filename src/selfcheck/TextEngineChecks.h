#pragma once

// Self-check groups of the model's text engines: recipient completion, the MIME
// reader, HTML to text and the search language. Each reports through SelfCheck::check.
namespace SelfCheck {

// Recipient ranking and the editing of a recipient field (run order step 10, after
// the cache checks).
void contactChecks();

// The MIME reader on a nested, encoded message and on the same message cut off
// (step 10, after the rules and saved-draft checks).
void mimeReaderChecks();

// HTML to text as the MCP tools use it (step 12, after the MCP server's checks):
// "mcp: HTML to text keeps line breaks, drops scripts".
void htmlTextChecks();

// The search language: parsing, the local filter, scope, dates and IMAP criteria
// (step 12, within the Ask checks).
void searchLanguageChecks();

} // namespace SelfCheck
