#pragma once

#include "gmail/Client.h"
#include "platform/Async.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// Google sign-in: the browser flow with PKCE and a loopback redirect, and the token
// endpoint's refresh.
namespace Auth {

// An OAuth token answer.
struct Tokens {
    QString access_token;
    double expires_in = 0;
    std::optional<QString> refresh_token;

    static std::optional<Tokens> fromJson(const QJsonObject &json);
};

// What a finished sign-in gives: the refresh token to keep in the key chain, and the
// first access token with its expiry.
struct SignIn {
    QString refreshToken;
    QString accessToken;
    QDateTime expiry;
};

// Opens the sign-in page; the desktop's browser unless a test installs its own.
using Browser = std::function<void(const QUrl &)>;
void setBrowser(Browser browser);

// Runs Google's sign-in for the gmail.modify scope and waits for the redirect (giving up
// after the sign-in wait of Endpoints). Throws MailError::auth with Google's code when
// the user refuses or anything fails, also "timeout" and "cancelled".
QCoro::Task<SignIn> signIn(Client client, Async::CancelToken token = {});

// A new access token for a stored refresh token. Throws MailError::signedOut when Google
// no longer accepts the refresh token, MailError::auth for other refusals, and
// ConnectionError when Google can't be reached.
QCoro::Task<Tokens> refresh(Client client, QString refreshToken);

// The PKCE challenge of a verifier: base64url of its SHA-256 (the S256 method).
QString challenge(const QString &verifier);

// `bytes` random bytes from the system's generator as base64url text: PKCE verifiers and
// sign-in states.
QString randomText(int bytes);

} // namespace Auth
