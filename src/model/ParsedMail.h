#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One raw message as the MIME reader understood it: its top-level headers, the first
// plain-text and HTML bodies (with the message's further text parts after the plain
// one), the attachments with their IMAP part numbers, links to bodies kept elsewhere and
// the first iCalendar part. Made by MIMEParse::parse(); a plain value.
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

    // A body kept outside the message (message/external-body) that has a web address.
    struct Link {
        QString name; // file name, "" when the part gives none
        QString url;  // http or https
        bool operator==(const Link &) const = default;
    };

    // Lower-case names; the first occurrence of each; folded and encoded words decoded.
    QHash<QString, QString> headers;
    std::optional<QString> html;
    // The first plain-text part, then each further unnamed text part that is not an
    // alternative of the body, after a separator line.
    std::optional<QString> text;
    // Those further text parts that stand outside any multipart/alternative, so that the
    // HTML body does not hold them either; shownHtml() shows them below it.
    QStringList moreText;
    QList<Part> attachments;
    QList<Link> links;
    std::optional<QString> calendar;

    // The value stored under the lower-cased name, or none.
    std::optional<QString> header(const QString &name) const;

    // The conversation id: the first id of References, else of In-Reply-To, else the
    // Message-ID, angle brackets kept; a message with none of them gets a fresh UUID.
    QString threadID() const;

    // Up to 200 characters of the body as one line of single-spaced words.
    QString snippet() const;

    // The body as the reader shows it: the HTML, or the plain text escaped inside <pre>;
    // then the text parts the HTML lacks and the links.
    QString shownHtml() const;
};
