#include "model/MailRule.h"

bool MailRule::mutes(const QString &address) const
{
    if (fields.value(QStringLiteral("field")).toString() != QLatin1String("from")
        || fields.value(QStringLiteral("action")).toString() != QLatin1String("archive"))
        return false;
    // Blanks and tabs only: a line break in the text means another address.
    const QString text = fields.value(QStringLiteral("text")).toString();
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return QStringView(text).mid(start, end - start).compare(address, Qt::CaseInsensitive) == 0;
}
