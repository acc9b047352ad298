#include "model/MIMEParse.h"

#include "model/HTMLEntities.h"

#include <QMimeDatabase>
#include <QStringDecoder>
#include <QStringView>
#include <QUrl>

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

namespace MIMEParse {

namespace {

// Multiparts nested deeper than this are not entered. Real mail nests a handful of
// levels; each level rescans its body, so the cap keeps hostile nesting linear.
constexpr int maxDepth = 24;

// RFC 2046: a boundary has 1 to 70 characters.
constexpr int maxBoundary = 70;

bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Spaces and tabs (no line breaks) removed at both ends.
QStringView trimmed(QStringView s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && isBlank(s[from]))
        ++from;
    while (to > from && isBlank(s[to - 1]))
        --to;
    return s.mid(from, to - from);
}

bool isUtf8Name(const QString &name)
{
    return name.compare(u"utf-8", Qt::CaseInsensitive) == 0 || name.compare(u"utf8", Qt::CaseInsensitive) == 0;
}

// The labels the WHATWG Encoding Standard, which browsers and most mail readers follow,
// reads as windows-1252: mail marked Latin-1 or ASCII often holds its quotes and dashes
// (bytes 0x80 to 0x9F), which Latin-1 proper makes invisible control characters.
bool isWindows1252Label(const QString &name, bool &ascii)
{
    static const QStringList latin = {QStringLiteral("iso-8859-1"), QStringLiteral("iso8859-1"), QStringLiteral("iso88591"), QStringLiteral("iso_8859-1"),
                                      QStringLiteral("iso_8859-1:1987"), QStringLiteral("iso-ir-100"), QStringLiteral("latin1"), QStringLiteral("l1"),
                                      QStringLiteral("cp819"), QStringLiteral("ibm819"), QStringLiteral("csisolatin1")};
    static const QStringList asciiNames = {QStringLiteral("us-ascii"), QStringLiteral("ascii"), QStringLiteral("ansi_x3.4-1968")};
    ascii = asciiNames.contains(name, Qt::CaseInsensitive);
    return ascii || latin.contains(name, Qt::CaseInsensitive);
}

std::optional<QString> convert(const QByteArray &bytes, const QString &name);

// Text under a Latin-1 or ASCII label read as windows-1252; none for other labels. 8-bit
// bytes under an ASCII label that make valid UTF-8 are UTF-8, the usual mislabelling.
std::optional<QString> asWindows1252(const QByteArray &bytes, const QString &name)
{
    bool ascii = false;
    if (!isWindows1252Label(name, ascii))
        return std::nullopt;
    if (ascii) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(bytes);
        if (!utf8.hasError())
            return text;
    }
    // The five bytes windows-1252 leaves undefined stop ICU's converter: those rare
    // texts read as Latin-1, which has every byte.
    if (std::optional<QString> text = convert(bytes, QStringLiteral("windows-1252")))
        return text;
    return QString::fromLatin1(bytes);
}

struct ConverterClose {
    void operator()(UConverter *c) const { ucnv_close(c); }
};

// Converts with ICU; none when ICU does not know the name or a byte does not fit it.
std::optional<QString> convert(const QByteArray &bytes, const QString &name)
{
    // ICU counts in 32-bit lengths; a part too large for them reads as UTF-8.
    if (name.isEmpty() || bytes.size() > std::numeric_limits<int32_t>::max() / 4)
        return std::nullopt;
    for (QChar c : name) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return std::nullopt;
    }
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterClose> converter(ucnv_open(name.toLatin1().constData(), &error));
    if (U_FAILURE(error) || !converter)
        return std::nullopt;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error))
        return std::nullopt;
    QString out(bytes.size() * 2 + 1, Qt::Uninitialized);
    int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                                   bytes.constData(), int32_t(bytes.size()), &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
        error = U_ZERO_ERROR;
        out.resize(length + 1);
        length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                               bytes.constData(), int32_t(bytes.size()), &error);
    }
    if (U_FAILURE(error))
        return std::nullopt;
    out.truncate(length);
    return out;
}

// What one byte means in base64: a letter's six bits, the padding mark, white space
// (skipped in bodies) or anything else.
enum : unsigned char { pad = 64, space = 65, other = 66 };
constexpr std::array<unsigned char, 256> base64Values = [] {
    std::array<unsigned char, 256> table{};
    table.fill(other);
    constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < letters.size(); ++i)
        table[static_cast<unsigned char>(letters[i])] = static_cast<unsigned char>(i);
    table['='] = pad;
    for (unsigned char c : std::string_view(" \t\n\r\v\f"))
        table[c] = space;
    return table;
}();

