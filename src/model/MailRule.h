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

    // True for the rule that muting this sender makes: field "from", action "archive" and
    // the text, trimmed of blanks and tabs, equal to the address in any letter case.
    bool mutes(const QString &address) const;

    bool operator==(const MailRule &) const = default;
};
