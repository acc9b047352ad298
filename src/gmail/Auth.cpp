/*
 * Gets Google tokens in two ways, both ending in a form post to the token endpoint, whose answer
 * tokensOf() turns into Tokens or an exception. signIn() listens on a loopback port, sends the
 * browser to the consent page, waits for the redirect and exchanges the code it brings; refresh()
 * posts a stored refresh token instead. Verifier and state are made fresh for each sign-in, and
 * the exchange must repeat the redirect address and reveal the verifier behind the challenge.
 */
#include "gmail/Auth.h"

#include "gmail/B64.h"
#include "gmail/Endpoints.h"
#include "gmail/Http.h"
#include "gmail/Loopback.h"
#include "gmail/MailError.h"
#include "platform/Clock.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <algorithm>

namespace Auth {

namespace {

const QString scope = QStringLiteral("https://www.googleapis.com/auth/gmail.modify");

// The opener is built on first use; setBrowser() replaces it and signIn() calls it through the
// returned reference.
Browser &browser()
{
    static Browser opener = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    return opener;
}


// The token endpoint's answer: tokens on success; its error code otherwise. A refused
// refresh token (RFC 6749 §5.2 invalid_grant) means the user has to sign in again.
Tokens tokensOf(const Http::Answer &answer, bool refreshing)
{
    // A body that isn't a JSON object reads as an empty one: a 502 with an HTML page ends as "HTTP
    // 502".
    const QJsonObject json = QJsonDocument::fromJson(answer.body).object();
    if (answer.status >= 200 && answer.status < 300) {
        if (auto tokens = Tokens::fromJson(json))
            return *tokens;
        throw MailError::auth(QStringLiteral("unreadable token answer"));
    }
    const QString code = json.value(QStringLiteral("error")).toString();
    // Only a refresh may end as signed out; in a first exchange the same code concerns the
    // authorization code, and no stored sign-in has lapsed.
    if (refreshing && code == QLatin1String("invalid_grant"))
        throw MailError::signedOut();
    throw MailError::auth(code.isEmpty() ? QStringLiteral("HTTP %1").arg(answer.status) : code);
}

// Only the challenge goes through the browser; the verifier itself is first sent with
// exchangeFields().
QUrl consentPage(QUrl page, const Client &client, const QString &redirect, const QString &verifier, const QString &state)
{
    page.setQuery(QString::fromLatin1(Http::encodeQuery({
        {QStringLiteral("client_id"), client.id},
        {QStringLiteral("redirect_uri"), redirect},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), scope},
        {QStringLiteral("code_challenge"), challenge(verifier)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("state"), state},
        // Without these Google may leave out the refresh token of a repeated sign-in.
        {QStringLiteral("access_type"), QStringLiteral("offline")},
        {QStringLiteral("prompt"), QStringLiteral("consent")},
    })), QUrl::StrictMode);
    return page;
}

QList<std::pair<QString, QString>> exchangeFields(const QString &code, const Client &client, const QString &redirect,
                                                  const QString &verifier)
{
    return {
        {QStringLiteral("code"), code},
        {QStringLiteral("client_id"), client.id},
        {QStringLiteral("client_secret"), client.secret},
        {QStringLiteral("redirect_uri"), redirect},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code_verifier"), verifier},
    };
}

QList<std::pair<QString, QString>> refreshFields(const Client &client, const QString &refreshToken)
{
    return {
        {QStringLiteral("client_id"), client.id},
        {QStringLiteral("client_secret"), client.secret},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
    };
}

} // namespace

