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

QString ParsedMail::shownHtml() const
{
    QString shown;
    if (html) {
        shown = *html;
        for (const QString &more : moreText)
            shown += QStringLiteral("<hr><pre>") + MIMEParse::escapeText(more) + QStringLiteral("</pre>");
    } else {
        shown = QStringLiteral("<pre>") + MIMEParse::escapeText(text.value_or(QString())) + QStringLiteral("</pre>");
    }
    for (const Link &link : links) {
        // The parser keeps only well-formed encoded addresses; a quote is escaped all the same.
        const QString url = MIMEParse::escapeText(link.url).replace(u'"', QStringLiteral("&quot;"));
        const QString label = link.name.isEmpty() ? QString() : MIMEParse::escapeText(link.name) + QStringLiteral(": ");
        shown += QStringLiteral("<p>") + label + QStringLiteral("<a href=\"") + url + QStringLiteral("\">") + url
                 + QStringLiteral("</a></p>");
    }
    return shown;
}

QString ParsedMail::snippet() const
{
    const QString source = text ? *text : html ? MIMEParse::stripTags(*html) : QString();
    const QString clean = MIMEParse::cleanSnippet(source);
    constexpr int length = 200; // grapheme clusters
    if (clean.size() <= length)
        return clean;
    // Boundaries are looked for in a window first: one found before the window's end
    // is a boundary of the whole text too, and a long body need not be segmented.
    for (qsizetype window : {qsizetype(4096), clean.size()}) {
        const QString part = clean.left(window);
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, part);
        int count = 0;
        while (graphemes.toNextBoundary() >= 0) {
            if (++count == length && (graphemes.position() < part.size() || window >= clean.size()))
                return clean.left(graphemes.position());
        }
        if (window >= clean.size())
            break;
    }
    return clean;
}
