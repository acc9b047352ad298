#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The writer of outgoing messages, shared by Gmail, SMTP, invitations and replies.
// Whatever a caller passes (subjects, names, file names, a calendar method), no value can
// end a header line or start a header of its own.
namespace MIME {

// One inline image of an HTML message; the HTML refers to it as "cid:" + cid.
struct Inline {
    QString cid;
    QString type;
    QByteArray data;
};

// One attached file.
struct File {
    QString name;
    QByteArray data;
};

// What one message is made of. Empty texts count as absent.
struct Message {
    QString from;
    QString to;
    QString cc;
    QString bcc; // written only when given: Gmail strips it itself; SMTP callers pass none
    QString subject;
    QString body;
    std::optional<QString> html;
    QList<Inline> inlines;
    std::optional<QString> inReplyTo;
    // The References header of the message answered (its chain of ids), when it had one:
    // a reply's References is that chain followed by inReplyTo.
    std::optional<QString> references;
    QList<File> attachments;
    std::optional<QString> calendar;
    QString calendarMethod = QStringLiteral("REPLY");
    std::optional<QString> replyTo;
    // Written only when given: Gmail dates and names what it sends itself, an SMTP
    // sender must (a message without a Date breaks RFC 5322 and spam filters notice).
    std::optional<QDateTime> date;
    std::optional<QString> messageId;
    bool autoReply = false;
    QString boundary = defaultBoundary();

    // "tidewick-" and a new UUID.
    static QString defaultBoundary();
};

// What keeps the message from being written within RFC 5322's 998 octets a line: an
// address or a Content-ID too long to fit one line whole. A sentence for the user; none
// when every header fits.
std::optional<QString> unfit(const Message &m);

// The RFC 5322 message with CR LF line ends. Never fails; a value unfit() names is
// written whole, on a line too long.
QByteArray message(const Message &m);

// A header value as it may stand in a header: unchanged when plain ASCII, else RFC 2047
// encoded words of at most 75 characters each, folded onto continuation lines.
QByteArray encodeHeader(const QString &value);

// The body of a Gmail multipart upload: the metadata as JSON, then the raw message.
QByteArray related(const QJsonObject &meta, const QByteArray &raw, const QString &boundary);

} // namespace MIME
