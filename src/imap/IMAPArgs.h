#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The one way command text reaches the socket. Commands are composed as text with
// quoted strings (quote()); wire() turns that text into what is sent, moving any quoted
// value that holds CR, LF or 8-bit text into a literal, so no value (a password, a
// search typed by a user or an outside tool, a folder name) can end the command early
// or start another. NUL, and a CR, LF or 8-bit byte outside a quoted string, are refused.
namespace IMAPArgs {

// "value" with \ and " escaped: a quoted string for composing a command.
QString quote(const QString &value);

// The command split where literals start: send chunks[0], then for every further chunk
// CR LF, wait for the server's "+", and send it; end with CR LF. Each chunk but the last
// ends with the literal count "{n}" of the bytes that begin the next one. `literal` is
// appended as a final literal (APPEND's message, LOGIN's password).
// Throws IMAPError::unsafe when the text can't be sent safely.
std::vector<QByteArray> wire(const QString &command, const std::optional<QByteArray> &literal = std::nullopt);

} // namespace IMAPArgs
