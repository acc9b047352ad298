/*
 * Works out the name a message row shows, judges bulk mail from headers, and turns a Mail into
 * JSON and back. Both JSON directions go through one table of keys, so they stay in step; replyTo
 * is handled beside it because a record may lack it. messageId is left out of the JSON but counts
 * in equality and in the hash.
 */
#include "model/Mail.h"

#include "model/Address.h"
#include "model/Json.h"

#include <QHashFunctions>

QString Mail::rowName() const
{
    // Sent mail whose recipient text yields no address falls through to the sender's name.
    if (labels.contains(QStringLiteral("SENT"))) {
        const QList<Address::Pair> recipients = Address::list(to);
        if (!recipients.isEmpty())
            return QStringLiteral("To: ") + Address::friendly(recipients.first());
    }
    return senderName();
}

bool Mail::isBulk(const Headers &header)
{
    static const char *const presence[] = {"List-Id", "List-Unsubscribe", "X-Autoreply", "X-Autorespond"};
    // Presence alone decides: the optional is tested, not its text, so an empty header counts too.
    for (const char *name : presence)
        if (header(QLatin1String(name)))
            return true;
    if (const auto precedence = header(QStringLiteral("Precedence"))) {
        const QString lower = precedence->toLower();
        // A substring test, so "Bulk; x" matches as well.
        for (const char *word : {"bulk", "list", "junk", "auto_reply"})
            if (lower.contains(QLatin1String(word)))
                return true;
    }
    const auto submitted = header(QStringLiteral("Auto-Submitted"));
    if (!submitted)
        return false;
    const QString value = Address::trimmed(*submitted).toLower();
    // "auto-replied" gives true; "No" and a blank value give false.
    return !value.isEmpty() && value != QLatin1String("no");
}

namespace {
const auto fields = std::make_tuple(
    Json::field("gid", &Mail::gid),
    Json::field("account", &Mail::account),
    Json::field("thread", &Mail::thread),
    Json::field("fromName", &Mail::fromName),
    Json::field("fromEmail", &Mail::fromEmail),
    Json::field("subject", &Mail::subject),
    Json::field("snippet", &Mail::snippet),
    Json::field("date", &Mail::date),
    Json::field("labels", &Mail::labels),
    Json::field("category", &Mail::category),
    Json::field("needsReply", &Mail::needsReply),
    Json::field("to", &Mail::to),
    Json::field("cc", &Mail::cc),
    Json::field("bulk", &Mail::bulk));
} // namespace

QJsonObject Mail::toJson() const
{
    QJsonObject object = Json::encode(*this, fields);
    // Written only when there is one, so records read by an older program stay as they were.
    if (!replyTo.isEmpty())
        object.insert(QStringLiteral("replyTo"), replyTo);
    return object;
}

std::optional<Mail> Mail::fromJson(const QJsonValue &value)
{
    std::optional<Mail> mail = Json::decode<Mail>(value, fields);
    // Records written before Reply-To was kept have none.
    std::optional<QString> replyTo;
    // Reading into an optional lets a missing key pass as none, while a value of the wrong type
    // rejects the whole record.
    if (!mail || !Json::read(value.toObject(), QStringLiteral("replyTo"), replyTo))
        return std::nullopt;
    mail->replyTo = replyTo.value_or(QString());
    return mail;
}

size_t qHash(const Mail &m, size_t seed)
{
    // Absent, false and true bulk flags hash apart, as they compare apart.
    const int bulk = m.bulk ? (*m.bulk ? 2 : 1) : 0;
    // Covers the same fields as the defaulted operator==. A field that equality ignored must not
    // be added here, or equal messages could hash apart.
    return qHashMulti(seed, m.gid, m.account, m.thread, m.fromName, m.fromEmail, m.subject, m.snippet, m.date,
                      m.labels, m.category, m.needsReply, m.to, m.cc, m.replyTo, m.messageId, bulk);
}
