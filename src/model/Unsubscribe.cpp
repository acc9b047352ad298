/*
 * Picks the usable links out of a List-Unsubscribe header, and takes a mailto link apart into
 * recipient, subject and body. Of several links of one kind the first counts, and so does the
 * first subject and the first body.
 */
#include "model/Unsubscribe.h"

#include "model/Address.h"

#include <QStringList>

namespace Unsubscribe {

Links parse(const QString &header, const QString &post)
{
    Links links;
    // For "<A>, <B>" the pieces are "A>, " and "B>", and what stands before the ">" is the link. A
    // link without brackets is a single piece and is read too.
    for (const QString &piece : header.split(QLatin1Char('<'), Qt::SkipEmptyParts)) {
        const QStringList runs = piece.split(QLatin1Char('>'), Qt::SkipEmptyParts);
        if (runs.isEmpty())
            continue;
        const QString candidate = runs.first().trimmed();
        const QUrl url(candidate, QUrl::StrictMode);
        if (candidate.isEmpty() || !url.isValid())
            continue;
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("https") && !links.https)
            links.https = url;
        else if (scheme == QLatin1String("mailto") && !links.mailto)
            links.mailto = url;
    }
    links.oneClick = links.https
        && Address::trimmed(post).compare(QLatin1String("List-Unsubscribe=One-Click"), Qt::CaseInsensitive) == 0;
    return links;
}

MailtoParts mailto(const QUrl &url)
{
    MailtoParts parts{url.path(QUrl::FullyDecoded), QStringLiteral("Unsubscribe"), QString()};
    // An item uses up its name even without a value: "subject&subject=Stop" keeps "Unsubscribe",
    // while "subject=" makes the subject empty.
    bool subjectSeen = false;
    bool bodySeen = false;
    // Items by hand: an item without "=" has no value, unlike one with an empty value.
    for (const QString &item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // The query is still percent-encoded here, and is decoded only after the cuts:
        // "subject=A%26B" stays one item and gives "A&B".
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString name = QUrl::fromPercentEncoding(item.left(equals < 0 ? item.size() : equals).toUtf8()).toLower();
        const std::optional<QString> value =
            equals < 0 ? std::nullopt : std::optional<QString>(QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8()));
        if (name == QLatin1String("subject") && !subjectSeen) {
            subjectSeen = true;
            if (value)
                parts.subject = *value;
        } else if (name == QLatin1String("body") && !bodySeen) {
            bodySeen = true;
            parts.body = value.value_or(QString());
        }
    }
    return parts;
}

} // namespace Unsubscribe
