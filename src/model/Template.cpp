/*
 * Turns a saved template into JSON and back through one shared field table, so both directions use
 * the same three keys.
 */
#include "model/Template.h"

#include "model/Json.h"

namespace {
const auto fields = std::make_tuple(
    Json::field("id", &Template::id),
    Json::field("name", &Template::name),
    Json::field("html", &Template::html));
} // namespace

QJsonObject Template::toJson() const
{
    return Json::encode(*this, fields);
}

std::optional<Template> Template::fromJson(const QJsonValue &value)
{
    return Json::decode<Template>(value, fields);
}