// Standard base64, padded, decoded strictly: an unknown character or padding before
// the last group gives none. With `body` set, white space is skipped and a final
// group of one to three characters is dropped unread; otherwise neither is allowed.
// Decoded here rather than by QByteArray::fromBase64, which needs a separate pass
// to be this strict and decodes at a third of the speed; attachments are most of
// the bytes of a mailbox.
std::optional<QByteArray> decodeBase64(QByteArrayView text, bool body)
{
    QByteArray out(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    auto *to = reinterpret_cast<unsigned char *>(out.data());
    qsizetype length = 0;
    unsigned char group[4];
    int filled = 0;
    bool ended = false; // a group with padding was read: no further group may follow
    for (char c : text) {
        const unsigned char value = base64Values[static_cast<unsigned char>(c)];
        if (value == space && body)
            continue;
        group[filled++] = value;
        if (filled < 4)
            continue;
        filled = 0;
        if (ended || group[0] >= pad || group[1] >= pad || group[2] > pad || group[3] > pad
            || (group[2] == pad && group[3] != pad))
            return std::nullopt;
        to[length++] = static_cast<unsigned char>(group[0] << 2 | group[1] >> 4);
        if (group[2] == pad) {
            ended = true;
            continue;
        }
        to[length++] = static_cast<unsigned char>(group[1] << 4 | group[2] >> 2);
        if (group[3] == pad) {
            ended = true;
            continue;
        }
        to[length++] = static_cast<unsigned char>(group[2] << 6 | group[3]);
    }
    if (filled != 0 && !body)
        return std::nullopt;
    out.truncate(length);
    return out;
}

// The base64 body of a part: white space dropped, a final partial group dropped,
// the rest decoded strictly; anything else in it gives no bytes at all.
QByteArray base64Body(const QByteArray &bytes)
{
    const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return decodeBase64(bytes, true).value_or(QByteArray());
    // Only Unicode white space may stand among the letters; anything else non-ASCII
    // makes the whole body invalid.
    QByteArray clean;
    for (QChar q : QString::fromUtf8(bytes)) {
        if (q.isSpace())
            continue;
        if (q.unicode() >= 0x80)
            return {};
        clean.append(char(q.unicode()));
    }
    return decodeBase64(clean, true).value_or(QByteArray());
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// RFC 2231 percent-encoded bytes as text in their charset (UTF-8 when it names none);
// nullopt when the escapes are broken, or the bytes are not the UTF-8 they claim to be.
// A charset ICU cannot read leaves the bytes to be read as UTF-8.
std::optional<QString> percentDecoded(const QByteArray &raw, const QString &charset = QString())
{
    for (qsizetype k = 0; k < raw.size(); ++k) {
        if (raw[k] == '%' && !(k + 2 < raw.size() && hexValue(raw[k + 1]) >= 0 && hexValue(raw[k + 2]) >= 0))
            return std::nullopt;
    }
    if (!charset.isEmpty() && !isUtf8Name(charset))
        if (std::optional<QString> converted = convert(QByteArray::fromPercentEncoding(raw), charset))
            return converted;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(QByteArray::fromPercentEncoding(raw));
    if (utf8.hasError())
        return std::nullopt;
    return decoded;
}

// RFC 2231's charset'language'text; none without both quotes.
struct Extended {
    QString charset;
    QString text;
};
std::optional<Extended> extended(const QString &value)
{
    const qsizetype first = value.indexOf(u'\'');
    const qsizetype second = first < 0 ? -1 : value.indexOf(u'\'', first + 1);
    if (second < 0)
        return std::nullopt;
    return Extended{trimmed(QStringView(value).left(first)).toString(), value.mid(second + 1)};
}

} // namespace

Split split(const QByteArray &bytes)
{
    // The first blank line (LF or CR LF alone on its line) ends the headers. Later
    // blank lines of any kind belong to the body.
    const char *data = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype headerEnd = n, bodyStart = n;
    for (qsizetype pos = 0; pos < n;) {
        const auto *lf = static_cast<const char *>(std::memchr(data + pos, '\n', size_t(n - pos)));
        if (!lf)
            break;
        const qsizetype end = lf - data;
        if (end == pos || (end == pos + 1 && data[pos] == '\r')) {
            headerEnd = pos;
            bodyStart = end + 1;
            break;
        }
        pos = end + 1;
    }

    Split result;
    result.body = bytes.mid(bodyStart);
    const QString text = QString::fromUtf8(data, headerEnd);
    const QStringView all(text);

    QString name, value;
    bool current = false;
    auto end = [&] {
        if (current && !result.headers.contains(name))
            result.headers.insert(name, decodeWords(value));
        current = false;
    };
    for (qsizetype pos = 0; pos <= all.size();) {
        qsizetype lf = all.indexOf(u'\n', pos);
        if (lf < 0)
            lf = all.size();
        QStringView line = all.mid(pos, lf - pos);
        if (line.endsWith(u'\r') && lf < all.size())
            line.chop(1); // CR LF counts as LF
        pos = lf + 1;
        if (!line.isEmpty() && (line[0] == u' ' || line[0] == u'\t')) {
            if (current) {
                value += u' ';
                value += trimmed(line);
            }
            continue;
        }
        end();
        const qsizetype colon = line.indexOf(u':');
        if (line.isEmpty() || colon < 0)
            continue;
        name = line.left(colon).toString().toLower();
        value = trimmed(line.mid(colon + 1)).toString();
        current = true;
    }
    end();
    return result;
}

Params params(const QString &value)
{
    QList<QString> pieces(1);
    bool quoted = false;
    for (QChar c : value) {
        if (c == u'"')
            quoted = !quoted;
        else if (c == u';' && !quoted)
            pieces.append(QString());
        else
            pieces.last().append(c);
    }

    Params result;
    result.value = trimmed(pieces.first()).toString().toLower();
    // RFC 2231 continuations: name*0*, name*1, ... joined in order up to the first gap.
    struct Section {
        QString value;
        bool encoded = false;
    };
    QHash<QString, QHash<int, Section>> sections;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString &piece = pieces[i];
        const qsizetype eq = piece.indexOf(u'=');
        if (eq < 0)
            continue;
        QString key = trimmed(QStringView(piece).left(eq)).toString().toLower();
        QString v = trimmed(QStringView(piece).mid(eq + 1)).toString();
        const bool encoded = key.endsWith(u'*');
        if (encoded)
            key.chop(1);
        if (const qsizetype star = key.lastIndexOf(u'*'); star > 0) {
            bool isNumber = false;
            const int n = QStringView(key).mid(star + 1).toInt(&isNumber);
            if (isNumber && n >= 0 && !key.at(star + 1).isSpace() && key.at(star + 1) != u'+') {
                sections[key.left(star)].insert(n, {v, encoded});
                continue;
            }
        }
        if (encoded) {
            if (const std::optional<Extended> parts = extended(v)) {
                // Kept as written when the escapes or the UTF-8 are broken.
                v = percentDecoded(parts->text.toUtf8(), parts->charset).value_or(parts->text);
            }
        }
        result.params.insert(key, v);
    }
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        if (result.params.contains(it.key()) || !it->contains(0))
            continue;
        // The encoded sections' escapes are joined first and decoded once, since one
        // character's bytes may be split between sections.
        QByteArray raw;
        QString charset; // only the first section names it
        for (int n = 0; it->contains(n); ++n) {
            const Section &one = it->value(n);
            QString text = one.value;
            if (n == 0 && one.encoded) {
                if (const std::optional<Extended> parts = extended(text)) {
                    text = parts->text;
                    charset = parts->charset;
                }
            }
            raw += one.encoded ? text.toUtf8() : text.toUtf8().toPercentEncoding();
        }
        result.params.insert(it.key(), it->value(0).encoded ? percentDecoded(raw, charset).value_or(QString::fromUtf8(raw))
                                                            : QString::fromUtf8(QByteArray::fromPercentEncoding(raw)));
    }
    return result;
}

