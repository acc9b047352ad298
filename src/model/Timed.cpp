#include "model/Timed.h"

#include "model/Address.h"

#include <QRegularExpression>

QString FollowUp::plain(const QString &subject)
{
    static const QRegularExpression prefix(QStringLiteral("^(re|fwd?|aw|sv)\\s*:\\s*"));
    QString text = Address::trimmed(subject).toLower();
    for (auto match = prefix.match(text); match.hasMatch(); match = prefix.match(text))
        text.remove(0, match.capturedLength());
    return text;
}

std::optional<QString> FollowUp::threadIn(const QList<Mail> &mails) const
{
    if (thread)
        return thread;
    const QString wanted = plain(subject);
    // The copy may be stamped a little before the reminder was made.
    const QDateTime after = sent.addSecs(-300);
    const Mail *earliest = nullptr;
    for (const Mail &mail : mails) {
        if (mail.account != account || !mail.labels.contains(QStringLiteral("SENT")) || !(mail.date > after)
            || plain(mail.subject) != wanted)
            continue;
        if (!earliest || mail.date < earliest->date)
            earliest = &mail;
    }
    if (!earliest)
        return std::nullopt;
    return earliest->thread;
}
