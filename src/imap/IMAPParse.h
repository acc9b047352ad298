#pragma once

#include "imap/IMAPToken.h"

#include <QDateTime>
#include <QHash>
#include <QList>

#include <optional>

// The reader of server responses. Every function here is pure: bytes in, values out;
// nothing interprets what a response means for the mailbox.
namespace IMAPParse {

// The tokens of one response line. An atom runs to a space or parenthesis, except that
// inside [...] both belong to it ("BODY[HEADER.FIELDS (FROM TO)]" is one atom); quoted
// strings are unescaped; a literal piece is a string of exactly its bytes (the {n}
// before it is dropped, not compared); ( ) make lists; NIL is none. Throws
// IMAPError::unexpected for lists nested deeper than any real reply.
std::vector<IMAPToken> tokens(const IMAPLine &pieces);

// A FETCH item list (name, value, name, value ...) as a table. Every BODY[...] section,
// partial or not, is filed under "BODY[]"; names are upper-cased.
QHash<QString, IMAPToken> fetchItems(const std::vector<IMAPToken> &items);

// An INTERNALDATE text ("14-Nov-2026 17:21:47 -0500"); nothing when it doesn't match.
std::optional<QDateTime> date(const QString &text);

// For each "* " line of a reply, in order, its tokens after the "* ".
std::vector<std::vector<IMAPToken>> untagged(const IMAPReply &reply);

// The highest `take` numbers a sequence set ("1:3,7", as ESEARCH answers) names, ascending,
// each once. Ranges are expanded from the top down only as far as `take` reaches, so a
// long range costs no more than the numbers kept. Parts that aren't numbers are skipped.
QList<quint32> newestOfSet(const QByteArray &set, qsizetype take);

// Splits the byte stream from a server into response lines with their literals.
// Feed it whatever arrived; take complete lines with next().
class Reader {
public:
    // A literal larger than this is a broken or hostile server, not mail we can hold.
    static constexpr qint64 maxLiteral = qint64(1) << 30;
    // Text between line breaks (literals not counted) is never this long in real replies.
    static constexpr qint64 maxText = 16 << 20;
    // All of one response, its text and literals together; and all of one reply, every
    // response up to the tagged one.
    static constexpr qint64 maxResponse = maxLiteral + maxText;

    explicit Reader(qint64 maxResponseBytes = maxResponse) : m_maxResponse(maxResponseBytes) {}

    void feed(const QByteArray &bytes);
    // The next complete line, if one has arrived. Throws IMAPError::unexpected when the
    // stream breaks the limits above.
    std::optional<IMAPLine> next();
    // The reply being read is complete: the next line starts the next reply's total.
    void replyDone() { m_reply = 0; }

private:
    QByteArray m_buffer;
    qsizetype m_scan = 0;      // where the next line starts
    qsizetype m_searched = 0;  // up to here the buffer holds no LF after m_scan
    IMAPLine m_line;           // pieces of the line being read
    qint64 m_reply = 0;        // bytes of the reply's earlier lines
    qint64 m_literal = -1;     // bytes still owed to a literal, or -1 when reading text
    qint64 m_lineText = 0;
    qint64 m_lineLiterals = 0; // bytes of the line's literals so far
    qint64 m_maxResponse;
};

} // namespace IMAPParse
