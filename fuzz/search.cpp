// The search language: parsing, the IMAP criteria made from it, and matching a row.
#include "Bytes.h"

#include "model/Mail.h"
#include "model/SearchQuery.h"
#include "model/SearchText.h"

#include <cstdlib>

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
    // The row judged alone and through the list's folded text agree.
    const bool alone = query.matches(mail, {QStringLiteral("me@example.org")}, {}, now);
    SearchText folded;
    folded.update({mail});
    if (query.matches(mail, 0, query.find(folded), {QStringLiteral("me@example.org")}, {}, now) != alone)
        std::abort();
    query.filters(mail, {}, {}, now);
    // A word of the subject finds it.
    const QString word = text.section(u' ', 0, 0);
    if (!word.isEmpty() && !word.contains(u'"') && !word.contains(u':') && !word.startsWith(u'-') && word != u"OR"
        && !word.contains(u'(') && !word.contains(u')') && !word.contains(u'\\') && word == word.trimmed() && !word.contains(u'\t')
        && !word.contains(u'\n') && !word.contains(u'\r') && !SearchQuery(word).matches(mail, {}, {}, now))
        std::abort();
    return 0;
}
