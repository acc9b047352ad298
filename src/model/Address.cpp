/*
 * Reads addresses out of header text and writes them back for people or for an address field. Both
 * `parse` and `list` end in `parseTrimmed`, which expects text without blanks at its ends; `list`
 * first cuts a header into pieces with a scan of its own. Comments are taken out by `uncommented`,
 * and their text serves as a name when the address has no other. `friendly` and `entry` go the
 * other way, from a `Pair` to text. Nothing here keeps state between calls.
 */
#include "model/Address.h"

#include "model/Bidi.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace Address {

namespace {

// `set` is a collection of single characters, not a word. The second loop stops at `start`, so
// text made up wholly of such characters gives an empty string.
QString trimmedOf(const QString &text, const QString &set)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && set.contains(text.at(start)))
        ++start;
    while (end > start && set.contains(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

struct Uncommented {
    QString text;    // the text with its RFC 5322 comments taken out
    QString comment; // the first comment's text, trimmed
    bool found = false;
};

// Takes out "(...)" comments (nested, with backslash escapes) outside double quotes:
// "a@b (John Doe)" is the address "a@b" with the comment "John Doe".
Uncommented uncommented(const QString &text)
{
    Uncommented out;
    // Text without a parenthesis comes back unaltered with `found` false, which tells
    // `parseTrimmed` to keep the address as written.
    if (!text.contains(QLatin1Char('(')))
        return {text, {}, false};
    int depth = 0;
    bool quoted = false;
    QString comment;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (depth == 0) {
            // Quotes stay in the text; they are tracked because a parenthesis between them is an
            // ordinary character and starts no comment.
            if (c == QLatin1Char('"'))
                quoted = !quoted;
            else if (quoted && c == QLatin1Char('\\') && i + 1 < text.size()) {
                // Both characters of the escape are kept, and the second is stepped over so that
                // an escaped quote does not end the quoted part.
                out.text.append(c);
                out.text.append(text.at(++i));
                continue;
            } else if (!quoted && c == QLatin1Char('(')) {
                depth = 1;
                out.found = true;
                continue;
            }
            out.text.append(c);
            continue;
        }
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            // Inside a comment the backslash is dropped and the next character taken literally, so
            // an escaped ")" leaves the depth alone.
            comment.append(text.at(++i));
            continue;
        }
        // Inner parentheses fall through to the append below and the outermost pair does not: "(a
        // (b) c)" gives "a (b) c".
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0) {
            // A later comment is still cut from the text, but it does not replace a name already
            // found.
            if (out.comment.isEmpty())
                out.comment = trimmedOf(comment, QStringLiteral(" \t\r\n"));
            comment.clear();
            continue;
        }
        comment.append(c);
    }
    return out;
}

// Steps 2 and 3 of parsing, on text already trimmed. A comment is never part of the
// address; it names the sender when nothing else does.
Pair parseTrimmed(const QString &text)
{
    // The last "<" and last ">" are taken, so an angle bracket earlier in a display name stays in
    // the name. Without a pair in that order, the whole text counts as the address.
    const qsizetype open = text.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = text.lastIndexOf(QLatin1Char('>'));
    Pair pair;
    QString address;
    if (open >= 0 && close >= 0 && open < close) {
        pair.name = trimmedOf(text.left(open), QStringLiteral(" \t\""));
        address = text.mid(open + 1, close - open - 1);
        // A comment behind the bracket, as in "<a@b> (Ann)", comes before one inside it as the
        // source of a missing name.
        if (const Uncommented after = uncommented(text.mid(close + 1)); pair.name.isEmpty() && after.found)
            pair.name = after.comment;
    } else {
        address = text;
    }
    const Uncommented bare = uncommented(address);
    // Cutting a comment leaves its blanks behind: "a@b (Ann)" becomes "a@b ", hence the second
    // trim.
    pair.email = bare.found ? trimmed(bare.text) : address;
    if (pair.name.isEmpty() && bare.found)
        pair.name = bare.comment;
    return pair;
}

// The first user-perceived character upper case, the rest lower case.
QString capitalised(const QString &word)
{
    // Cutting at a grapheme boundary keeps a base letter together with its combining marks. For an
    // empty word the finder returns -1, which `qMax` turns into 0.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
    const qsizetype first = qMax<qsizetype>(graphemes.toNextBoundary(), 0);
    return word.left(first).toUpper() + word.mid(first).toLower();
}

} // namespace

