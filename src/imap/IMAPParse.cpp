/*
 * Turns the bytes a server sends into lines, and lines into nested tokens and plain values. Reader
 * gathers whatever has arrived into lines made of text and literal pieces; untagged picks the "* "
 * lines of a reply and has tokens split each one. The remaining functions read single values out
 * of those tokens. Malformed dates and numbers are skipped or give nothing, while input that
 * breaks a size or depth limit throws IMAPError::unexpected.
 */
#include "imap/IMAPParse.h"

#include "imap/IMAPError.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <limits>

namespace IMAPParse {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// Lists nested deeper than this are a broken or hostile server: real replies nest a few levels.
constexpr size_t maxDepth = 100;

// "{123}" or "{123+}": the announcement of a literal, dropped from the tokens.
bool isLiteralCount(const QByteArray &atom)
{
    static const QRegularExpression form(QStringLiteral("^\\{\\d+\\+?\\}$"));
    // The first-byte test spares the regular expression for atoms that can't match.
    return atom.startsWith('{') && form.match(QString::fromLatin1(atom)).hasMatch();
}

// The count of a literal announced at the end of a line, or -1.
qint64 literalAtEnd(const QByteArray &line)
{
    if (!line.endsWith('}'))
        return -1;
    const qsizetype open = line.lastIndexOf('{');
    if (open < 0)
        return -1;
    QByteArray digits = line.mid(open + 1, line.size() - open - 2);
    if (digits.endsWith('+'))
        digits.chop(1);
    // Eighteen digits always fit a qint64, so the conversion below can't overflow; next() then
    // holds the value against maxLiteral.
    if (digits.isEmpty() || digits.size() > 18)
        return -1;
    for (char c : digits)
        if (c < '0' || c > '9')
            return -1;
    return digits.toLongLong();
}

} // namespace

// The back of the stack is the innermost open list and the front holds the line's own tokens. "1
// FETCH (UID 7)" ends as three tokens, the third a list of two.
std::vector<IMAPToken> tokens(const IMAPLine &pieces)
{
    // Lists may open in one text piece and close in a later one, after literals.
    std::vector<std::vector<IMAPToken>> stack(1);
    for (size_t p = 0; p < pieces.size(); ++p) {
        const IMAPPiece &piece = pieces[p];
        if (piece.kind == IMAPPiece::Kind::Literal) {
            stack.back().push_back(IMAPToken::string(piece.bytes));
            continue;
        }
        const QByteArray &s = piece.bytes;
        // Without this, an atom that merely looks like "{3}" would be dropped from a line that has
        // no literal after it.
        const bool literalFollows = p + 1 < pieces.size() && pieces[p + 1].kind == IMAPPiece::Kind::Literal;
        qsizetype i = 0;
        const qsizetype n = s.size();
        while (i < n) {
            const char c = s[i];
            if (isSpace(c)) {
                ++i;
            } else if (c == '(') {
                // The stack starts with one entry for the line itself, so 100 nested lists pass
                // and the 101st throws.
                if (stack.size() > maxDepth)
                    throw IMAPError::unexpected(QStringLiteral("a response nested too deeply"));
                stack.emplace_back();
                ++i;
            } else if (c == ')') {
                // A stray ")" is ignored, since the bottom entry must stay for the return at the
                // end.
                if (stack.size() > 1) {
                    auto items = std::move(stack.back());
                    stack.pop_back();
                    stack.back().push_back(IMAPToken::makeList(std::move(items)));
                }
                ++i;
            } else if (c == '"') {
                QByteArray value;
                ++i;
                while (i < n && s[i] != '"') {
                    // A backslash makes the next byte literal, so an escaped quote doesn't end the
                    // string. As the very last byte it is kept as itself.
                    if (s[i] == '\\' && i + 1 < n)
                        ++i;
                    value.append(s[i]);
                    ++i;
                }
                ++i; // the closing quote (or past the end of an unterminated string)
                stack.back().push_back(IMAPToken::string(std::move(value)));
            } else {
                // The first byte is no space, parenthesis or quote, so the loop takes at least
                // that one and the outer loop always moves on.
                const qsizetype start = i;
                int depth = 0;
                while (i < n) {
                    const char d = s[i];
                    if (d == '[')
                        ++depth;
                    else if (d == ']' && depth > 0)
                        --depth;
                    else if (depth == 0 && (isSpace(d) || d == '(' || d == ')'))
                        break;
                    ++i;
                }
                const QByteArray atom = s.mid(start, i - start);
                // Only an announcement at the very end of the piece belongs to the literal;
                // trailing spaces are allowed for.
                qsizetype rest = i;
                while (rest < n && isSpace(s[rest]))
                    ++rest;
                if (literalFollows && rest == n && isLiteralCount(atom))
                    continue;
                // Only bare atoms get here, so a quoted "NIL" stays a string.
                if (atom.compare("NIL", Qt::CaseInsensitive) == 0)
                    stack.back().push_back(IMAPToken::none());
                else
                    stack.back().push_back(IMAPToken::atom(atom));
            }
        }
    }
    // A line that ends inside a list still gives what it had.
    while (stack.size() > 1) {
        auto items = std::move(stack.back());
        stack.pop_back();
        stack.back().push_back(IMAPToken::makeList(std::move(items)));
    }
    return std::move(stack.front());
}