namespace {

// The next delimiter line at or after `from`: a delimiter counts only at the start of a
// line, so each line is looked at once, for at most the delimiter's length.
qsizetype findDelimiter(QByteArrayView all, QByteArrayView delimiter, qsizetype from)
{
    qsizetype pos = from;
    if (pos > 0 && all[pos - 1] != '\n') {
        pos = all.indexOf('\n', pos);
        if (pos < 0)
            return -1;
        ++pos;
    }
    while (pos < all.size()) {
        if (all.sliced(pos).startsWith(delimiter))
            return pos;
        pos = all.indexOf('\n', pos);
        if (pos < 0)
            return -1;
        ++pos;
    }
    return -1;
}

} // namespace

QList<QByteArray> parts(const QByteArray &body, const QString &boundary)
{
    // RFC 2046 caps a boundary at 70 characters; a longer one is no boundary at all.
    if (boundary.isEmpty() || boundary.size() > maxBoundary)
        return {};
    const QByteArray delimiter = "--" + boundary.toUtf8();
    const QByteArrayView all(body);
    qsizetype found = findDelimiter(all, delimiter, 0);
    if (found < 0)
        return {};
    QList<QByteArray> result;
    qsizetype pos = found + delimiter.size();
    for (;;) {
        if (all.sliced(pos).startsWith("--"))
            break;
        // Only the line break that ends the delimiter line goes (after any transport
        // padding), so a part without headers keeps its leading blank line.
        qsizetype after = pos;
        while (after < all.size() && (all[after] == ' ' || all[after] == '\t'))
            ++after;
        if (after + 1 < all.size() && all[after] == '\r' && all[after + 1] == '\n')
            pos = after + 2;
        else if (after < all.size() && all[after] == '\n')
            pos = after + 1;
        const qsizetype next = findDelimiter(all, delimiter, pos);
        qsizetype end = next < 0 ? all.size() : next;
        // Only the line break before the delimiter belongs to it; a part's own
        // trailing line breaks (a text file's last empty lines) stay.
        if (end > pos && all[end - 1] == '\n')
            --end;
        if (end > pos && all[end - 1] == '\r')
            --end;
        result.append(body.mid(pos, end - pos));
        if (next < 0)
            break; // cut off before the closing delimiter: the partial part stays
        pos = next + delimiter.size();
    }
    return result;
}

