/*
 * Sorts network errors from Qt replies, Qt sockets, the curl tool and errno values or names into
 * one Kind. Each function lists the codes it knows and gives other for the rest, so an unlisted
 * code is not taken for a server that was never reached.
 */
#include "platform/Connection.h"

#include <cerrno>

namespace Connection {

Kind of(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return Kind::unreached;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::RemoteHostClosedError:
        return Kind::dropped;
    default:
        return Kind::other;
    }
}

Kind of(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
        return Kind::unreached;
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::RemoteHostClosedError:
        return Kind::dropped;
    default:
        return Kind::other;
    }
}

Kind ofCurlExit(int code)
{
    switch (code) {
    case 5: // could not resolve proxy
    case 6: // could not resolve host
    case 7: // could not connect
        return Kind::unreached;
    // The curl tool uses this code for a timeout in any phase, even while connecting, so it counts
    // as the kind where data may have gone out.
    case 28: // operation timed out
    case 55: // failed sending network data
    case 56: // failure receiving network data
        return Kind::dropped;
    default:
        return Kind::other;
    }
}

Kind ofErrno(int code)
{
    switch (code) {
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ECONNREFUSED:
        return Kind::unreached;
    default:
        return Kind::other;
    }
}

// The match is exact and case-sensitive: ECONNREFUSED and EAI_AGAIN give unreached, an empty or
// lower-case name gives other.
Kind ofErrnoName(const QString &name)
{
    static const QStringList unreached{"ENETDOWN", "ENETUNREACH", "EHOSTDOWN", "EHOSTUNREACH",
                                       "ECONNREFUSED"};
    // Every resolver failure means the name never led to a server.
    if (unreached.contains(name) || name.startsWith(QLatin1String("EAI_")))
        return Kind::unreached;
    return Kind::other;
}

} // namespace Connection
