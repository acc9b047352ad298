#include "model/MailRule.h"

#include "model/Json.h"
#include "model/RawValue.h"

namespace {
const char *const fieldNames[] = {"from", "to", "subject", "attachment"};
const char *const actionNames[] = {"archive", "read", "star", "category", "label"};
} // namespace

QString MailRule::raw(Field field) { return RawValue::name(fieldNames, field); }
QString MailRule::raw(Action action) { return RawValue::name(actionNames, action); }
std::optional<MailRule::Field> MailRule::fieldFrom(const QString &raw) { return RawValue::from<Field>(fieldNames, raw); }
std::optional<MailRule::Action> MailRule::actionFrom(const QString &raw)
{
    return RawValue::from<Action>(actionNames, raw);
}

QJsonObject MailRule::toJson() const
{
    QJsonObject object;
    Json::write(object, QStringLiteral("id"), id);
    object.insert(QStringLiteral("field"), raw(field));
    object.insert(QStringLiteral("text"), text);
    object.insert(QStringLiteral("action"), raw(action));
    object.insert(QStringLiteral("value"), value);
    return object;
}

std::optional<MailRule> MailRule::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    MailRule rule;
    QString field, action;
    if (!Json::read(object, QStringLiteral("id"), rule.id) || !Json::read(object, QStringLiteral("field"), field)
        || !Json::read(object, QStringLiteral("text"), rule.text)
        || !Json::read(object, QStringLiteral("action"), action)
        || !Json::read(object, QStringLiteral("value"), rule.value))
        return std::nullopt;
    const std::optional<Field> knownField = fieldFrom(field);
    const std::optional<Action> knownAction = actionFrom(action);
    if (!knownField || !knownAction)
        return std::nullopt;
    rule.field = *knownField;
    rule.action = *knownAction;
    return rule;
}

bool MailRule::mutes(const QString &address) const
{
    if (field != Field::from || action != Action::archive)
        return false;
    // Blanks and tabs only: a line break in the text means another address.
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return QStringView(text).mid(start, end - start).compare(address, Qt::CaseInsensitive) == 0;
}