QByteArray decode(const QByteArray &bytes, const QString &encoding)
{
    const QString kind = encoding.trimmed().toLower();
    if (kind == u"base64")
        return base64Body(bytes);
    if (kind == u"quoted-printable")
        return quotedPrintable(bytes, false);
    return bytes;
}

QByteArray quotedPrintable(const QByteArray &bytes, bool underscoreIsSpace)
{
    QByteArray out(bytes.size(), Qt::Uninitialized); // decoding never lengthens
    char *to = out.data();
    qsizetype length = 0;
    const qsizetype n = bytes.size();
    const char *d = bytes.constData();
    for (qsizetype i = 0; i < n;) {
        const char c = d[i];
        if (c != '=') {
            to[length++] = underscoreIsSpace && c == '_' ? ' ' : c;
            ++i;
            continue;
        }
        if (i + 2 < n) {
            const int hi = hexValue(d[i + 1]), lo = hexValue(d[i + 2]);
            if (hi >= 0 && lo >= 0) {
                to[length++] = char(hi * 16 + lo);
                i += 3;
                continue;
            }
        }
        if (i + 1 < n && d[i + 1] == '\n') {
            i += 2; // soft line break
        } else if (i + 1 < n && d[i + 1] == '\r') {
            i += (i + 2 < n && d[i + 2] == '\n') ? 3 : 2;
        } else {
            to[length++] = '=';
            ++i;
        }
    }
    out.truncate(length);
    return out;
}

QString string(const QByteArray &bytes, const std::optional<QString> &charset)
{
    if (charset) {
        QStringView name(*charset);
        while (!name.isEmpty() && (name.front() == u'"' || name.front() == u' '))
            name = name.mid(1);
        while (!name.isEmpty() && (name.back() == u'"' || name.back() == u' '))
            name.chop(1);
        const QString clean = name.toString();
        if (const std::optional<QString> read = asWindows1252(bytes, clean))
            return *read;
        if (!isUtf8Name(clean)) {
            if (auto converted = convert(bytes, clean))
                return *converted;
        }
    }
    // Strict UTF-8 and UTF-8 with replacement characters give the same text here.
    return QString::fromUtf8(bytes);
}

QString decodeWords(const QString &text)
{
    if (!text.contains(QStringLiteral("=?")))
        return text;

    // The encoded-word shape =?charset?B|Q?payload?= found by a scan, leftmost first,
    // like the pattern "=\?([^?]+)\?([bBqQ])\?([^?]*)\?=" but in linear time.
    const QStringView all(text);
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0; // text before this position has been written or dropped
    // Adjacent words of one charset are one run of bytes, read once at its end: a writer
    // may split a character's bytes between two words (RFC 2047 section 5 forbids it, yet
    // it is common), and each half alone is no text.
    QString runCharset;
    QByteArray run;
    bool inRun = false;
    const auto endRun = [&] {
        if (inRun)
            out += string(run, runCharset);
        run.clear();
        inRun = false;
    };
    for (qsizetype start = all.indexOf(u"=?"); start >= 0;) {
        const qsizetype q1 = all.indexOf(u'?', start + 2);
        const bool shape = q1 > start + 2 && q1 + 2 < all.size()
                           && QStringLiteral("bBqQ").contains(all[q1 + 1]) && all[q1 + 2] == u'?';
        const qsizetype q3 = shape ? all.indexOf(u'?', q1 + 3) : -1;
        if (!shape || q3 < 0 || q3 + 1 >= all.size() || all[q3 + 1] != u'=') {
            start = all.indexOf(u"=?", start + 1);
            continue;
        }
        const QStringView between = all.mid(copied, start - copied);
        bool blank = true;
        for (QChar c : between)
            blank = blank && c.isSpace();
        const QString charset = all.mid(start + 2, q1 - start - 2).toString();
        if (!(inRun && blank && charset.compare(runCharset, Qt::CaseInsensitive) == 0)) {
            endRun();
            // White space between two encoded words is no part of the text.
            if (!(copied > 0 && blank))
                out += between;
        }

        QByteArray payload = all.mid(q1 + 3, q3 - q1 - 3).toUtf8();
        QByteArray bytes;
        if (all[q1 + 1] == u'b' || all[q1 + 1] == u'B') {
            // A B word folded over two lines holds the fold's blank: no base64 character.
            payload.replace(' ', QByteArray()).replace('\t', QByteArray());
            bytes = decodeBase64(payload, false).value_or(payload);
        } else {
            bytes = quotedPrintable(payload, true);
        }
        run += bytes;
        runCharset = charset;
        inRun = true;

        copied = q3 + 2;
        start = all.indexOf(u"=?", copied);
    }
    endRun();
    out += all.mid(copied);
    return out;
}

