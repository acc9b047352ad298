#include "model/ParsedMail.h"

#include "model/MIMEParse.h"

#include <QTextBoundaryFinder>
#include <QUuid>

namespace {

// The first white-space separated token of a header, or none.
std::optional<QString> firstToken(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    qsizetype from = 0;
    while (from < value->size() && value->at(from).isSpace())
        ++from;
    qsizetype to = from;
    while (to < value->size() && !value->at(to).isSpace())
        ++to;
    if (to == from)
        return std::nullopt;
    return value->mid(from, to - from);
}

} // namespace

std::optional<QString> ParsedMail::header(const QString &name) const
{
    const auto it = headers.constFind(name.toLower());
    if (it == headers.cend())
        return std::nullopt;
    return *it;
}

QString ParsedMail::threadID() const
{
    if (auto first = firstToken(header(QStringLiteral("References"))))
        return *first;
    if (auto first = firstToken(header(QStringLiteral("In-Reply-To"))))
        return *first;
    if (auto id = header(QStringLiteral("Message-ID")))
        return *id;
    // Without any id the message is a conversation of its own.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString ParsedMail::snippet() const
{
    const QString source = text ? *text : html ? MIMEParse::stripTags(*html) : QString();
    QString clean = MIMEParse::cleanSnippet(source);
    constexpr int length = 200; // grapheme clusters
    if (clean.size() <= length)
        return clean;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, clean);
    for (int i = 0; i < length && graphemes.toNextBoundary() >= 0;) {
        ++i;
        if (i == length)
            return clean.left(graphemes.position());
    }
    return clean;
}