QHash<QString, IMAPToken> fetchItems(const std::vector<IMAPToken> &items)
{
    QHash<QString, IMAPToken> table;
    // A trailing name without a value is dropped. When a name comes twice, the later value
    // replaces the earlier one.
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
        QString name = items[i].text().value_or(QString()).toUpper();
        if (name.startsWith(QLatin1String("BODY[")))
            name = QStringLiteral("BODY[]");
        table.insert(name, items[i + 1]);
    }
    return table;
}

std::optional<QDateTime> date(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        "^\\s*(\\d{1,2})-([A-Za-z]{3})-(\\d{4}) (\\d{2}):(\\d{2}):(\\d{2}) ([+-])(\\d{2})(\\d{2})$"));
    static const QStringList months = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // An unknown month gives indexOf -1 and so month 0, which the check below turns away.
    const int month = int(months.indexOf(m.captured(2).toLower())) + 1;
    const QDate day(m.captured(3).toInt(), month, m.captured(1).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    const int zoneMinutes = m.captured(8).toInt() * 60 + m.captured(9).toInt();
    if (month == 0 || !day.isValid() || !time.isValid() || zoneMinutes >= 24 * 60)
        return std::nullopt;
    // QTimeZone counts seconds east of UTC: "-0500" is 300 minutes, so -18000.
    const int offset = (m.captured(7) == QLatin1String("-") ? -1 : 1) * zoneMinutes * 60;
    return QDateTime(day, time, QTimeZone(offset));
}

std::vector<std::vector<IMAPToken>> untagged(const IMAPReply &reply)
{
    std::vector<std::vector<IMAPToken>> result;
    for (const IMAPLine &line : reply) {
        if (line.empty() || line.front().kind != IMAPPiece::Kind::Text || !line.front().bytes.startsWith("* "))
            continue;
        // Works on a copy, because the "* " is cut from the first piece while the reply stays
        // const.
        IMAPLine rest = line;
        rest.front().bytes.remove(0, 2);
        result.push_back(tokens(rest));
    }
    return result;
}

// "1:3,7" with take 3 becomes the ranges (7,7) and (3,1), collects 7, 3, 2 and returns 2, 3, 7.
QList<quint32> newestOfSet(const QByteArray &set, qsizetype take)
{
    std::vector<std::pair<quint32, quint32>> ranges; // (high, low)
    for (const QByteArray &part : set.split(',')) {
        const qsizetype colon = part.indexOf(':');
        bool ok1 = false, ok2 = false;
        quint32 a = part.left(colon < 0 ? part.size() : colon).toUInt(&ok1);
        quint32 b = colon < 0 ? a : part.mid(colon + 1).toUInt(&ok2);
        if (!ok1 || (colon >= 0 && !ok2))
            continue;
        // A range may be written either way round, so "9:4" counts as "4:9".
        ranges.emplace_back(std::max(a, b), std::min(a, b));
    }
    // Ordered by upper end, highest first, so filling up to `take` from the front can't miss a
    // higher number further on.
    std::sort(ranges.begin(), ranges.end(), std::greater<>());
    QList<quint32> numbers;
    // Below everything taken so far: overlapping ranges are not walked twice.
    quint64 below = quint64(std::numeric_limits<quint32>::max()) + 1;
    for (const auto &[high, low] : ranges) {
        // With "5:9,3:7" the first range leaves `below` at 5, so the second starts at 4 instead of
        // 7. The test against `below` also ends a range reaching down to 0, where the unsigned n
        // would wrap round.
        for (quint64 n = std::min<quint64>(high, below - 1); n >= low && n < below && numbers.size() < take; --n)
            numbers << quint32(n);
        below = std::min<quint64>(below, low);
        if (numbers.size() >= take || below == 0)
            break;
    }
    std::reverse(numbers.begin(), numbers.end());
    return numbers;
}

