#include "model/MCPPlain.h"

#include "model/MIMEParse.h"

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

    QString text = dropElements(html);
    text.replace(lineEnds, QStringLiteral("\n"));
    text = MIMEParse::stripTags(text);
    text = collapseBlanks(text);
    text.replace(lineBreak, QStringLiteral("\n"));
    text.replace(paragraphs, QStringLiteral("\n\n"));

    qsizetype from = 0, to = text.size();
    while (from < to && text[from].isSpace())
        ++from;
    while (to > from && text[to - 1].isSpace())
        --to;
    return text.mid(from, to - from);
}

} // namespace MCP
