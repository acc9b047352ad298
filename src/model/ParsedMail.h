#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// One raw message as the MIME reader understood it: its top-level headers, the first
// plain-text and HTML bodies, the attachments with their IMAP part numbers and the
// first iCalendar part. Made by MIMEParse::parse(); a plain value.
struct ParsedMail {
    // One attachment: its IMAP section number ("2", "1.2"), file name, lower-case media
    // type without parameters, and the decoded bytes.
    struct Part {
        QString path;
        QString name;
        QString mime;
        QByteArray data;
        bool operator==(const Part &) const = default;
    };

    // Lower-case names; the first occurrence of each; folded and encoded words decoded.
    QHash<QString, QString> headers;
    std::optional<QString> html;
    std::optional<QString> text;
    QList<Part> attachments;
    std::optional<QString> calendar;

    // The value stored under the lower-cased name, or none.
    std::optional<QString> header(const QString &name) const;

    // The conversation id: the first id of References, else of In-Reply-To, else the
    // Message-ID, angle brackets kept; a message with none of them gets a fresh UUID.
    QString threadID() const;

    // Up to 200 characters of the body as one line of single-spaced words.
    QString snippet() const;
};
