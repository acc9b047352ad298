/*
 * Converts one send-as identity to a JSON object and back, with the same four member names in both
 * directions, so a name changed in one must change in the other.
 */
#include "model/SendAs.h"

#include "model/Json.h"

QJsonObject SendAs::toJson() const
{
    QJsonObject json;
    Json::write(json, QStringLiteral("sendAsEmail"), sendAsEmail);
    Json::write(json, QStringLiteral("displayName"), displayName);
    Json::write(json, QStringLiteral("isPrimary"), isPrimary);
    Json::write(json, QStringLiteral("verificationStatus"), verificationStatus);
    return json;
}

std::optional<SendAs> SendAs::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject json = value.toObject();
    SendAs item;
    // The reads stop at the first that fails, and the partly filled item is dropped.
    if (!Json::read(json, QStringLiteral("sendAsEmail"), item.sendAsEmail)
        || !Json::read(json, QStringLiteral("displayName"), item.displayName)
        || !Json::read(json, QStringLiteral("isPrimary"), item.isPrimary)
        || !Json::read(json, QStringLiteral("verificationStatus"), item.verificationStatus))
        return std::nullopt;
    return item;
}
