#pragma once

#include "model/MailServers.h"

#include <QCoroTask>
#include <QStringList>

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
QString config(const MailServers &servers, const QString &user, const Secret &secret, const QString &from,
               const QStringList &to, const QString &file);

struct Options {
    QString curl = QStringLiteral("/usr/bin/curl");
};

// Sends `message` (CR LF bytes, no Bcc header) to every address of `to`. Returns once
// the server accepted it. Throws SocketFailure when the server can't be reached (an
// offline case), IMAPError::timeout when it stalled, IMAPError::refused with curl's
// words otherwise.
QCoro::Task<> send(MailServers servers, QString user, Secret secret, QString from, QStringList to,
                   QByteArray message, Options options = {});

} // namespace SMTP
