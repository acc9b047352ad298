#include "mailbox/Identity.h"

#include "model/Address.h"

#include <algorithm>

namespace Identity {

namespace {

// Each line break becomes one blank, so a value always stays on its header line.
QString oneLine(QString text)
{
    for (QChar &c : text)
        if (isLineBreak(c))
            c = QLatin1Char(' ');
    return text;
}

// RFC 2047 words of at most 75 characters (45 bytes in base64 with "=?UTF-8?B?" and "?="),
// cut between characters, with a blank between words where the header may fold.
QString encodedWords(const QString &text)
{
    constexpr int bytesPerWord = 45;
    QStringList words;
    QByteArray chunk;
    const auto flush = [&] {
        if (!chunk.isEmpty())
            words.append(QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toBase64()) + QStringLiteral("?="));
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray bytes = text.mid(i, width).toUtf8();
        if (chunk.size() + bytes.size() > bytesPerWord)
            flush();
        chunk += bytes;
        i += width;
    }
    flush();
    return words.join(QLatin1Char(' '));
}

} // namespace

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString header(const QString &name, const QString &email)
{
    const QString cleaned = oneLine(name).trimmed();
    // The address is used as given, but a line break in it would start a header of its own.
    const QString address = oneLine(email);
    if (cleaned.isEmpty())
        return address;
    // An encoded word may not stand inside quotes (RFC 2047 5), so a name outside ASCII is
    // encoded whole; any other name is quoted as an address field holds it.
    if (std::any_of(cleaned.begin(), cleaned.end(), [](QChar c) { return c.unicode() > 0x7F; }))
        return encodedWords(cleaned) + QStringLiteral(" <") + address + QLatin1Char('>');
    return Address::entry({cleaned, address});
}

QString from(const QString &account, const std::optional<QString> &alias,
             const QMap<QString, QList<SendAs>> &aliases, const QMap<QString, QString> &sendAsName)
{
    if (alias) {
        for (const SendAs &item : aliases.value(account))
            if (item.sendAsEmail == *alias)
                return header(item.displayName.value_or(QString()), item.sendAsEmail);
    }
    return header(sendAsName.value(account), account);
}

std::optional<QString> replyTo(const QString &account, const QMap<QString, QString> &replyToAddress)
{
    const QString text = replyToAddress.value(account).trimmed();
    if (!text.contains(QLatin1Char('@')) || std::any_of(text.begin(), text.end(), isLineBreak))
        return std::nullopt;
    return text;
}

} // namespace Identity
