/*
 * Holds the logic of a message being written: its keys, its emptiness test, its outgoing text and
 * HTML, and its signature. The body exists as plain text and optionally as rich text, and the
 * plain one decides: `formatted` uses the rich copy just while its string equals `body`. The
 * signature functions share one block layout built by `signatureBlock`, and finding or replacing a
 * signature depends on that exact text.
 */
#include "model/Draft.h"

#include "rich/Rich.h"

#include <QRegularExpression>
#include <QTextCursor>

namespace {

bool isSpace(QChar c)
{
    return c.isSpace(); // white space and line breaks
}

QString trimmedAll(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpace(text.at(start)))
        ++start;
    while (end > start && isSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Two forms are needed because the separator must fill its own line: it either opens the body or
// follows a line break.
const QString separatorLine = QStringLiteral("-- \n");
const QString separatorInside = QStringLiteral("\n-- \n");

} // namespace

QString newDraftSlot()
{
    return QStringLiteral("new-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString newMessageId(const QString &from)
{
    QString domain = from.section(QLatin1Char('@'), -1);
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9.-]+$"));
    // Without an "@", `section` returns the whole text, which could pass as a host name, so the
    // "@" is tested separately.
    if (!from.contains(QLatin1Char('@')) || !hostName.match(domain).hasMatch())
        domain = QStringLiteral("localhost");
    return QLatin1Char('<') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('@') + domain + QLatin1Char('>');
}

QString Draft::key() const
{
    return replyTo ? replyTo->id() : slot;
}

bool Draft::isEmpty(const QString &signature) const
{
    if (!files.isEmpty())
        return false;
    const QString trimmedBody = trimmedAll(body);
    if (trimmedBody.isEmpty())
        return true;
    // Both sides are trimmed because the block starts with line breaks that the trimmed body has
    // lost.
    return trimmedBody == trimmedAll(signatureBlock(signature));
}

bool Draft::hasRecipient() const
{
    return !trimmedAll(to + cc + bcc).isEmpty();
}

QString Draft::outgoing() const
{
    return quote.isEmpty() ? body : body + QStringLiteral("\n\n") + quote;
}

QString Draft::written() const
{
    if (body.startsWith(separatorLine))
        return {};
    const qsizetype at = body.indexOf(separatorInside);
    // The cut is at the line break just before the separator, so "Hi\n\n-- \nAnn" gives "Hi\n".
    return at < 0 ? body : body.left(at);
}

bool Draft::richInStep() const
{
    return rich && rich->string() == body;
}

RichText Draft::formatted() const
{
    return richInStep() ? *rich : RichText::unformatted(body);
}

Draft::HtmlParts Draft::htmlParts() const
{
    HtmlParts parts;
    // The callback stores the image's data and returns its source for the HTML. The same `cid`
    // goes to both, which is what ties the reference to its part; numbering starts at 1.
    QString out = Rich::html(formatted(), [&parts](const QByteArray &data, const QString &type) {
        const QString cid = QStringLiteral("img%1.%2@tidewick")
                                .arg(parts.inlines.size() + 1)
                                .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8));
        parts.inlines.append({cid, type, data});
        return QStringLiteral("cid:") + cid;
    });
    if (!quote.isEmpty()) {
        // Order matters here: "&" is escaped before the entities that contain it are added, and
        // line feeds become <br> last, or those brackets would be escaped as well.
        QString quoted = quote;
        // A CR left before the line feed would go out as a bare CR before the <br>.
        quoted.replace(QLatin1String("\r\n"), QLatin1String("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'))
            .replace(QLatin1Char('&'), QLatin1String("&amp;"))
            .replace(QLatin1Char('<'), QLatin1String("&lt;"))
            .replace(QLatin1Char('>'), QLatin1String("&gt;"))
            .replace(QLatin1Char('"'), QLatin1String("&quot;"))
            .replace(QLatin1Char('\n'), QLatin1String("<br>"));
        out += QLatin1String("<br><div class=\"gmail_quote\" style=\"color:#666\">") + quoted + QLatin1String("</div>");
    }
    parts.html = QLatin1String("<div dir=\"ltr\" style=\"font-family:-apple-system,Helvetica,Arial,sans-serif;"
                               "font-size:14px;line-height:1.45\">")
        + out + QLatin1String("</div>");
    return parts;
}

void Draft::swapSignature(const QString &oldSignature, const QString &newSignature, const RichText &newRich)
{
    // The plain version decides whether anything changes. When it leaves the body alone, the rich
    // copy stays untouched too.
    if (swapSignature(body, oldSignature, newSignature) == body)
        return;
    const QString oldBlock = signatureBlock(oldSignature);
    const QString newBlock = signatureBlock(newSignature);
    // The length of the text before the old block: "Hi\n\n-- \nAnn" has 11 characters and its
    // block 9, so 2 are kept.
    qsizetype keep = body.size();
    if (!oldBlock.isEmpty() && body.endsWith(oldBlock))
        keep -= oldBlock.size();
    // A stale rich copy would bring back old text, so the plain body is the base then.
    const RichText base = richInStep() ? *rich : Rich::plain(body);
    std::unique_ptr<QTextDocument> document = base.copy();
    QTextCursor cursor(document.get());
    // A plain string index serves as a document position here, so the document's text must match
    // `body` character for character.
    cursor.setPosition(int(keep));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (!newBlock.isEmpty()) {
        cursor.movePosition(QTextCursor::End);
        // The separator in house style, then the signature with its own formatting.
        const QTextBlockFormat paragraph = Rich::paragraphStyle();
        const QTextCharFormat plain = Rich::attributes();
        // Two new blocks, "-- " and a third block read as "\n\n-- \n" in plain text, the layout
        // `signatureBlock` gives and a later swap looks for.
        cursor.insertBlock(paragraph, plain);
        cursor.insertBlock(paragraph, plain);
        cursor.insertText(QStringLiteral("-- "), plain);
        cursor.insertBlock(paragraph, plain);
        RichText::insert(cursor, newRich.document());
    }
    rich = RichText(std::move(document));
    // Read back from the new document, so that `richInStep` holds afterwards.
    body = rich->string();
}

QString Draft::signatureBlock(const QString &signature)
{
    // A blank signature gives no block at all, so callers can test for an empty string.
    if (trimmedAll(signature).isEmpty())
        return {};
    return QStringLiteral("\n\n-- \n") + signature;
}

QString Draft::swapSignature(const QString &body, const QString &oldSignature, const QString &newSignature)
{
    const QString oldBlock = signatureBlock(oldSignature);
    const QString newBlock = signatureBlock(newSignature);
    if (!oldBlock.isEmpty()) {
        if (!body.endsWith(oldBlock))
            return body; // the user edited the signature: leave it alone
        return body.left(body.size() - oldBlock.size()) + newBlock;
    }
    // With no old signature to replace, a separator already in the body means the text has a
    // signature of its own, and no second one is added.
    if (body.contains(separatorInside) || body.startsWith(separatorLine))
        return body;
    return body + newBlock;
}
