#pragma once

#include "model/ParsedMail.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// The RFC 822 / MIME reader: raw message bytes in, a ParsedMail out. It never fails:
// damaged or cut-off input gives whatever could be read. Pure functions, safe on any
// thread at the same time.
namespace MIMEParse {

// Reads a whole raw message (as an IMAP server returns it).
ParsedMail parse(const QByteArray &raw);

// Style blocks and tags become spaces; &nbsp; &amp; &#39; &quot; are decoded, nothing else.
QString stripTags(const QString &html);

// Invisible characters removed, white space collapsed to single spaces, ends trimmed.
QString cleanSnippet(const QString &text);

// Plain text made safe inside HTML: only & and < are escaped, so a quote's ">" stays itself.
QString escapeText(QString text);

// ---- the steps parse() is made of; public so that tests reach each one ----

using Headers = QHash<QString, QString>;

struct Split {
    Headers headers;
    QByteArray body;
};

// Headers and body of one message or part; the first blank line ends the headers.
Split split(const QByteArray &bytes);

// Reads one part into `into`: multiparts recurse, leaves become text, html, calendar
// or attachments. `path` is the part's IMAP section number.
void walk(const Headers &headers, const QByteArray &body, const QString &path, bool isRoot, ParsedMail &into);

struct Params {
    QString value; // lower case
    QHash<QString, QString> params; // keys lower case
};

// A Content-Type or Content-Disposition value: main value and parameters (RFC 2231
// single values decoded; continuations are not joined).
Params params(const QString &value);

// The parts of a multipart body, preamble and epilogue dropped.
QList<QByteArray> parts(const QByteArray &body, const QString &boundary);

// Undoes a Content-Transfer-Encoding: base64, quoted-printable, anything else as is.
QByteArray decode(const QByteArray &bytes, const QString &encoding);

QByteArray quotedPrintable(const QByteArray &bytes, bool underscoreIsSpace);

// Bytes to text in the named IANA charset; unknown names and bytes that do not fit it
// read as UTF-8, with U+FFFD for what is not UTF-8 either.
QString string(const QByteArray &bytes, const std::optional<QString> &charset);

// RFC 2047 encoded words decoded; white space between two encoded words dropped.
QString decodeWords(const QString &text);

} // namespace MIMEParse
