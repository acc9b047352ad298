#include "model/Draft.h"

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

const QString separatorLine = QStringLiteral("-- \n");
const QString separatorInside = QStringLiteral("\n-- \n");

} // namespace

QString newDraftSlot()
{
    return QStringLiteral("new-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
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
    return at < 0 ? body : body.left(at);
}

bool Draft::richInStep() const
{
    return rich && rich->toPlainText() == body;
}

QTextDocumentFragment Draft::formatted() const
{
    return richInStep() ? *rich : QTextDocumentFragment::fromPlainText(body);
}

QString Draft::signatureBlock(const QString &signature)
{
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
    if (body.contains(separatorInside) || body.startsWith(separatorLine))
        return body;
    return body + newBlock;
}
