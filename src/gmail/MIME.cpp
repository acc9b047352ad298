#include "gmail/MIME.h"

#include <QJsonDocument>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace MIME {

namespace {

const QByteArray crlf = QByteArrayLiteral("\r\n");

// RFC 5322 §2.1.1: no line may pass 998 octets.
constexpr int longestLine = 998;
// RFC 2047 §2: an encoded word is at most 75 characters; with "=?UTF-8?B?" and "?="
// around it, 60 base64 characters hold 45 bytes.
constexpr int bytesPerWord = 45;

// A value that may stand in a header: every control character (CR and LF above all)
// becomes a blank, so nothing a caller passes can end the line or start a header.
QString oneLine(QString value)
{
    for (QChar &c : value) {
        if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7f)
            c = u' ';
    }
    return value;
}

bool isAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// The value as RFC 2047 "B" words, cut between characters so no word splits one.
QByteArray encodedWords(const QString &value, const QByteArray &separator)
{
    QList<QByteArray> words;
    QByteArray chunk;
    const auto flush = [&] {
        if (!chunk.isEmpty())
            words.append("=?UTF-8?B?" + chunk.toBase64() + "?=");
        chunk.clear();
    };
    for (int i = 0; i < value.size();) {
        const int width = (value.at(i).isHighSurrogate() && i + 1 < value.size()) ? 2 : 1;
        const QByteArray bytes = value.mid(i, width).toUtf8();
        if (chunk.size() + bytes.size() > bytesPerWord)
            flush();
        chunk += bytes;
        i += width;
    }
    flush();
    return words.join(separator);
}

// Splits an address list at the commas that separate entries, not those inside a
// quoted name or angle brackets.
QStringList entries(const QString &list)
{
    QStringList out;
    QString current;
    bool quoted = false;
    int angle = 0;
    for (int i = 0; i < list.size(); ++i) {
        const QChar c = list.at(i);
        if (quoted && c == u'\\' && i + 1 < list.size()) {
            current += c;
            current += list.at(++i);
            continue;
        }
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'<')
            ++angle;
        else if (!quoted && c == u'>' && angle > 0)
            --angle;
        if (c == u',' && !quoted && angle == 0) {
            out.append(current.trimmed());
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty())
        out.append(current.trimmed());
    out.removeAll(QString());
    return out;
}

// One address for a header: a non-ASCII display name becomes encoded words (an encoded
// word may not stand inside quotes, RFC 2047 §5), the address itself stays as it is.
QByteArray address(const QString &entry)
{
    // The header folds at blanks; only an ASCII display name with a stretch too long to
    // fit a line becomes encoded words too (already encoded words have blanks between).
    if (isAscii(entry)) {
        qsizetype run = 0, longest = 0;
        for (QChar c : entry) {
            run = c == u' ' ? 0 : run + 1;
            longest = std::max(longest, run);
        }
        if (longest < longestLine - 100)
            return entry.toLatin1();
    }
    static const QRegularExpression named(QStringLiteral("^(.*?)\\s*<([^<>]*)>$"));
    const auto match = named.match(entry);
    if (!match.hasMatch())
        return entry.toUtf8();
    QString name = match.captured(1).trimmed();
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2).replace(QStringLiteral("\\\""), QStringLiteral("\"")).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    const QByteArray angleAddress = "<" + match.captured(2).trimmed().toUtf8() + ">";
    if (name.isEmpty())
        return angleAddress;
    return encodedWords(name, " ") + " " + angleAddress;
}

// An address-list header, folded at a blank (after a comma where it can) once a line
// grows past 78 characters; a blank may fold anywhere in it, even inside a quoted name.
QByteArray addressHeader(const char *name, const QString &value)
{
    QByteArray out = QByteArray(name) + ":";
    int lineLength = out.size();
    const QStringList list = entries(oneLine(value));
    for (int i = 0; i < list.size(); ++i) {
        const QList<QByteArray> words = address(list.at(i)).split(' ');
        for (int w = 0; w < words.size(); ++w) {
            if (i > 0 && w == 0) {
                out += ',';
                lineLength += 1;
            }
            if (lineLength > 1 && lineLength + 1 + words.at(w).size() > 78) {
                out += "\r\n";
                lineLength = 0;
            }
            out += ' ' + words.at(w);
            lineLength += 1 + int(words.at(w).size());
        }
    }
    return out + crlf;
}

