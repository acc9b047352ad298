/*
 * Words IMAP failures for the user and sorts socket errors into offline or not, so both classes
 * can be caught as a Failure yet still be told apart.
 */
#include "imap/IMAPError.h"

QString IMAPError::description() const
{
    switch (m_kind) {
    case Kind::Refused:
        // Refusals carry the server's own wording, so "[AUTHENTICATIONFAILED] Invalid credentials"
        // matches "auth" and gets the app password hint.
        if (m_text.contains(QLatin1String("auth"), Qt::CaseInsensitive)
            || m_text.contains(QLatin1String("login"), Qt::CaseInsensitive))
            return QStringLiteral("The server refused the sign-in. iCloud, Yahoo, AOL and Fastmail need an app "
                                  "password, not your normal one. (")
                + m_text + QLatin1Char(')');
        return QStringLiteral("The mail server said: ") + m_text;
    case Kind::Unexpected:
        return QStringLiteral("Unexpected answer from the mail server: ") + m_text;
    case Kind::Closed:
        return QStringLiteral("The mail server closed the connection.");
    case Kind::Timeout:
        return QStringLiteral("The mail server didn't answer in time.");
    case Kind::Unsafe:
        return m_text;
    }
    return m_text;
}

bool SocketFailure::offline() const
{
    switch (m_kind) {
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::TemporaryError:
        return true;
    // A failed TLS handshake or a connection dropped by the remote host lands here: the server was
    // reached.
    default:
        return false;
    }
}
