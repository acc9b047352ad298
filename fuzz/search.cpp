// The search language: parsing, the IMAP criteria made from it, and matching a row.
#include "Bytes.h"

#include "model/Mail.h"
#include "model/SearchQuery.h"

TIDEWICK_FUZZ_ENTRY
{
    const QString text = QString::fromUtf8(bytesOf(data, size));
    const SearchQuery query(text);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'773'000'000'000, Qt::UTC);
    query.imap(QStringLiteral("me@example.org"), now);
    query.terms();
    query.from();
    query.folder();
    query.newerDays();
    Mail mail;
    mail.account = QStringLiteral("me@example.org");
    mail.gid = QStringLiteral("1");
    mail.subject = text;
    mail.fromName = QStringLiteral("İlkay 𐐀");
    mail.fromEmail = QStringLiteral("ilkay@example.org");
    mail.snippet = text.left(64);
    mail.date = now;
    query.matches(mail, {QStringLiteral("me@example.org")}, {}, now);
    query.filters(mail, {}, {}, now);
    return 0;
}
