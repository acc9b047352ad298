/*
 * Turns composed command text into the byte chunks that go to the server. quote() escapes a value
 * for the text, and wire() walks that text byte by byte, undoes the escapes and decides for each
 * value whether it travels quoted or as a literal. Text outside quotes is copied as it stands or
 * refused.
 */
#include "imap/IMAPArgs.h"

#include "imap/IMAPError.h"

namespace IMAPArgs {

namespace {

IMAPError unsafe()
{
    return IMAPError::unsafe(
        QStringLiteral("The command was not sent: it holds a line break or a NUL character."));
}

bool needsLiteral(const QByteArray &value)
{
    for (char c : value)
        if (c == '\r' || c == '\n' || (static_cast<unsigned char>(c) & 0x80))
            return true;
    return false;
}

void startLiteral(std::vector<QByteArray> &chunks, const QByteArray &bytes)
{
    // The count is in UTF-8 bytes, not characters: LOGIN "é" "pw" becomes the chunks LOGIN {2} and
    // é "pw". Text after the value joins the value's chunk.
    chunks.back() += '{' + QByteArray::number(bytes.size()) + '}';
    chunks.push_back(bytes);
}

} // namespace

QString quote(const QString &value)
{
    QString out;
    out.reserve(value.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

std::vector<QByteArray> wire(const QString &command, const std::optional<QByteArray> &literal)
{
    const QByteArray text = command.toUtf8();
    std::vector<QByteArray> chunks(1);
    qsizetype i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\0' || c == '\r' || c == '\n' || (static_cast<unsigned char>(c) & 0x80))
            throw unsafe();
        if (c != '"') {
            chunks.back() += c;
            ++i;
            continue;
        }
        QByteArray value;
        ++i;
        bool closed = false;
        while (i < text.size()) {
            const char d = text[i];
            if (d == '"') {
                closed = true;
                ++i;
                break;
            }
            // The character after a backslash is taken as it stands, so an escaped quote does not
            // end the value.
            if (d == '\\' && i + 1 < text.size())
                ++i;
            if (text[i] == '\0')
                throw unsafe();
            value += text[i];
            ++i;
        }
        if (!closed)
            throw IMAPError::unsafe(QStringLiteral("The command was not sent: a quoted value has no end."));
        if (needsLiteral(value)) {
            startLiteral(chunks, value);
        } else {
            chunks.back() += '"';
            for (char v : value) {
                if (v == '\\' || v == '"')
                    chunks.back() += '\\';
                chunks.back() += v;
            }
            chunks.back() += '"';
        }
    }
    if (literal) {
        // The space parts the literal from the argument before it; a command that already ends in
        // one gets no second.
        if (!chunks.back().isEmpty() && !chunks.back().endsWith(' '))
            chunks.back() += ' ';
        startLiteral(chunks, *literal);
    }
    return chunks;
}

} // namespace IMAPArgs