std::optional<Tokens> Tokens::fromJson(const QJsonObject &json)
{
    const QJsonValue access = json.value(QStringLiteral("access_token"));
    const QJsonValue expires = json.value(QStringLiteral("expires_in"));
    // Both must have the right JSON type: an expires_in sent as the text "3600" refuses the whole
    // answer.
    if (!access.isString() || !expires.isDouble())
        return std::nullopt;
    // Within a year: a larger or negative lifetime is no reason to keep a token longer
    // or to overflow the expiry computed from it.
    constexpr double longestLife = 365.0 * 86400;
    // A lifetime of -5 becomes 0, and 1e12 becomes 31536000.
    Tokens tokens{access.toString(), std::clamp(expires.toDouble(), 0.0, longestLife), std::nullopt};
    // Its absence is no error here, since a refresh answer may leave it out; signIn() checks for
    // it itself.
    if (json.value(QStringLiteral("refresh_token")).isString())
        tokens.refresh_token = json.value(QStringLiteral("refresh_token")).toString();
    return tokens;
}

void setBrowser(Browser opener) { browser() = std::move(opener); }

QString challenge(const QString &verifier)
{
    return B64::encode(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

QString randomText(int bytes)
{
    // Uninitialized is enough because generate() writes every byte. Three bytes make four
    // characters, so 48 bytes give 64, and 16 would give 22.
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(data.begin(), data.end());
    return B64::encode(data);
}

QCoro::Task<SignIn> signIn(Client client, Async::CancelToken token)
{
    // One copy serves the whole sign-in, so a use() or reset() while the browser is open can't mix
    // two sets of endpoints.
    const Endpoints endpoints = Endpoints::current();
    Loopback loopback;
    // Listening comes first because the port it gets is part of the redirect address.
    if (!loopback.listen())
        throw MailError::auth(QStringLiteral("no local port for the redirect"));
    const QString redirect = QStringLiteral("http://127.0.0.1:%1").arg(loopback.port());
    const QString verifier = randomText(48); // 64 characters, RFC 7636 §4.1
    const QString state = Loopback::newState();

    const QUrl page = consentPage(endpoints.authorize, client, redirect, verifier, state);

    // The wait is set up before the page opens, so that a quick redirect finds it in place.
    auto waiting = loopback.wait(state, endpoints.signIn, token);
    browser()(page);
    Loopback::Redirect answer;
    bool timedOut = false;
    try {
        answer = co_await std::move(waiting);
    } catch (const Loopback::TimedOut &) {
        timedOut = true;
    } catch (const Async::Cancelled &) {
        throw MailError::auth(QStringLiteral("cancelled"));
    }
    if (timedOut)
        throw MailError::auth(QStringLiteral("timeout"));
    if (answer.error)
        throw MailError::auth(*answer.error);
    if (!answer.code)
        throw MailError::auth(QStringLiteral("no code"));

    // The manager is a local of the coroutine, so it stays alive while the post is awaited.
    QNetworkAccessManager network;
    const auto fields = exchangeFields(*answer.code, client, redirect, verifier);
    auto exchanging = Http::postForm(network, endpoints.token, fields);
    const Http::Answer exchange = co_await std::move(exchanging);
    const Tokens tokens = tokensOf(exchange, false);
    // Without a refresh token the sign-in would last no longer than the first access token, so it
    // counts as failed.
    if (!tokens.refresh_token || tokens.refresh_token->isEmpty())
        throw MailError::auth(QStringLiteral("no refresh token"));
    // The expiry counts from the moment the answer is in: 3600 seconds add 3600000 milliseconds.
    // The clamp in fromJson() keeps the product far inside qint64.
    co_return SignIn{*tokens.refresh_token, tokens.access_token,
                     Clock::shared().now().addMSecs(qint64(tokens.expires_in * 1000))};
}

// The refresh token in the result is optional, so a caller must be ready for none.
QCoro::Task<Tokens> refresh(Client client, QString refreshToken)
{
    QNetworkAccessManager network;
    const auto fields = refreshFields(client, refreshToken);
    auto posting = Http::postForm(network, Endpoints::current().token, fields);
    const Http::Answer answer = co_await std::move(posting);
    co_return tokensOf(answer, true);
}

} // namespace Auth
