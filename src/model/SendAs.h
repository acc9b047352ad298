#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One send-as identity of a Gmail account, in the JSON form the mailbox keeps under
// "sendAs": one member per field, an absent optional member left out.
struct SendAs {
    QString sendAsEmail;
    std::optional<QString> displayName;
    std::optional<bool> isPrimary;
    std::optional<QString> verificationStatus;

    QJsonObject toJson() const;
    // None when "sendAsEmail" is missing or a member has the wrong type.
    static std::optional<SendAs> fromJson(const QJsonValue &value);

    bool operator==(const SendAs &) const = default;
};
