#pragma once

#include "platform/Failure.h"

#include <QAbstractSocket>
#include <QNetworkReply>
#include <QString>

// Tells from an error's kind whether a server was never reached, the connection broke
// after it was made (a message may have gone out), or something else went wrong. The
// sender queues mail for later only in the first case, so the test is by kind of error,
// never by one platform's numbers.
namespace Connection {

enum class Kind {
    unreached, // no network, no such host, nobody listening: nothing was sent
    dropped,   // timed out or cut off once connected: the peer may have taken it
    other,
};

Kind of(QNetworkReply::NetworkError error);
Kind of(QAbstractSocket::SocketError error);
// An exit code of the curl tool.
Kind ofCurlExit(int code);
// An errno value of this system.
Kind ofErrno(int code);
// A symbolic errno name ("ECONNREFUSED") or a resolver error name ("EAI_NONAME").
Kind ofErrnoName(const QString &name);

// A failure of the network under a request, with its kind kept so the sender can tell
// "offline" from the rest.
class Failure : public ::Failure {
public:
    Failure(Kind kind, QString description) : m_kind(kind), m_description(std::move(description)) {}
    Kind kind() const { return m_kind; }
    QString description() const override { return m_description; }

private:
    Kind m_kind;
    QString m_description;
};

} // namespace Connection