namespace {

// "type/subtype" made of token characters (RFC 2045 section 5.1).
bool isMediaType(const QString &value)
{
    const qsizetype slash = value.indexOf(u'/');
    if (slash <= 0 || slash + 1 >= value.size() || value.indexOf(u'/', slash + 1) >= 0)
        return false;
    static const QString specials = QStringLiteral("()<>@,;:\\\"[]?=");
    return std::none_of(value.cbegin(), value.cend(), [](QChar c) {
        return c.unicode() <= 0x20 || c.unicode() >= 0x7f || specials.contains(c);
    });
}

// What a message part is called when it has no file name: its Subject and ".eml".
QString messageName(const QByteArray &part)
{
    const Split inner = split(part);
    QString subject;
    for (QChar c : inner.headers.value(QStringLiteral("subject")))
        if (c.category() != QChar::Other_Control)
            subject.append(c);
    subject = subject.trimmed();
    return (subject.isEmpty() ? QStringLiteral("message") : subject) + QStringLiteral(".eml");
}

// What a part of another type is called when it has no file name: "attachment" and the
// type's usual extension ("attachment.pdf").
QString typedName(const QString &mime)
{
    static const QMimeDatabase types;
    const QString suffix = types.mimeTypeForName(mime).preferredSuffix();
    return suffix.isEmpty() ? QStringLiteral("attachment") : QStringLiteral("attachment.") + suffix;
}

// What a part of a delivery, read or abuse report is called when it has no file name:
// its subtype as a text file ("delivery-status.txt"), for it is lines a person can read.
std::optional<QString> reportName(const QString &mime)
{
    static const QStringList reports = {
        QStringLiteral("message/delivery-status"),         QStringLiteral("message/global-delivery-status"),
        QStringLiteral("message/disposition-notification"), QStringLiteral("message/global-disposition-notification"),
        QStringLiteral("message/feedback-report"),         QStringLiteral("message/global-headers"),
    };
    if (!reports.contains(mime))
        return std::nullopt;
    return mime.mid(mime.indexOf(u'/') + 1) + QStringLiteral(".txt");
}

// The web address a message/external-body part stands for (RFC 2017), named by the
// file name in the stub's own headers. None for other ways of fetching (an FTP site,
// a mail server, a local file) and for addresses that are not http or https.
std::optional<ParsedMail::Link> externalLink(const Params &type, const QByteArray &stub, const std::optional<QString> &filename)
{
    if (type.params.value(QStringLiteral("access-type")).trimmed().toLower() != u"url")
        return std::nullopt;
    // The address may be folded over lines; white space is no part of it.
    QString written = type.params.value(QStringLiteral("url"));
    written.removeIf([](QChar c) { return c.isSpace(); });
    const QUrl url(written, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return std::nullopt;
    const Split inner = split(stub);
    const Params innerType = params(inner.headers.value(QStringLiteral("content-type")));
    const Params innerDisposition = params(inner.headers.value(QStringLiteral("content-disposition")));
    const QString name = innerDisposition.params.value(
        QStringLiteral("filename"), innerType.params.value(QStringLiteral("name"), filename.value_or(QString())));
    return ParsedMail::Link{decodeWords(name), url.toString(QUrl::FullyEncoded)};
}

// Put between the body and each further text part shown after it.
const QString textSeparator = QStringLiteral("\n\n----------\n\n");

// A further text part follows the text shown so far, after a separator; an empty body
// gives way to it, and an empty part is passed over. Parts outside every alternative are
// not in the HTML body either.
void appendText(ParsedMail &into, const QString &piece, bool outsideAlternatives)
{
    // An empty part adds nothing, not a separator line with nothing after it.
    const bool empty = std::all_of(piece.cbegin(), piece.cend(), [](QChar c) { return c.isSpace(); });
    if (empty && into.text)
        return;
    if (!into.text) {
        into.text = piece;
    } else {
        QString &text = *into.text;
        qsizetype end = text.size();
        while (end > 0 && (text.at(end - 1) == u'\n' || text.at(end - 1) == u'\r'))
            --end;
        text.truncate(end);
        text = text.isEmpty() ? piece : text + textSeparator + piece;
    }
    if (outsideAlternatives)
        into.moreText.append(piece);
}

// Reads one part; `untyped` is the type of a part without a readable Content-Type:
// text/plain, or message/rfc822 inside a digest (RFC 2046 section 5.1.5).
void walkPart(const Headers &headers, const QByteArray &body, const QString &path, bool isRoot, const QString &untyped,
              Branch branch, ParsedMail &into)
{
    const auto typeHeader = headers.constFind(QStringLiteral("content-type"));
    Params type = params(typeHeader == headers.cend() ? untyped : *typeHeader);
    // A type that does not read ("text" alone, garbage) is no type (RFC 2045 section 5.2).
    if (!isMediaType(type.value))
        type.value = untyped;
    const QString &mime = type.value;

    const auto boundary = type.params.constFind(QStringLiteral("boundary"));
    if (mime.startsWith(u"multipart/") && boundary != type.params.cend() && !boundary->isEmpty()
        && boundary->size() <= maxBoundary) {
        const int depth = isRoot ? 0 : int(path.count(u'.')) + 1;
        if (depth >= maxDepth)
            return;
        const QString inner = mime == u"multipart/digest" ? QStringLiteral("message/rfc822") : QStringLiteral("text/plain");
        const QList<QByteArray> pieces = parts(body, *boundary);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const Split piece = split(pieces[i]);
            const QString child = isRoot ? QString::number(i + 1) : path + u'.' + QString::number(i + 1);
            walkPart(piece.headers, piece.body, child, false, inner, branch.child(mime, i), into);
        }
        return;
    }

    // Decoded only when some step uses the bytes: most leaves are dropped bodies.
    std::optional<QByteArray> decoded;
    const Params disposition = params(headers.value(QStringLiteral("content-disposition")));
    Leaf leaf;
    leaf.path = path;
    leaf.disposition = disposition.value;
    if (auto f = disposition.params.constFind(QStringLiteral("filename")); f != disposition.params.cend())
        leaf.filename = *f;
    else if (auto n = type.params.constFind(QStringLiteral("name")); n != type.params.cend())
        leaf.filename = *n;
    leaf.type = std::move(type);
    leaf.contentId = headers.contains(QStringLiteral("content-id"));
    leaf.data = [&]() -> const QByteArray & {
        if (!decoded)
            decoded = decode(body, headers.value(QStringLiteral("content-transfer-encoding")));
        return *decoded;
    };
    read(leaf, branch, into);
}

} // namespace