QByteArray textHeader(const char *name, const QString &value)
{
    return QByteArray(name) + ": " + encodeHeader(value) + crlf;
}

// The parent's chain of ids, then the id answered, one id per line. Only tokens of the
// form "<left@right>" in visible ASCII are kept from the chain: it comes from another
// message and may hold anything.
QByteArray referencesHeader(const QString &chain, const QString &answered)
{
    static const QRegularExpression separators(QStringLiteral("\\s+"));
    // No "@" on the left, so a token of many "@" fails in linear time; an id is short anyway.
    static const QRegularExpression id(QStringLiteral("^<[!-;=?A-~]+@[!-;=?-~]+>$"));
    constexpr int longestId = 500;
    QList<QByteArray> ids;
    for (const QString &token : chain.split(separators, Qt::SkipEmptyParts))
        if (token.size() <= longestId && token != answered && id.match(token).hasMatch())
            ids << token.toLatin1();
    ids << encodeHeader(answered);
    return "References: " + ids.join("\r\n ") + crlf;
}

// LF, CR LF and a lone CR all become one CR LF, so no line end is ever doubled.
QStringList lines(const QString &text)
{
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return normal.split(u'\n');
}

// RFC 2045 §6.7, for text whose lines would pass the 998-octet limit of 8bit.
QByteArray quotedPrintable(const QStringList &textLines)
{
    static const char hex[] = "0123456789ABCDEF";
    QList<QByteArray> out;
    for (const QString &line : textLines) {
        const QByteArray bytes = line.toUtf8();
        QByteArray encoded;
        int column = 0;
        for (int i = 0; i < bytes.size(); ++i) {
            const auto c = uchar(bytes.at(i));
            const bool last = i + 1 == bytes.size();
            const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last);
            QByteArray piece(1, char(c));
            if (!literal)
                piece = QByteArray("=") + hex[c >> 4] + hex[c & 15];
            if (column + piece.size() > 75) { // a soft break keeps lines at 76 with its "="
                encoded += "=\r\n";
                column = 0;
            }
            encoded += piece;
            column += piece.size();
        }
        out.append(encoded);
    }
    return out.join(crlf);
}

struct Part {
    QByteArray headers; // each line ends in CR LF
    QByteArray body;
    bool multipart = false;
};

// A text body: 8bit with CR LF line ends, or quoted-printable when a line is too long.
Part textPart(const QByteArray &contentType, const QString &text)
{
    const QStringList textLines = lines(text);
    bool tooLong = false;
    for (const QString &line : textLines)
        tooLong = tooLong || line.toUtf8().size() > longestLine;
    if (tooLong)
        return {"Content-Type: " + contentType + crlf + "Content-Transfer-Encoding: quoted-printable\r\n",
                quotedPrintable(textLines)};
    return {"Content-Type: " + contentType + crlf + "Content-Transfer-Encoding: 8bit\r\n",
            textLines.join(QStringLiteral("\r\n")).toUtf8()};
}

// Base64 in lines of 76 characters (RFC 2045 §6.8).
QByteArray wrapped(const QByteArray &data)
{
    const QByteArray text = data.toBase64();
    QList<QByteArray> out;
    for (int i = 0; i < text.size(); i += 76)
        out.append(text.mid(i, 76));
    return out.join(crlf);
}

// Only characters of a media type token; anything else falls back to plain bytes.
QByteArray mediaType(const QString &type)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9!#$&^_.+-]+/[A-Za-z0-9!#$&^_.+-]+$"));
    return valid.match(type).hasMatch() ? type.toLatin1() : QByteArrayLiteral("application/octet-stream");
}

