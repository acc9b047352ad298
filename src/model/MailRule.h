#pragma once

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

// One mail rule, as the preferences keep it: a JSON object with the rule's field names
// as keys. The rules engine reads and writes the fields; the preferences store the list
// whole and never look inside a rule.
struct MailRule {
    QJsonObject fields;

    QJsonObject toJson() const { return fields; }
    static std::optional<MailRule> fromJson(const QJsonValue &value)
    {
        if (!value.isObject())
            return std::nullopt;
        return MailRule{value.toObject()};
    }

    bool operator==(const MailRule &) const = default;
};
