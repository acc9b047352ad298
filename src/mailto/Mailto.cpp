/*
 * Reads a mailto link into recipient lists, a subject and a body, and starts a draft from them.
 * Mailto::parse cuts the link at "?", "&" and "=" while it is still encoded and decodes each piece
 * afterwards, so an escaped "&" or "=" stays part of its value. Mailto::sender picks the From
 * address separately, and Mailto::draft puts both results together without the body, which stays
 * in Fields for the caller.
 */
#include "mailto/Mailto.h"

#include "model/Address.h"
#include "model/Bidi.h"

#include <QStringDecoder>

namespace {

// The piece with its %XX escapes decoded as UTF-8; exactly as written when an escape is
// malformed or the bytes are not UTF-8.
QString decoded(const QString &piece)
{
    if (!piece.contains(QLatin1Char('%')))
        return piece;
    // Bytes are gathered first and decoded as a whole, because one character may span several
    // escapes: "%C3%A9" is two bytes but a single "é".
    QByteArray bytes;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        if (piece[i] != u'%') {
            const qsizetype start = i;
            // Takes the whole run up to the next "%", so toUtf8 never sees half of a surrogate
            // pair. i ends on the run's last character and the loop's own ++i steps past it.
            while (i + 1 < piece.size() && piece[i + 1] != u'%')
                ++i;
            bytes += piece.mid(start, i - start + 1).toUtf8();
            continue;
        }
        if (i + 2 >= piece.size() || !isxdigit(piece[i + 1].unicode()) || !isxdigit(piece[i + 2].unicode()))
            return piece;
        bytes += char(piece.mid(i + 1, 2).toInt(nullptr, 16));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end, such as a lone "%C3", count as an error
    // instead of being held back for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? piece : text;
}

// Line breaks and every other control character (NUL included) become one space each.
QString flattened(QString text)
{
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029))
            c = u' ';
    return text;
}

// The value arrives decoded, so here an escaped comma separates addresses too, unlike in the part
// before "?". Blank pieces are dropped.
void appendAddresses(QStringList &list, const QString &value)
{
    for (const QString &piece : flattened(value).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const QString entry = Address::trimmed(piece); !entry.isEmpty())
            list.append(entry);
}

} // namespace

std::optional<Mailto::Fields> Mailto::parse(const QString &link)
{
    if (!link.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return std::nullopt;
    const QString rest = link.mid(7);
    const qsizetype mark = rest.indexOf(QLatin1Char('?'));
    const QString addresses = mark < 0 ? rest : rest.left(mark);
    const QString query = mark < 0 ? QString() : rest.mid(mark + 1);

    Fields fields;
    // Split before decoding: an encoded comma stays inside its address.
    for (const QString &piece : addresses.split(QLatin1Char(',')))
        if (const QString entry = Address::trimmed(flattened(decoded(piece))); !entry.isEmpty())
            fields.to.append(entry);

    // Repeated address keys add to their list, a later subject or body replaces the earlier one,
    // and unknown keys are ignored. A key without "=" has an empty value.
    for (const QString &piece : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        const QString name = decoded(equals < 0 ? piece : piece.left(equals)).toLower();
        const QString value = equals < 0 ? QString() : decoded(piece.mid(equals + 1));
        if (name == u"to")
            appendAddresses(fields.to, value);
        else if (name == u"cc")
            appendAddresses(fields.cc, value);
        else if (name == u"bcc")
            appendAddresses(fields.bcc, value);
        else if (name == u"subject")
            fields.subject = Bidi::neutralised(flattened(value));
        else if (name == u"body")
            fields.body = QString(value).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }
    return fields;
}

QString Mailto::sender(const std::optional<QString> &accountFilter, const QString &defaultFrom, const QList<Account> &accounts)
{
    if (accountFilter)
        return *accountFilter;
    for (const Account &account : accounts)
        if (account.email == defaultFrom)
            return defaultFrom;
    return accounts.isEmpty() ? QString() : accounts.first().email;
}

Draft Mailto::draft(const Fields &fields, const QString &from)
{
    Draft made;
    made.from = from;
    made.to = fields.to.join(QStringLiteral(", "));
    made.cc = fields.cc.join(QStringLiteral(", "));
    made.bcc = fields.bcc.join(QStringLiteral(", "));
    made.subject = fields.subject;
    return made;
}
