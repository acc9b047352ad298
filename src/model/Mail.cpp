#include "model/Mail.h"

#include "model/Address.h"
#include "model/Json.h"

#include <QHashFunctions>

QString Mail::rowName() const
{
    if (labels.contains(QStringLiteral("SENT"))) {
        const QList<Address::Pair> recipients = Address::list(to);
        if (!recipients.isEmpty())
            return QStringLiteral("To: ") + Address::friendly(recipients.first());
    }
    return fromName.isEmpty() ? fromEmail : fromName;
}

bool Mail::isBulk(const Headers &header)
{
    static const char *const presence[] = {"List-Id", "List-Unsubscribe", "X-Autoreply", "X-Autorespond"};
    for (const char *name : presence)
        if (header(QLatin1String(name)))
            return true;
    if (const auto precedence = header(QStringLiteral("Precedence"))) {
        const QString lower = precedence->toLower();
        for (const char *word : {"bulk", "list", "junk", "auto_reply"})
            if (lower.contains(QLatin1String(word)))
                return true;
    }
    const auto submitted = header(QStringLiteral("Auto-Submitted"));
    if (!submitted)
        return false;
    const QString value = Address::trimmed(*submitted).toLower();
    return !value.isEmpty() && value != QLatin1String("no");
}

QJsonObject Mail::toJson() const
{
    QJsonObject object;
    Json::write(object, QStringLiteral("gid"), gid);
    Json::write(object, QStringLiteral("account"), account);
    Json::write(object, QStringLiteral("thread"), thread);
    Json::write(object, QStringLiteral("fromName"), fromName);
    Json::write(object, QStringLiteral("fromEmail"), fromEmail);
    Json::write(object, QStringLiteral("subject"), subject);
    Json::write(object, QStringLiteral("snippet"), snippet);
    Json::write(object, QStringLiteral("date"), date);
    Json::write(object, QStringLiteral("labels"), labels);
    Json::write(object, QStringLiteral("category"), category);
    Json::write(object, QStringLiteral("needsReply"), needsReply);
    Json::write(object, QStringLiteral("to"), to);
    Json::write(object, QStringLiteral("cc"), cc);
    Json::write(object, QStringLiteral("bulk"), bulk);
    return object;
}

std::optional<Mail> Mail::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    Mail m;
    const bool ok = Json::read(o, QStringLiteral("gid"), m.gid)
        && Json::read(o, QStringLiteral("account"), m.account)
        && Json::read(o, QStringLiteral("thread"), m.thread)
        && Json::read(o, QStringLiteral("fromName"), m.fromName)
        && Json::read(o, QStringLiteral("fromEmail"), m.fromEmail)
        && Json::read(o, QStringLiteral("subject"), m.subject)
        && Json::read(o, QStringLiteral("snippet"), m.snippet)
        && Json::read(o, QStringLiteral("date"), m.date)
        && Json::read(o, QStringLiteral("labels"), m.labels)
        && Json::read(o, QStringLiteral("category"), m.category)
        && Json::read(o, QStringLiteral("needsReply"), m.needsReply)
        && Json::read(o, QStringLiteral("to"), m.to)
        && Json::read(o, QStringLiteral("cc"), m.cc)
        && Json::read(o, QStringLiteral("bulk"), m.bulk);
    if (!ok)
        return std::nullopt;
    return m;
}

size_t qHash(const Mail &m, size_t seed)
{
    QtPrivate::QHashCombine combine;
    for (const QString *text : {&m.gid, &m.account, &m.thread, &m.fromName, &m.fromEmail, &m.subject, &m.snippet,
                                &m.category, &m.to, &m.cc})
        seed = combine(seed, *text);
    seed = combine(seed, m.date.toMSecsSinceEpoch());
    seed = combine(seed, qHash(m.labels));
    seed = combine(seed, m.needsReply);
    seed = combine(seed, m.bulk ? (*m.bulk ? 2 : 1) : 0);
    return seed;
}
