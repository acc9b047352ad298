#pragma once

#include "model/Attachment.h"
#include "model/Mail.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One node of a Gmail message's part tree (the "payload" and its "parts").
struct GPart {
    struct Header {
        QString name;
        QString value;
    };
    struct Body {
        std::optional<QString> data; // base64url
        std::optional<QString> attachmentId;
        qint64 size = 0;
    };

    QString mimeType;
    QString filename;
    QList<Header> headers;
    Body body;
    QList<GPart> parts;

    static GPart fromJson(const QJsonObject &json);
    // The first header with this name, in any letter case.
    std::optional<QString> header(const QString &name) const;
    // The body's text, decoded from base64url and from the part's charset.
    QString text() const;
};

// A Gmail message record as messages.get answers it.
struct GMessage {
    QString id;
    QString threadId;
    std::optional<QStringList> labelIds;
    std::optional<QString> snippet;
    std::optional<QString> internalDate; // milliseconds since 1970, as text
    std::optional<GPart> payload;

    // None when id or threadId is missing.
    static std::optional<GMessage> fromJson(const QJsonObject &json);

    // The first header of the message with this name, in any letter case.
    std::optional<QString> header(const QString &name) const;
    // The body as HTML, read as a raw message's would be: the first HTML part, or the
    // first plain-text part escaped inside <pre>, with the further text parts and links;
    // with neither, the snippet (or nothing) inside <pre>.
    QString html() const;
    // The text of the first calendar part whose bytes came with the message.
    std::optional<QString> calendar() const;
    // The snippet with its HTML entities decoded ("We&#39;re" is "We're").
    QString snippetText() const;
    // The list row of this message for the account.
    Mail mail(const QString &account) const;
    // The files of the message as a raw message's would be listed, those Gmail keeps an
    // attachment id for, in tree order.
    QList<Attachment> attachments(const QString &account) const;
};

