#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// base64url as Gmail and OAuth use it: "-" and "_" instead of "+" and "/", no padding.
namespace B64 {

QString encode(const QByteArray &bytes);
// The bytes, or none when the text is not base64url (nor plain base64).
std::optional<QByteArray> decode(const QString &text);

} // namespace B64
