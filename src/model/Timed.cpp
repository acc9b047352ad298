/*
 * Finds the conversation a follow-up reminder belongs to, and converts the three timed records to
 * and from JSON. The search compares subjects in their plain form, so the reminder and the sent
 * copy may differ in case and in reply prefixes. Each record has one field table, which serves
 * both its writing and its reading.
 */
#include "model/Timed.h"

#include "model/Address.h"
#include "model/Json.h"

#include <QRegularExpression>

QString FollowUp::plain(const QString &subject)
{
    // Lower case is enough here, as the subject is lower-cased before it is matched.
    static const QRegularExpression prefix(QStringLiteral("^(re|fwd?|aw|sv)\\s*:\\s*"));
    QString text = Address::trimmed(subject).toLower();
    // The pattern is anchored at the start, so each round takes one prefix off: "Re: Fwd: Lunch"
    // goes from "re: fwd: lunch" to "fwd: lunch" to "lunch". A match is never empty, so the loop
    // ends.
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
        // A copy stamped exactly 300 seconds before `sent` is left out, as the date must be later
        // than the bound. The subject is compared last, so the pattern runs only for rows that
        // passed the cheaper tests.
        if (mail.account != account || !mail.labels.contains(QStringLiteral("SENT")) || !(mail.date > after)
            || plain(mail.subject) != wanted)
            continue;
        // Of two copies with the same date, the first in the list stays.
        if (!earliest || mail.date < earliest->date)
            earliest = &mail;
    }
    if (!earliest)
        return std::nullopt;
    return earliest->thread;
}

namespace {

// The strings are the keys of the JSON and stand apart from the member names: a member can be
// renamed freely, but under a changed key the JSON written before no longer matches.
const auto snoozedFields = std::make_tuple(Json::field("account", &Snoozed::account), Json::field("thread", &Snoozed::thread),
                                           Json::field("until", &Snoozed::until), Json::field("mails", &Snoozed::mails));
const auto scheduledFields = std::make_tuple(Json::field("id", &ScheduledMail::id), Json::field("at", &ScheduledMail::at),
                                             Json::field("draft", &ScheduledMail::draft),
                                             Json::field("reply", &ScheduledMail::reply),
                                             Json::field("remind", &ScheduledMail::remind),
                                             Json::field("outbox", &ScheduledMail::outbox),
                                             Json::field("messageId", &ScheduledMail::messageId),
                                             Json::field("tried", &ScheduledMail::tried),
                                             Json::field("reached", &ScheduledMail::reached));
const auto followUpFields = std::make_tuple(Json::field("id", &FollowUp::id), Json::field("account", &FollowUp::account),
                                            Json::field("thread", &FollowUp::thread), Json::field("subject", &FollowUp::subject),
                                            Json::field("sent", &FollowUp::sent), Json::field("due", &FollowUp::due),
                                            Json::field("fired", &FollowUp::fired));

} // namespace

QJsonObject Snoozed::toJson() const { return Json::encode(*this, snoozedFields); }
std::optional<Snoozed> Snoozed::fromJson(const QJsonValue &value) { return Json::decode<Snoozed>(value, snoozedFields); }
QJsonObject ScheduledMail::toJson() const { return Json::encode(*this, scheduledFields); }
std::optional<ScheduledMail> ScheduledMail::fromJson(const QJsonValue &value)
{
    return Json::decode<ScheduledMail>(value, scheduledFields);
}
QJsonObject FollowUp::toJson() const { return Json::encode(*this, followUpFields); }
std::optional<FollowUp> FollowUp::fromJson(const QJsonValue &value) { return Json::decode<FollowUp>(value, followUpFields); }
