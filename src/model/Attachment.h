#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A reference to one attachment of one message; the bytes stay on the server.
struct Attachment {
    QString name;    // file name
    QString mime;    // MIME type of the part
    qint64 size = 0; // bytes
    QString id;      // Gmail attachment id or IMAP MIME part path; the identity
    QString message; // gid of the message
    QString account; // address of the account

    // The symbol name of the attachment's icon ("photo", "doc.richtext", ...).
    QString symbol() const;

    QJsonObject toJson() const;
    static std::optional<Attachment> fromJson(const QJsonValue &value);
    // A JSON array of attachments; none when any element cannot be read.
    static QJsonArray toJson(const QList<Attachment> &list);
    static std::optional<QList<Attachment>> listFromJson(const QJsonValue &value);

    bool operator==(const Attachment &) const = default;
};
