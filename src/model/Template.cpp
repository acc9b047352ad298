#include "model/Template.h"

#include "model/Json.h"

QJsonObject Template::toJson() const
{
    QJsonObject object;
    Json::write(object, QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
    Json::write(object, QStringLiteral("name"), name);
    Json::write(object, QStringLiteral("html"), html);
    return object;
}

std::optional<Template> Template::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    Template t;
    QString id;
    if (!Json::read(o, QStringLiteral("id"), id) || !Json::read(o, QStringLiteral("name"), t.name)
        || !Json::read(o, QStringLiteral("html"), t.html))
        return std::nullopt;
    // Only the 36-character form: no braces, no other spelling.
    t.id = QUuid::fromString(id);
    if (id.size() != 36 || t.id.isNull())
        return std::nullopt;
    return t;
}
