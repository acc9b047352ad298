#pragma once

#include "gmail/Auth.h"
#include "platform/Async.h"

#include <QByteArray>
#include <QUrl>
#include <chrono>
#include <functional>

// Microsoft sign-in for Outlook accounts: the browser flow with PKCE against the user's
// own Azure application (its id in the "msClientID" setting), a redirect to the loopback
// listener, the refresh token kept in the key chain under "ms:" + address, and access
// tokens refreshed from it and cached for their lifetime. Every failure reads as
// Microsoft's ("Microsoft sign-in failed: …"), except a refused refresh token, which is
// MailError::signedOut.
namespace MSAuth {

// Where the sign-in goes. The defaults are Microsoft's; each URL is replaced by the one
// under "microsoftAuthorizeEndpoint" or "microsoftTokenEndpoint" in the standard settings
// when one is stored there (tests and probes use a stand-in on loopback).
struct Endpoints {
    QUrl authorize = QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize"));
    QUrl token = QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token"));
    // How long the sign-in waits for the browser's redirect.
    std::chrono::milliseconds signIn{300'000};

    static Endpoints current();
    // How long the sign-in waits, for tests; the URLs still come from the settings.
    static void setSignInWait(std::chrono::milliseconds wait);
};

// The host name of the redirect; the Outlook form tells the user to register
// "http://" + this, and the listener answers it on both loopback addresses.
inline const QString redirectHost = QStringLiteral("localhost");
// What the sign-in asks for: reading mail over IMAP, sending over SMTP, and a refresh token.
inline const QString scopes = QStringLiteral(
    "https://outlook.office.com/IMAP.AccessAsUser.All https://outlook.office.com/SMTP.Send offline_access");

// A token endpoint answer to tokens. "invalid_grant" throws MailError::signedOut; any
// other error throws a failure reading "Microsoft sign-in failed: " and Microsoft's
// error_description (else its code); an answer of neither shape throws a failure that
// quotes its first 300 bytes.
Auth::Tokens parse(const QByteArray &answer);

// Opens the sign-in page; the desktop's browser unless a test installs its own.
void setBrowser(Auth::Browser browser);

// Runs the sign-in for `email` and stores the refresh token in the key chain as
// "ms:" + email; the access token is cached. Throws a "Microsoft sign-in failed: …"
// failure when the client id is blank, the user refuses, the redirect never comes
// ("timeout"), the exchange fails or gives no refresh token.
QCoro::Task<Auth::SignIn> signIn(QString email, Async::CancelToken token = {});

// A usable access token for `email`: the cached one while it has more than a minute
// left, else a new one from the stored refresh token (a new refresh token Microsoft
// hands out replaces the stored one). Throws MailError::signedOut when there is no
// stored refresh token or Microsoft refuses it, ConnectionError when it can't be reached.
QCoro::Task<QString> accessToken(QString email);

// Drops the cached access token of `email`.
void forget(const QString &email);

// The key-chain account name of an address's refresh token.
QString keychainAccount(const QString &email);

} // namespace MSAuth
