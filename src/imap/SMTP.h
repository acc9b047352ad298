#pragma once

#include "model/MailServers.h"

#include <QCoroTask>
#include <QStringList>

#include <chrono>
#include <functional>

// Sending through the system curl. curl reads its whole configuration from standard
// input after -q (so no ~/.curlrc applies): the secret is never in its arguments or in
// a file, and TLS is always verified.
namespace SMTP {

struct Secret {
    enum class Kind { Password, Bearer };
    Kind kind = Kind::Password;
    QString value;

    static Secret password(QString text) { return {Kind::Password, std::move(text)}; }
    static Secret bearer(QString token) { return {Kind::Bearer, std::move(token)}; }
};

// The name the client greets the server with (EHLO): this computer's host name when it
// is a plain DNS name, else "localhost". Never a file name of ours.
QString greetingName();

// The curl configuration for one send: one `key = "value"` option per line (\ doubled,
// " escaped), each ended by LF. Throws IMAPError::unsafe before writing anything when a
// value holds a line break, or when the host is not a host name or an address is not a
// plain address (either would bend the URL or the SMTP commands).
// Connecting (greeting and sign-in included) ends after `connect`; `maxTime`, when
// above zero, caps the whole transfer.
QString config(const MailServers &servers, const QString &user, const Secret &secret, const QString &from,
               const QStringList &to, const QString &file, std::chrono::seconds connect = std::chrono::seconds(30),
               std::chrono::seconds maxTime = {});

struct Options {
    QString curl = QStringLiteral("/usr/bin/curl");
    // Connecting, the greeting and signing in must end within `connect`; the whole
    // transfer within `least` plus the time the message takes at `bytesPerSecond`.
    std::chrono::seconds connect{30};
    std::chrono::seconds least{120};
    qint64 bytesPerSecond = 8 * 1024;
    // Runs once the server has answered DATA, before any byte of the message goes to it:
    // from here on a send cut short may have delivered the message.
    std::function<void()> beforeData;

    // The options a send takes when given none (tests shorten the limits).
    static Options &standard();
    std::chrono::seconds maxTime(qint64 size) const;
};

// The stage a failed exchange had reached, read from curl's account of the conversation.
struct Exchange {
    bool dataAccepted = false; // the server answered DATA with 354: the message went out
    bool refused = false;      // the server's last reply was a 4xx or 5xx one
    QString error;             // curl's own error line, without the conversation
};
// Reads curl's verbose output (which also holds the commands sent, secrets included:
// nothing of it but the error line is kept).
Exchange exchange(const QByteArray &verbose);

// Sends `message` (CR LF bytes, no Bcc header) to every address of `to`. Returns once
// the server accepted it. A failure before the message data went out (nobody there, no
// greeting, the connection lost while signing in) throws Connection::Failure with the
// kind unreached: nothing was sent, the message may wait in the Outbox. A failure once
// the data went out with no answer from the server throws IMAPError::timeout: the
// message may have been sent. A server's refusal throws IMAPError::refused with curl's
// words.
QCoro::Task<> send(MailServers servers, QString user, Secret secret, QString from, QStringList to,
                   QByteArray message, Options options = Options::standard());

} // namespace SMTP