Branch Branch::child(const QString &container, qsizetype index) const
{
    const bool alternativeParent = container == u"multipart/alternative";
    return {outside && !alternativeParent, later || (alternativeParent && index > 0), alternativeParent};
}

void read(const Leaf &leaf, Branch branch, ParsedMail &into)
{
    const QString &mime = leaf.type.value;
    const Params &type = leaf.type;
    const std::optional<QString> &filename = leaf.filename;
    const auto &data = leaf.data;
    std::optional<QString> charset;
    if (auto c = type.params.constFind(QStringLiteral("charset")); c != type.params.cend())
        charset = *c;

    const bool calendar = mime == u"text/calendar" || mime == u"application/ics";
    bool isTheCalendar = false;
    if (leaf.atHand && !into.calendar && (calendar || (filename && filename->endsWith(QStringLiteral(".ics"), Qt::CaseInsensitive)))) {
        // The calendar text goes without the line break that ends it; the file keeps it.
        QString text = string(data(), charset);
        if (text.endsWith(u'\n'))
            text.chop(text.endsWith(QStringLiteral("\r\n")) ? 2 : 1);
        into.calendar = text;
        isTheCalendar = true;
    }

    // The bytes of an external body are only the note saying where the file is: a file
    // holding them would mislead, a link does not.
    if (mime == u"message/external-body") {
        if (const std::optional<ParsedMail::Link> link = externalLink(type, data(), filename))
            into.links.append(*link);
        return;
    }

    QString name = filename ? decodeWords(*filename) : reportName(mime).value_or(QStringLiteral("attachment"));
    if (leaf.disposition != u"attachment") {
        if (mime.startsWith(u"text/") && !leaf.atHand) {
            // Text kept on the server is fetched when asked for, as a file.
            if (!filename)
                name = typedName(mime);
        } else if (mime.startsWith(u"text/")) {
            // The first HTML and the first plain text are the body, named or not.
            if (mime == u"text/html" && !into.html) {
                into.html = string(data(), charset);
                return;
            }
            if (mime == u"text/plain" && !into.text) {
                into.text = string(data(), charset);
                return;
            }
            // An invitation is shown as one.
            if (isTheCalendar)
                return;
            // Any other text with a file name is a file (a patch, a table, a second note)
            // and is listed below. Without one, further plain text and text of a subtype
            // this reader does not know (read as plain text, RFC 2046 section 4.1.4) follow
            // the body, unless they are another form of it: a later branch of an
            // alternative, or a branch of an unknown type (AMP or watch HTML).
            if (!filename) {
                const bool unknown = mime != u"text/plain" && mime != u"text/html" && !calendar;
                if (!branch.later && (mime == u"text/plain" || (unknown && !branch.alternative)))
                    appendText(into, string(data(), charset), branch.outside);
                return;
            }
        } else if (!filename) {
            // Nothing is lost without a file name: a forwarded message or a bounce's
            // returned message is named by its Subject, a report by its type, any other
            // file by its type's extension. Only calendars, containers without parts and
            // inline images that the HTML refers to by Content-ID stay out.
            if (mime == u"message/rfc822")
                name = messageName(data());
            else if (calendar || mime.startsWith(u"multipart/")
                     || (mime.startsWith(u"image/") && leaf.contentId))
                return;
            else if (!reportName(mime))
                name = typedName(mime);
        }
    }
    into.attachments.append({leaf.path, name, mime, data()});
}

