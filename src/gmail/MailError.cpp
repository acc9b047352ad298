/*
 * Turns mail and connection failures into sentences for the user. The MailError factories fix a
 * kind along with the status and text it needs, and description() picks the wording from that
 * kind. ConnectionError works the same way from its cause, adding the detail it was given.
 */
#include "gmail/MailError.h"

MailError MailError::http(int status, const QString &reason) { return {Kind::Http, status, reason}; }
// The status is 0 because only the Http kind reads it; the text here is an error code, not a
// reason phrase.
MailError MailError::auth(const QString &code) { return {Kind::Auth, 0, code}; }
MailError MailError::noClient() { return {Kind::NoClient, 0, {}}; }
MailError MailError::signedOut() { return {Kind::SignedOut, 0, {}}; }

QString MailError::description() const
{
    switch (m_kind) {
    case Kind::Http:
        // The number goes in first, as it can't contain a place marker; a "%2" inside the reason
        // would otherwise be replaced.
        return QStringLiteral("Gmail returned %1: %2").arg(m_status).arg(m_text);
    case Kind::Auth:
        if (m_text == QLatin1String("access_denied"))
            return QStringLiteral("Google blocked this sign-in. While Tidewick is in testing, only accounts on its "
                                  "tester list can sign in (Google Cloud › Tidewick Mail › Audience › Test users), "
                                  "or you clicked Cancel.");
        // Any other code is shown as it came, so "invalid_grant" ends the sentence unchanged.
        return QStringLiteral("Google sign-in failed: ") + m_text;
    case Kind::NoClient:
        return QStringLiteral("Add your Google OAuth client first (Accounts › Set Up Google Sign-In).");
    case Kind::SignedOut:
        return QStringLiteral("Signed out: sign in to this account again.");
    }
    return {};
}

QString ConnectionError::description() const
{
    switch (m_cause) {
    case Cause::HostNotFound:
        return QStringLiteral("No connection: the server's name could not be found (%1).").arg(m_detail);
    case Cause::Refused:
        return QStringLiteral("No connection: the server refused it (%1).").arg(m_detail);
    case Cause::Timeout:
        return QStringLiteral("No connection: the server didn't answer in time (%1).").arg(m_detail);
    case Cause::Dropped:
        return QStringLiteral("The connection was lost (%1).").arg(m_detail);
    // Leaves the switch for the general sentence, which doesn't claim the connection was missing
    // or lost.
    case Cause::Other:
        break;
    }
    return QStringLiteral("The request failed: ") + m_detail;
}
