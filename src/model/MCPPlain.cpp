#include "model/MCPPlain.h"

#include "model/HTMLEntities.h"

#include <QRegularExpression>

#include <array>

namespace MCP {

namespace {

// Removes what "(?is)<(script|head|style)[^>]*>.*?</\1>" matches, by a scan instead
// of a backtracking search: an element that is never closed would otherwise make the
// pattern rescan the rest of a large body from every later opening tag.
QString dropElements(const QString &html)
{
    static constexpr std::array<QStringView, 3> names = {u"script", u"head", u"style"};
    std::array<bool, 3> unclosed = {false, false, false}; // no "</name>" after some point
    const QStringView all(html);
    QString out;
    out.reserve(html.size());
    qsizetype copied = 0;
    for (qsizetype lt = all.indexOf(u'<'); lt >= 0; lt = all.indexOf(u'<', lt + 1)) {
        for (size_t k = 0; k < names.size(); ++k) {
            const QStringView name = names[k];
            if (unclosed[k] || !all.mid(lt + 1).startsWith(name, Qt::CaseInsensitive))
                continue;
            const qsizetype gt = all.indexOf(u'>', lt + 1 + name.size());
            if (gt < 0) {
                out += all.mid(copied);
                return out; // no element of any kind can open after this point
            }
            const QString closing = QStringLiteral("</") + name.toString() + u'>';
            const qsizetype close = all.indexOf(closing, gt + 1, Qt::CaseInsensitive);
            if (close < 0) {
                unclosed[k] = true; // later openings of this name cannot close either
                continue;
            }
            out += all.mid(copied, lt - copied);
            copied = close + closing.size();
            lt = copied - 1;
            break;
        }
    }
    out += all.mid(copied);
    return out;
}

// Stand-ins for the blanks of preformatted text while the rest is tidied: noncharacters,
// which have no place in a message; one that stands in the text anyway is dropped.
constexpr QChar keptSpace(0xFDD0);
constexpr QChar keptTab(0xFDD1);

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Whether the tag at `tag` (just past its "<") is a <pre> or, with `closing`, a </pre>.
bool isPre(QStringView tag, bool closing)
{
    if (closing && !tag.startsWith(u'/'))
        return false;
    const QStringView name = tag.mid(closing ? 1 : 0);
    if (!name.startsWith(u"pre", Qt::CaseInsensitive))
        return false;
    return name.size() == 3 || name[3] == u'>' || name[3] == u'/' || name[3].isSpace();
}

// The text between the tags with its character references decoded. A tag opens where
// "<" comes before a letter, "/", "!" or "?" (elsewhere "<" is text, as in "a < b") and
// ends at the next ">"; it becomes a space, and </pre> a line break. Inside <pre> other
// tags leave nothing, and blanks become keptSpace and keptTab.
QString textOf(QStringView html)
{
    QString out;
    out.reserve(html.size());
    bool pre = false;
    const auto addText = [&](QStringView run) {
        QString text = HTMLEntities::decode(run);
        text.remove(keptSpace).remove(keptTab);
        if (pre)
            text.replace(u' ', keptSpace).replace(u'\t', keptTab);
        out += text;
    };
    qsizetype copied = 0;
    for (qsizetype lt = html.indexOf(u'<'); lt >= 0; lt = html.indexOf(u'<', lt + 1)) {
        const QStringView tag = html.mid(lt + 1);
        const bool opens = !tag.isEmpty() && (isAsciiLetter(tag[0]) || tag[0] == u'/' || tag[0] == u'!' || tag[0] == u'?');
        if (!opens)
            continue;
        const qsizetype gt = html.indexOf(u'>', lt + 1);
        if (gt < 0)
            break; // no tag can end after this point
        addText(html.mid(copied, lt - copied));
        if (isPre(tag, true)) {
            pre = false;
            out += u'\n';
        } else if (!pre) {
            out += u' ';
            pre = isPre(tag, false);
        }
        copied = gt + 1;
        lt = gt;
    }
    addText(html.mid(copied));
    return out;
}

// "[ \t]+" replaced by one space. Written out because nearly every word gap is a
// match, and a pattern replacement pays for a match object each time.
QString collapseBlanks(const QString &text)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar *to = out.data();
    qsizetype length = 0;
    bool blank = false;
    for (QChar c : text) {
        if (c == u' ' || c == u'\t') {
            if (!blank)
                to[length++] = u' ';
            blank = true;
            continue;
        }
        blank = false;
        to[length++] = c;
    }
    out.truncate(length);
    return out;
}

} // namespace

QString plain(const QString &html)
{
    // One compiled copy per thread: the function is called from worker threads too.
    thread_local const QRegularExpression lineEnds(QStringLiteral("<br\\s*/?>|</(p|div|tr|li|h[1-6])>"),
                                                   QRegularExpression::CaseInsensitiveOption);
    thread_local const QRegularExpression lineBreak(QStringLiteral(" ?\\n ?"));
    thread_local const QRegularExpression paragraphs(QStringLiteral("\\n{3,}"));

    // Lines end in LF alone: a CR left in the text ends up as a bare CR in a quote.
    QString text = html;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    text = dropElements(text);
    text.replace(lineEnds, QStringLiteral("\n"));
    text = textOf(text);
    text = collapseBlanks(text);
    text.replace(lineBreak, QStringLiteral("\n"));
    text.replace(paragraphs, QStringLiteral("\n\n"));

    // White space goes from both ends; preformatted blanks, not yet blanks, stay at the start.
    qsizetype from = 0;
    while (from < text.size() && text[from].isSpace())
        ++from;
    text = text.mid(from).replace(keptSpace, u' ').replace(keptTab, u'\t');
    qsizetype to = text.size();
    while (to > 0 && text[to - 1].isSpace())
        --to;
    text.truncate(to);
    return text;
}

} // namespace MCP
