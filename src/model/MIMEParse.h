#pragma once

#include "model/ParsedMail.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The RFC 822 / MIME reader: raw message bytes in, a ParsedMail out. It never fails:
// damaged or cut-off input gives whatever could be read. Pure functions, safe on any
// thread at the same time.
namespace MIMEParse {

// Reads a whole raw message (as an IMAP server returns it).
ParsedMail parse(const QByteArray &raw);

// Style blocks and tags become spaces; then every character reference is decoded
// (HTMLEntities::decode), so "&nbsp;" is a no-break space.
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

// ---- reading a tree of parts, from a raw message or from any other source of parts ----

// Where a part sits among multipart/alternative containers, whose branches are the same
// content in different forms: only the first branch's text is read.
struct Branch {
    bool outside = true;      // no container above is an alternative
    bool later = false;       // not in the first branch of some alternative above
    bool alternative = false; // a branch of its own: its container is an alternative

    // Where the index-th part of a container of this (lower-case) type placed here sits.
    Branch child(const QString &container, qsizetype index) const;
};

// One leaf part (no multipart) as the reader judges it, whatever tree it comes from.
struct Leaf {
    QString path;                    // the source's name for the part; kept in ParsedMail::Part
    Params type;                     // Content-Type, its value lower case
    QString disposition;             // lower case; "" when the part has none
    std::optional<QString> filename; // encoded words may remain
    bool contentId = false;          // an HTML body can show it by reference
    bool atHand = true;              // the bytes are here, not only on a server to fetch later
    std::function<const QByteArray &()> data; // the decoded bytes; empty when not at hand
};

// Puts one leaf where a reader shows it: the body (first plain text, first HTML), the text
// after the body, the calendar, a link, a file, or nowhere. Leaves go in in tree order.
void read(const Leaf &leaf, Branch branch, ParsedMail &into);

// Once every leaf is in: a message whose only content is a forwarded message shows that
// message's From, Date and Subject lines and its text. `open` reads the first forwarded
// message it can (its headers at least); none passes on to the next.
void showForwarded(ParsedMail &into, const std::function<std::optional<ParsedMail>(const ParsedMail::Part &)> &open);

// A message forwarded inside a forward is read this many levels deep; deeper ones show
// their From, Date and Subject only.
constexpr int maxForwards = 8;

// Undoes a Content-Transfer-Encoding: base64, quoted-printable, anything else as is.
QByteArray decode(const QByteArray &bytes, const QString &encoding);

QByteArray quotedPrintable(const QByteArray &bytes, bool underscoreIsSpace);

// Bytes to text in the named IANA charset; unknown names and bytes that do not fit it
// read as UTF-8, with U+FFFD for what is not UTF-8 either.
QString string(const QByteArray &bytes, const std::optional<QString> &charset);

// RFC 2047 encoded words decoded; white space between two encoded words dropped.
QString decodeWords(const QString &text);

} // namespace MIMEParse