void Reader::feed(const QByteArray &bytes)
{
    // Consumed bytes are dropped once they fill half the buffer, so the remaining bytes aren't
    // moved for every small line. Both positions count from the buffer's start and have to shift
    // with it.
    if (m_scan > 0 && m_scan >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_scan);
        m_searched = std::max<qsizetype>(m_searched - m_scan, 0);
        m_scan = 0;
    }
    m_buffer.append(bytes);
}

// Progress lives in the members, so a call that runs out of bytes returns nothing and a later one
// resumes there. A line such as "* 1 FETCH (BODY[] {5}", "hello", ")" comes out as three pieces.
std::optional<IMAPLine> Reader::next()
{
    for (;;) {
        const qsizetype available = m_buffer.size() - m_scan;
        if (m_literal >= 0) {
            // Waits for the whole literal, whose bytes may themselves hold line breaks. A count of
            // 0 passes at once and adds an empty piece.
            if (available < m_literal)
                return std::nullopt;
            m_line.push_back(IMAPPiece::literal(m_buffer.mid(m_scan, m_literal)));
            m_scan += m_literal;
            m_literal = -1;
            continue;
        }
        // Each byte is looked at once, however many reads a long line takes to arrive.
        const qsizetype lf = m_buffer.indexOf('\n', std::max(m_scan, m_searched));
        if (lf < 0) {
            m_searched = m_buffer.size();
            // Unfinished text counts too, so a line that never ends fails here instead of filling
            // memory.
            if (m_lineText + available > maxText)
                throw IMAPError::unexpected(QStringLiteral("a response line without end"));
            if (m_reply + m_lineText + m_lineLiterals + available > m_maxResponse)
                throw IMAPError::unexpected(QStringLiteral("a reply too large to hold"));
            return std::nullopt;
        }
        // The CR is dropped if present; a bare LF ends a line as well.
        qsizetype end = lf;
        if (end > m_scan && m_buffer[end - 1] == '\r')
            --end;
        QByteArray text = m_buffer.mid(m_scan, end - m_scan);
        m_scan = lf + 1;
        m_lineText += text.size();
        if (m_lineText > maxText)
            throw IMAPError::unexpected(QStringLiteral("a response line without end"));
        const qint64 count = literalAtEnd(text);
        m_line.push_back(IMAPPiece::text(std::move(text)));
        if (count >= 0) {
            // Checked on the announced count, before the bytes arrive, so an oversized literal is
            // never waited for.
            if (count > maxLiteral)
                throw IMAPError::unexpected(QStringLiteral("a literal too large to hold"));
            // Every literal may be below its cap while the response holds many of them.
            m_lineLiterals += count;
            if (m_lineText + m_lineLiterals > m_maxResponse)
                throw IMAPError::unexpected(QStringLiteral("a response too large to hold"));
            if (m_reply + m_lineText + m_lineLiterals > m_maxResponse)
                throw IMAPError::unexpected(QStringLiteral("a reply too large to hold"));
            m_literal = count;
            continue;
        }
        // This total grows over lines until replyDone() is called. Without that call, separate
        // replies would add up to the limit.
        m_reply += m_lineText + m_lineLiterals;
        if (m_reply > m_maxResponse)
            throw IMAPError::unexpected(QStringLiteral("a reply too large to hold"));
        m_lineText = 0;
        m_lineLiterals = 0;
        return std::exchange(m_line, {});
    }
}

} // namespace IMAPParse
