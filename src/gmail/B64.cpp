/*
 * Converts between bytes and unpadded base64url text, with decode() also taking the plain
 * alphabet.
 */
#include "gmail/B64.h"

namespace B64 {

QString encode(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> decode(const QString &text)
{
    QByteArray standard = text.toLatin1();
    if (standard.size() != text.size())
        return std::nullopt; // a character outside Latin-1 is never base64
    standard.replace('-', '+').replace('_', '/');
    // Padding goes back on before the strict decoding: "QQ" becomes "QQ==", while a length already
    // divisible by four stays.
    while (standard.size() % 4 != 0)
        standard.append('=');
    const auto result = QByteArray::fromBase64Encoding(standard, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

} // namespace B64
