/*
 * Picks out the conversations whose last message the user sent and which seem to ask for an
 * answer. The last mail of each conversation is found first, and only that one is tested for its
 * label, its age, its recipients and the wording of its snippet. The word tables are in lower
 * case, so text has to be lower-cased before it is searched.
 */
#include "model/Waiting.h"

#include "model/Address.h"

#include <QHash>
#include <QRegularExpression>

namespace Waiting {

namespace {

// Found anywhere in the text, not only as whole words; a lone "?" is enough.
const char *const requestPhrases[] = {
    "?", "let me know", "could you", "can you", "would you", "please send", "please let", "please confirm",
    "wondering if", "any update", "following up", "follow up on", "when would", "are you available", "do you have",
    "would it be possible", "is it possible", "i'd love to hear", "look forward to hearing", "looking forward to hearing"};

// The "@" ties a word to the end of the part before it, so "news@" does not match an address with
// "news" only in its domain.
const char *const automatedWords[] = {"noreply", "no-reply", "donotreply", "do-not-reply", "notification",
                                      "mailer-daemon", "bounce", "alerts@", "news@", "newsletter", "postmaster@"};

// Longer than a day and shorter than thirty days, both bounds excluded.
constexpr qint64 windowStart = 86400;
constexpr qint64 windowEnd = 2592000;

bool containsAny(const QString &text, const auto &words)
{
    for (const char *word : words)
        if (text.contains(QLatin1String(word)))
            return true;
    return false;
}

bool toAPerson(const Mail &mail)
{
    const QList<Address::Pair> to = Address::list(mail.to);
    if (to.isEmpty())
        return true; // only Bcc: nobody automated to rule out
    // One recipient that does not look automated is enough, even beside others that do.
    for (const Address::Pair &pair : to)
        if (!containsAny(pair.email.toLower(), automatedWords))
            return true;
    return false;
}

} // namespace

bool expectsReply(const QString &text)
{
    // Finds the line that introduces quoted mail: "Thanks! On Tuesday, Ann wrote: can you come?"
    // is cut to "thanks! ", which asks for nothing.
    static const QRegularExpression quoteMarker(QStringLiteral("\\bon (mon|tue|wed|thu|fri|sat|sun)[a-z]*,"));
    QString lower = text.toLower();
    const QRegularExpressionMatch match = quoteMarker.match(lower);
    if (match.hasMatch())
        lower.truncate(match.capturedStart());
    return containsAny(lower, requestPhrases);
}

QSet<QString> threads(const QList<Mail> &mails, const QDateTime &now)
{
    QHash<QString, const Mail *> last;
    for (const Mail &mail : mails) {
        // A reference to the slot in the hash, null for a new conversation, so the assignment
        // below stores into the hash. The pointers lead into `mails`.
        const Mail *&latest = last[mail.threadKey()];
        if (!latest || mail.date > latest->date) // the first of equal dates stays
            latest = &mail;
    }
    QSet<QString> ids;
    for (const Mail *mail : std::as_const(last)) {
        if (!mail->labels.contains(QStringLiteral("SENT")))
            continue;
        // In milliseconds, hence the bounds times 1000. A date in the future gives a negative age
        // and is left out as too recent.
        const qint64 age = mail->date.msecsTo(now);
        if (age <= windowStart * 1000 || age >= windowEnd * 1000)
            continue;
        if (toAPerson(*mail) && expectsReply(mail->snippet))
            ids.insert(mail->id());
    }
    return ids;
}

QSet<QString> shown(const QList<Mail> &mails, const QSet<QString> &notWaiting)
{
    return threads(mails, QDateTime::currentDateTimeUtc()).subtract(notWaiting);
}

} // namespace Waiting
