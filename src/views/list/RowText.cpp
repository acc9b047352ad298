/*
 * Turns plain mail data into the avatar's initials and hue and the sentence read aloud for a row.
 * The functions keep no state, so equal input gives equal output.
 */
#include "views/list/RowText.h"

#include "model/Category.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace Avatar {

namespace {

// Cuts at a grapheme boundary, so an accented letter or emoji made of several code units stays
// whole.
QString firstGrapheme(const QString &word)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return word.left(end > 0 ? end : word.size());
}

} // namespace

QString initials(const QString &name)
{
    QString result;
    int taken = 0;
    for (const QString &word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        result += firstGrapheme(word);
        if (++taken == 2)
            break;
    }
    result = result.toUpper();
    return result.isEmpty() ? QStringLiteral("?") : result;
}

int hash(const QString &email)
{
    quint32 h = 0;
    // Reducing at each step keeps h below 65536, so the product cannot overflow 32 bits. For "ab":
    // 97, then 31 * 97 + 98 = 3105.
    for (const char32_t scalar : email.toUcs4())
        h = (31 * h + scalar) % 65536;
    return int(h);
}

// A hash of 3105 leaves 225 after mod 360, which gives 0.625.
double hue(const QString &email)
{
    return double(hash(email) % 360) / 360.0;
}

} // namespace Avatar

namespace MailRow {

namespace {

// A part that already ends in a mark keeps it, so "Lunch?" does not become "Lunch?.".
QString sentence(const QString &part)
{
    static const QString endings = QStringLiteral(".!?\u2026");
    if (!part.isEmpty() && endings.contains(part.back()))
        return part;
    return part + QLatin1Char('.');
}

} // namespace

// An unread mail from Ann with subject "Lunch?", no snippet and date "Monday" reads "Unread. From
// Ann. Lunch? Monday."
QString spoken(const Mail &mail, const QString &name, bool draft, const QString &date, int count, bool sorted)
{
    QStringList parts;
    if (draft)
        parts << QStringLiteral("Draft");
    if (mail.labels.contains(QStringLiteral("UNREAD")))
        parts << QStringLiteral("Unread");
    if (mail.labels.contains(QStringLiteral("STARRED")))
        parts << QStringLiteral("Starred");
    parts << (name.startsWith(QStringLiteral("To: ")) ? name : QStringLiteral("From ") + name);
    for (const QString &text : {mail.subject, mail.snippet, date}) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            parts << trimmed;
    }
    if (sorted && Categories::from(mail.category)) {
        QString title = mail.category;
        title[0] = title[0].toUpper();
        parts << title;
    }
    if (count >= 2)
        parts << QString::number(count) + QStringLiteral(" messages");
    for (QString &part : parts)
        part = sentence(part);
    return parts.join(QLatin1Char(' '));
}

} // namespace MailRow