namespace {

// The From, Date and Subject lines of a message part, for a message that has no body of
// its own to show above it.
QString summary(const Headers &headers)
{
    QStringList lines;
    for (const auto &[key, label] : {std::pair{"from", "From"}, {"date", "Date"}, {"subject", "Subject"}}) {
        const QString value = headers.value(QString::fromLatin1(key));
        if (!value.isEmpty())
            lines.append(QString::fromLatin1(label) + QStringLiteral(": ") + value);
    }
    return lines.join(u'\n');
}

ParsedMail parseNested(const QByteArray &raw, int forwards)
{
    ParsedMail result;
    Split top = split(raw);
    result.headers = std::move(top.headers);
    walk(result.headers, top.body, QStringLiteral("1"), true, result);
    showForwarded(result, [forwards](const ParsedMail::Part &part) {
        if (forwards < maxForwards)
            return std::optional<ParsedMail>(parseNested(part.data, forwards + 1));
        ParsedMail headersOnly;
        headersOnly.headers = split(part.data).headers;
        return std::optional<ParsedMail>(headersOnly);
    });
    return result;
}

} // namespace

void walk(const Headers &headers, const QByteArray &body, const QString &path, bool isRoot, ParsedMail &into)
{
    walkPart(headers, body, path, isRoot, QStringLiteral("text/plain"), Branch{}, into);
}

ParsedMail parse(const QByteArray &raw)
{
    return parseNested(raw, 0);
}

void showForwarded(ParsedMail &into, const std::function<std::optional<ParsedMail>(const ParsedMail::Part &)> &open)
{
    if (into.text || into.html)
        return;
    for (const ParsedMail::Part &part : into.attachments) {
        if (part.mime != u"message/rfc822")
            continue;
        const std::optional<ParsedMail> inner = open(part);
        if (!inner)
            continue;
        const QString head = summary(inner->headers);
        into.text = inner->text ? head + QStringLiteral("\n\n") + *inner->text : head;
        if (inner->html)
            into.html = QStringLiteral("<pre>") + escapeText(head) + QStringLiteral("</pre>") + *inner->html;
        into.moreText = inner->moreText;
        into.links += inner->links;
        return;
    }
}

QString escapeText(QString text)
{
    return text.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;"));
}