// A parameter of a file name: quoted when plain ASCII, else RFC 2231 with percent-encoded
// UTF-8 (also for quotes and backslashes, which some readers unescape wrongly), cut into
// numbered sections when it would make a line too long.
QByteArray nameParameter(const char *parameter, const QString &rawName)
{
    const QString name = oneLine(rawName);
    // Sections short enough that "Content-Type: <a long type>; name*0*=" stays within a line.
    constexpr int section = 800;
    if (isAscii(name) && !name.contains(u'"') && !name.contains(u'\\') && name.size() <= section)
        return QByteArray(parameter) + "=\"" + name.toLatin1() + "\"";
    const QByteArray encoded = "utf-8''" + QUrl::toPercentEncoding(name, "!#$&+^`|");
    if (encoded.size() <= section)
        return QByteArray(parameter) + "*=" + encoded;
    QList<QByteArray> parts;
    for (int start = 0, n = 0; start < encoded.size(); ++n) {
        int end = std::min<int>(start + section, encoded.size());
        // never cut a %XX apart
        if (end < encoded.size() && encoded.at(end - 1) == '%')
            end -= 1;
        else if (end < encoded.size() && end >= 2 && encoded.at(end - 2) == '%')
            end -= 2;
        parts.append(QByteArray(parameter) + "*" + QByteArray::number(n) + "*=" + encoded.mid(start, end - start));
        start = end;
    }
    return parts.join(";\r\n ");
}

Part attachmentPart(const File &file)
{
    static const QMimeDatabase types;
    const QByteArray type = types.mimeTypeForFile(file.name, QMimeDatabase::MatchExtension).name().toLatin1();
    return {"Content-Type: " + mediaType(QString::fromLatin1(type)) + "; " + nameParameter("name", file.name) + crlf +
                "Content-Disposition: attachment; " + nameParameter("filename", file.name) + crlf +
                "Content-Transfer-Encoding: base64\r\n",
            wrapped(file.data)};
}

Part inlinePart(const Inline &image)
{
    QString cid = oneLine(image.cid);
    cid.remove(u'<').remove(u'>');
    return {"Content-Type: " + mediaType(image.type) + crlf + "Content-ID: <" + cid.toUtf8() + ">\r\n" +
                "Content-Disposition: inline\r\nContent-Transfer-Encoding: base64\r\n",
            wrapped(image.data)};
}

QByteArray serialised(const Part &part) { return part.headers + crlf + part.body; }

Part multipart(const char *subtype, const QByteArray &boundary, const QList<Part> &parts)
{
    QByteArray body;
    for (const Part &part : parts)
        body += "--" + boundary + crlf + serialised(part) + crlf;
    body += "--" + boundary + "--";
    return {"Content-Type: multipart/" + QByteArray(subtype) + "; boundary=\"" + boundary + "\"\r\n", body, true};
}

// Only RFC 2046 boundary characters, at most 70 of them; a boundary goes into a quoted
// parameter and into delimiter lines.
QByteArray boundaryText(const QString &boundary)
{
    QByteArray out;
    for (QChar c : boundary) {
        if (c.isLetterOrNumber() && c.unicode() < 0x80)
            out += char(c.unicode());
        else if (QByteArrayLiteral("'()+_,-./:=?").contains(char(c.unicode())) && c.unicode() < 0x80)
            out += char(c.unicode());
    }
    out.truncate(70);
    return out.isEmpty() ? Message::defaultBoundary().toLatin1() : out;
}

} // namespace