QString trimmed(const QString &text)
{
    return trimmedOf(text, QStringLiteral(" \t"));
}

Pair parse(const QString &text)
{
    // The name is shown as the sender; the address stays as written.
    Pair pair = parseTrimmed(trimmed(text));
    pair.name = Bidi::neutralised(pair.name);
    return pair;
}

QList<Pair> list(const QString &text)
{
    // For "Team: a@b, c@d;" the colon discards "Team", the comma and semicolon close " a@b" and "
    // c@d", and the empty last piece is dropped below.
    QStringList pieces;
    QString piece;
    bool inQuotes = false;
    bool inAngle = false;
    int comment = 0; // depth of "(...)" comments, where commas and quotes mean nothing
    for (const QChar c : text) {
        if (comment > 0) {
            if (c == QLatin1Char('('))
                ++comment;
            else if (c == QLatin1Char(')'))
                --comment;
        } else if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        else if (c == QLatin1Char('(') && !inQuotes)
            comment = 1;
        else if (c == QLatin1Char('<'))
            inAngle = true;
        else if (c == QLatin1Char('>'))
            inAngle = false;
        else if ((c == QLatin1Char(',') || c == QLatin1Char(';')) && !inQuotes && !inAngle) {
            // A ";" ends a group ("Team: a@b, c@d;"), so it separates too.
            pieces.append(piece);
            piece.clear();
            continue;
        } else if (c == QLatin1Char(':') && !inQuotes && !inAngle && !piece.contains(QLatin1Char('@'))
                   && !piece.contains(QLatin1Char('<'))) {
            // A group's name is no recipient: "undisclosed-recipients:;" lists nobody.
            piece.clear();
            continue;
        }
        // Quotes, brackets and comments are copied too, because `parseTrimmed` still needs them to
        // tell name from address.
        piece.append(c);
    }
    // The last address has no separator behind it.
    pieces.append(piece);

    QList<Pair> pairs;
    for (const QString &raw : pieces) {
        const QString trimmedPiece = trimmed(raw);
        if (!trimmedPiece.isEmpty())
            pairs.append(parseTrimmed(trimmedPiece));
    }
    return pairs;
}

QString friendly(const Pair &pair)
{
    if (!pair.name.isEmpty()) {
        const qsizetype comma = pair.name.indexOf(QLatin1Char(','));
        if (comma < 0)
            return pair.name;
        QStringList parts;
        for (const QString &part : {pair.name.left(comma), pair.name.mid(comma + 1)})
            if (!part.isEmpty())
                parts.append(trimmed(part));
        // "Okafor," has nothing after the comma, leaving one part, so the name is returned whole.
        if (parts.size() != 2)
            return pair.name;
        // Just the first given name is used: "Okafor, Tamsin R" splits into "Okafor" and "Tamsin
        // R", giving "Tamsin Okafor".
        const QString given = parts[1].split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0);
        return given + QLatin1Char(' ') + parts[0];
    }
    if (pair.email.isEmpty())
        return {};
    // `value(0)` gives an empty string when there are no parts, as for "@"; the whole address then
    // stands in.
    QString local = pair.email.split(QLatin1Char('@'), Qt::SkipEmptyParts).value(0);
    if (local.isEmpty())
        local = pair.email;
    static const QRegularExpression separators(QStringLiteral("[._-]"));
    QStringList words;
    for (const QString &word : local.split(separators, Qt::SkipEmptyParts))
        words.append(capitalised(word));
    return words.join(QLatin1Char(' '));
}

QString entry(const Pair &pair)
{
    if (pair.name.isEmpty())
        return pair.email;
    // The blank at the end lets "Ann Lee" go unquoted. A full stop or comma is not in the set, so
    // "J. Doe" is quoted.
    static const QString atext = QStringLiteral("!#$%&'*+-/=?^_`{|}~ ");
    const auto bare = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c.unicode() > 0x7F
               || atext.contains(c);
    };
    QString name = pair.name;
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash added
    // for a quote would itself be doubled.
    if (!std::all_of(name.cbegin(), name.cend(), bare))
        name = QLatin1Char('"') + name.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"');
    return name + QStringLiteral(" <") + pair.email + QLatin1Char('>');
}

} // namespace Address