QString stripTags(const QString &html)
{
    const QStringView all(html);
    // Style blocks first, by a scan that gives what "<style[^>]*>[\s\S]*?</style>"
    // gives (case-sensitive) without rescanning the rest of the text per "<style".
    QString styled;
    styled.reserve(html.size());
    qsizetype copied = 0;
    for (qsizetype open = all.indexOf(u"<style"); open >= 0;) {
        const qsizetype gt = all.indexOf(u'>', open + 6);
        const qsizetype close = gt < 0 ? -1 : all.indexOf(u"</style>", gt + 1);
        if (close < 0)
            break; // no later "<style" can be closed either
        styled += all.mid(copied, open - copied);
        styled += u' ';
        copied = close + 8;
        open = all.indexOf(u"<style", copied);
    }
    styled += all.mid(copied);

    // Then every tag "<[^>]+>" becomes a space.
    const QStringView text(styled);
    QString out;
    out.reserve(styled.size());
    copied = 0;
    for (qsizetype lt = text.indexOf(u'<'); lt >= 0;) {
        if (lt + 1 < text.size() && text[lt + 1] == u'>') {
            lt = text.indexOf(u'<', lt + 1);
            continue;
        }
        const qsizetype gt = text.indexOf(u'>', lt + 1);
        if (gt < 0)
            break; // no tag can end after this point
        out += text.mid(copied, lt - copied);
        out += u' ';
        copied = gt + 1;
        lt = text.indexOf(u'<', copied);
    }
    out += text.mid(copied);

    // After the tags are gone, so "&lt;b&gt;" is text, never a tag; every reference a
    // browser knows, as the opened body reads them.
    return HTMLEntities::decode(out);
}

namespace {

// No unit the cleaning below would change, and no ASCII control: no space first or
// last, none after another, no other white space, no invisible character. Letters of any
// script, quotes and dashes pass. Taken eight units at a time, which the compiler turns
// into vector instructions.
bool isPlainSnippet(const char16_t *units, qsizetype size)
{
    const auto outside = [](char16_t u) {
        const auto in = [u](char16_t first, char16_t last) { return char16_t(char16_t(u - first) <= char16_t(last - first)); };
        // Below the space, DEL up to the no-break space (C1 controls with U+0085), the soft
        // hyphen, the combining grapheme joiner, the Ogham and Mongolian spaces, the spaces
        // and joiners from U+2000, the line and paragraph separators with the bidi marks
        // and narrow space after them, U+205F and the word joiner, the ideographic space,
        // and the byte-order mark.
        return char16_t(char16_t(u < u' ') | in(0x7F, 0xA0) | char16_t(u == 0xAD) | char16_t(u == 0x34F) | char16_t(u == 0x1680)
                        | char16_t(u == 0x180E) | in(0x2000, 0x200D) | in(0x2028, 0x202F) | in(0x205F, 0x2060)
                        | char16_t(u == 0x3000) | char16_t(u == 0xFEFF));
    };
    const auto doubled = [](char16_t u, char16_t before) { return char16_t((u == u' ') & (before == u' ')); };
    char16_t bad = outside(units[0]) | char16_t(units[0] == u' ') | char16_t(units[size - 1] == u' ');
    char16_t lanes[8] = {}; // one vector register, folded once at the end
    qsizetype at = 1;
    for (; at + 8 <= size; at += 8)
        for (int k = 0; k < 8; ++k)
            lanes[k] |= outside(units[at + k]) | doubled(units[at + k], units[at + k - 1]);
    for (; at < size; ++at)
        bad |= outside(units[at]) | doubled(units[at], units[at - 1]);
    for (const char16_t lane : lanes)
        bad |= lane;
    return bad == 0;
}

} // namespace

QString cleanSnippet(const QString &text)
{
    static constexpr char16_t invisible[] = {0x034F, 0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF, 0x00AD, 0x180E};
    // Stored snippets were cleaned when written, and the list reads thousands at a time:
    // text that the loop below would leave as it is goes back shared, uncopied.
    const qsizetype size = text.size();
    // Most are printable ASCII with single spaces between words: one pass without
    // branches tells those apart at a fraction of the general check's cost.
    if (size == 0 || isPlainSnippet(reinterpret_cast<const char16_t *>(text.utf16()), size))
        return text;
    qsizetype at = 0;
    for (bool afterSpace = true; at < size; ++at) {
        const char16_t u = text[at].unicode();
        if (u >= 0x80 && (std::find(std::begin(invisible), std::end(invisible), u) != std::end(invisible) || text[at].isSpace()))
            break;
        const bool space = u == u' ';
        if ((space && (afterSpace || at + 1 == size)) || (u >= u'\t' && u <= u'\r'))
            break;
        afterSpace = space;
    }
    if (at == size)
        return text;
    QString out(text.size(), Qt::Uninitialized);
    QChar *to = out.data();
    qsizetype length = 0;
    bool gap = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && std::find(std::begin(invisible), std::end(invisible), u) != std::end(invisible))
            continue;
        if (u < 0x80 ? (u == u' ' || (u >= u'\t' && u <= u'\r')) : c.isSpace()) {
            gap = true;
            continue;
        }
        if (gap && length > 0)
            to[length++] = u' ';
        gap = false;
        to[length++] = c;
    }
    out.truncate(length);
    return out;
}

} // namespace MIMEParse