QString Message::defaultBoundary()
{
    return QStringLiteral("tidewick-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QByteArray encodeHeader(const QString &rawValue)
{
    const QString value = oneLine(rawValue);
    if (isAscii(value) && value.size() < longestLine - 40)
        return value.toLatin1();
    return encodedWords(value, "\r\n ");
}

std::optional<QString> unfit(const Message &m)
{
    const auto tooLong = [](const QByteArray &header) {
        for (const QByteArray &line : header.split('\n'))
            if (line.size() - (line.endsWith('\r') ? 1 : 0) > longestLine)
                return true;
        return false;
    };
    const auto shown = [](QString text) {
        text = oneLine(text).trimmed();
        return text.size() > 40 ? text.left(40) + QChar(0x2026) : text;
    };
    const std::pair<const char *, QString> lists[] = {
        {"From", m.from}, {"To", m.to}, {"Cc", m.cc}, {"Bcc", m.bcc}, {"Reply-To", m.replyTo.value_or(QString())}};
    for (const auto &[name, list] : lists)
        for (const QString &entry : entries(oneLine(list)))
            if (tooLong(addressHeader(name, entry)))
                return QStringLiteral("The address \u201c%1\u201d is too long for a mail header, so the message was not sent.")
                    .arg(shown(entry));
    for (const Inline &image : m.inlines)
        if (tooLong(inlinePart({image.cid, image.type, {}}).headers))
            return QStringLiteral("The inline image \u201c%1\u201d has an identifier too long for a mail header, so the message "
                                  "was not sent.")
                .arg(shown(image.cid));
    return std::nullopt;
}

QByteArray message(const Message &m)
{
    QByteArray head = addressHeader("From", m.from);
    if (!m.to.isEmpty())
        head += addressHeader("To", m.to);
    if (!m.cc.isEmpty())
        head += addressHeader("Cc", m.cc);
    if (!m.bcc.isEmpty())
        head += addressHeader("Bcc", m.bcc);
    // Plain text that looks like an encoded word would be decoded by the reader.
    if (m.subject.contains(QLatin1String("=?")))
        head += "Subject: " + encodedWords(oneLine(m.subject), "\r\n ") + crlf;
    else
        head += textHeader("Subject", m.subject);
    if (m.date)
        head += "Date: " + QLocale::c().toString(m.date->toUTC(), u"ddd, dd MMM yyyy hh:mm:ss").toLatin1() + " +0000\r\n";
    if (m.messageId)
        head += textHeader("Message-ID", *m.messageId);
    if (m.replyTo && !m.replyTo->isEmpty())
        head += addressHeader("Reply-To", *m.replyTo);
    if (m.inReplyTo) {
        head += textHeader("In-Reply-To", *m.inReplyTo);
        head += referencesHeader(m.references.value_or(QString()), *m.inReplyTo);
    }
    if (m.autoReply)
        head += "Auto-Submitted: auto-replied\r\n";
    head += "MIME-Version: 1.0\r\n";

    const QByteArray boundary = boundaryText(m.boundary);
    Part root = textPart("text/plain; charset=utf-8", m.body);
    QList<Part> alternatives{root};
    if (m.html)
        alternatives.append({"Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n",
                             wrapped(m.html->toUtf8())});
    if (m.calendar) {
        QString method = m.calendarMethod;
        method.removeIf([](QChar c) { return !(c.isLetter() && c.unicode() < 0x80); });
        alternatives.append(textPart("text/calendar; method=" + method.toLatin1() + "; charset=utf-8", *m.calendar));
    }
    // The calendar's alternative takes the boundary itself unless something wraps it.
    const bool wrappedAlternative = !m.inlines.isEmpty() || !m.attachments.isEmpty();
    if (alternatives.size() > 1)
        root = multipart("alternative", m.calendar && !wrappedAlternative ? boundary : boundary + "-alt", alternatives);
    if (!m.inlines.isEmpty()) {
        QList<Part> related{root};
        for (const Inline &image : m.inlines)
            related.append(inlinePart(image));
        root = multipart("related", boundary + "-rel", related);
    }
    if (!m.attachments.isEmpty()) {
        QList<Part> mixed{root};
        for (const File &file : m.attachments)
            mixed.append(attachmentPart(file));
        root = multipart("mixed", boundary, mixed);
    }
    return head + serialised(root) + (root.multipart ? crlf : QByteArray());
}

QByteArray related(const QJsonObject &meta, const QByteArray &raw, const QString &boundary)
{
    const QByteArray b = boundary.toLatin1();
    QByteArray json = QJsonDocument(meta).toJson(QJsonDocument::Compact);
    if (json.isEmpty())
        json = "{}";
    return "--" + b + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + json + "\r\n--" + b +
           "\r\nContent-Type: message/rfc822\r\n\r\n" + raw + "\r\n--" + b + "--\r\n";
}

} // namespace MIME
