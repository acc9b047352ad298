#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One saved message template.
struct Template {
    QUuid id = QUuid::createUuid();
    QString name;
    QString html; // put into the message where the cursor is

    // {"id": upper-case UUID text, "name": ..., "html": ...}; all three keys required.
    QJsonObject toJson() const;
    static std::optional<Template> fromJson(const QJsonValue &value);

    bool operator==(const Template &) const = default;
};
