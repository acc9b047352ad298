#include "model/Address.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace Address {

namespace {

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

// Steps 2 and 3 of parsing, on text already trimmed.
Pair parseTrimmed(const QString &text)
{
    const qsizetype open = text.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = text.lastIndexOf(QLatin1Char('>'));
    if (open >= 0 && close >= 0 && open < close)
        return {trimmedOf(text.left(open), QStringLiteral(" \t\"")), text.mid(open + 1, close - open - 1)};
    return {QString(), text};
}

// The first user-perceived character upper case, the rest lower case.
QString capitalised(const QString &word)
{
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
    return parseTrimmed(trimmed(text));
}

QList<Pair> list(const QString &text)
{
    QStringList pieces;
    QString piece;
    bool inQuotes = false;
    bool inAngle = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        else if (c == QLatin1Char('<'))
            inAngle = true;
        else if (c == QLatin1Char('>'))
            inAngle = false;
        else if (c == QLatin1Char(',') && !inQuotes && !inAngle) {
            pieces.append(piece);
            piece.clear();
            continue;
        }
        piece.append(c);
    }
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
        if (parts.size() != 2)
            return pair.name;
        const QString given = parts[1].split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0);
        return given + QLatin1Char(' ') + parts[0];
    }
    if (pair.email.isEmpty())
        return {};
    QString local = pair.email.split(QLatin1Char('@'), Qt::SkipEmptyParts).value(0);
    if (local.isEmpty())
        local = pair.email;
    static const QRegularExpression separators(QStringLiteral("[._-]"));
    QStringList words;
    for (const QString &word : local.split(separators, Qt::SkipEmptyParts))
        words.append(capitalised(word));
    return words.join(QLatin1Char(' '));
}

} // namespace Address
