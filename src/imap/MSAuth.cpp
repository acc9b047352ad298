/*
 * Gets Microsoft OAuth tokens for a mail address in two ways: signIn() trades a browser redirect's
 * code for them, and accessToken() trades the stored refresh token. Both post a form to the token
 * endpoint, pass the body through read(), write the refresh token to the key chain and put the
 * access token in a cache held in memory. signIn() has to succeed once for an address before
 * accessToken() can refresh it, since the refresh reads what the sign-in stored. The browser
 * opener, the wait override and the cache are shared by the whole process.
 */
#include "imap/MSAuth.h"

#include "gmail/Auth.h"
#include "gmail/Endpoints.h"
#include "gmail/Http.h"
#include "gmail/Loopback.h"
#include "gmail/MailError.h"
#include "model/Address.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Failure.h"
#include "platform/Keychain.h"

#include <QDesktopServices>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <optional>

namespace MSAuth {

namespace {

std::optional<std::chrono::milliseconds> waitOverride;

Auth::Browser &browser()
{
    static Auth::Browser opener = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    return opener;
}

struct Cached {
    QString token;
    QDateTime expiry;
};

// Access tokens by address, lost when the program ends; accessToken() then starts again from the
// key chain. Nothing locks the table, so its users must stay on one thread.
QHash<QString, Cached> &cache()
{
    static QHash<QString, Cached> tokens;
    return tokens;
}

TextFailure failed(const QString &why) { return TextFailure(QStringLiteral("Microsoft sign-in failed: ") + why); }

// The user's Azure application id, spaces and tabs trimmed from both ends.
QString clientId()
{
    // A setting that is absent and one that is only blanks both come out empty, so signIn() needs
    // a single isEmpty() check.
    return Address::trimmed(Defaults::standard().string(QStringLiteral("msClientID")).value_or(QString()));
}

// `refreshing` decides what invalid_grant means: a refused refresh token asks for a new
// sign-in, while in the code exchange it is just a failed sign-in.
Auth::Tokens read(const QByteArray &answer, bool refreshing)
{
    // Only the body is judged, not an HTTP status. A body that isn't a JSON object gives an empty
    // object here, so it has no "error" and falls through to the token check.
    const QJsonObject json = QJsonDocument::fromJson(answer).object();
    const QJsonValue error = json.value(QStringLiteral("error"));
    if (error.isString()) {
        const QString code = error.toString();
        if (refreshing && code == QLatin1String("invalid_grant"))
            throw MailError::signedOut();
        const QString said = json.value(QStringLiteral("error_description")).toString();
        // Not MailError::auth: its sentence names Google.
        throw failed(said.isEmpty() ? code : said);
    }
    if (auto tokens = Auth::Tokens::fromJson(json))
        return *tokens;
    // Nothing of the body itself: whatever shape it has, it may carry tokens, and the
    // sentence goes to the window and the last-error file.
    throw TextFailure(QStringLiteral("Unexpected answer from Microsoft's sign-in."));
}

void remember(const QString &email, const Auth::Tokens &tokens)
{
    // expires_in is in seconds: 3600 becomes 3,600,000 ms, stored as a point in time. An earlier
    // entry for the address is replaced.
    cache().insert(email, {tokens.access_token, Clock::shared().now().addMSecs(qint64(tokens.expires_in * 1000))});
}

} // namespace

Endpoints Endpoints::current()
{
    // Inside this namespace the plain name means this struct, so the calls below need the leading
    // :: to reach the global Endpoints. The settings are read on every call, so a changed URL
    // applies from the next request on.
    Endpoints endpoints;
    ::Endpoints::fromSettings(endpoints.authorize, "microsoftAuthorizeEndpoint");
    ::Endpoints::fromSettings(endpoints.token, "microsoftTokenEndpoint");
    if (waitOverride)
        endpoints.signIn = *waitOverride;
    return endpoints;
}

void Endpoints::setSignInWait(std::chrono::milliseconds wait) { waitOverride = wait; }

Auth::Tokens parse(const QByteArray &answer) { return read(answer, true); }

void setBrowser(Auth::Browser opener) { browser() = std::move(opener); }

// The prefix keeps this entry apart from one stored under the bare address, as the key-chain
// service is shared.
QString keychainAccount(const QString &email) { return QStringLiteral("ms:") + email; }

// The refresh token stays in the key chain, so the next accessToken() call fetches a new access
// token without a browser.
void forget(const QString &email) { cache().remove(email); }

QCoro::Task<Auth::SignIn> signIn(QString email, Async::CancelToken token)
{
    // Read once and kept: the sign-in page and the code exchange must name the same application,
    // even if the setting changes while the browser is open.
    const QString client = clientId();
    if (client.isEmpty())
        throw failed(QStringLiteral("paste your Azure app's Application (client) ID first"));
    const Endpoints endpoints = Endpoints::current();
    Loopback loopback;
    // "localhost" may resolve to either loopback address, so both are served.
    if (!loopback.listen(true))
        throw failed(QStringLiteral("no local port for the redirect"));
    const QString redirect = QStringLiteral("http://%1:%2").arg(redirectHost).arg(loopback.port());
    const QString verifier = Auth::randomText(48); // 64 characters, RFC 7636 §4.1
    const QString state = Loopback::newState();

    QUrl page = endpoints.authorize;
    page.setQuery(QString::fromLatin1(Http::encodeQuery({
                      {QStringLiteral("client_id"), client},
                      {QStringLiteral("response_type"), QStringLiteral("code")},
                      {QStringLiteral("redirect_uri"), redirect},
                      {QStringLiteral("response_mode"), QStringLiteral("query")},
                      {QStringLiteral("scope"), scopes},
                      {QStringLiteral("code_challenge"), Auth::challenge(verifier)},
                      {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                      {QStringLiteral("state"), state},
                      {QStringLiteral("login_hint"), email},
                  })),
                  QUrl::StrictMode);

    // A QCoro task starts running when it is called, so the wait is under way before the browser
    // opens and a quick redirect isn't missed.
    auto waiting = loopback.wait(state, endpoints.signIn, token);
    browser()(page);
    Loopback::Redirect answer;
    bool timedOut = false;
    bool cancelled = false;
    try {
        answer = co_await std::move(waiting);
    } catch (const Loopback::TimedOut &) {
        timedOut = true;
    } catch (const Async::Cancelled &) {
        cancelled = true;
    }
    // These checks come before any look at the answer, which is still default-constructed if the
    // wait threw.
    if (timedOut)
        throw failed(QStringLiteral("timeout"));
    if (cancelled)
        throw failed(QStringLiteral("cancelled"));
    if (answer.error)
        throw failed(*answer.error);
    if (!answer.code)
        throw failed(QStringLiteral("no code"));

    QNetworkAccessManager network;
    const QList<std::pair<QString, QString>> fields{
        {QStringLiteral("client_id"), client},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), *answer.code},
        {QStringLiteral("redirect_uri"), redirect},
        {QStringLiteral("code_verifier"), verifier},
        {QStringLiteral("scope"), scopes},
    };
    auto exchanging = Http::postForm(network, endpoints.token, fields);
    const Http::Answer exchange = co_await std::move(exchanging);
    // False, because invalid_grant here means the code was refused: the user sees a failed
    // sign-in, not a signed-out account.
    const Auth::Tokens tokens = read(exchange.body, false);
    // Without a refresh token the account would work only until this access token ran out, so
    // nothing is stored or cached.
    if (!tokens.refresh_token || tokens.refresh_token->isEmpty())
        throw failed(QStringLiteral("no refresh token"));
    co_await Keychain::set(*tokens.refresh_token, keychainAccount(email), Keychain::gmailService);
    remember(email, tokens);
    // The expiry is read back from the entry remember() has just made; no suspension lies between
    // the two.
    co_return Auth::SignIn{*tokens.refresh_token, tokens.access_token, cache().value(email).expiry};
}

QCoro::Task<QString> accessToken(QString email)
{
    const auto found = cache().constFind(email);
    // A token with 61 seconds left is used, one with 60 is refreshed, which leaves the caller time
    // to use it. The iterator isn't touched after a co_await, where another call could have
    // changed the table.
    if (found != cache().constEnd() && Clock::shared().now().secsTo(found->expiry) > 60)
        co_return found->token;
    const std::optional<QString> stored = co_await Keychain::get(keychainAccount(email), Keychain::gmailService);
    if (!stored || stored->isEmpty())
        throw MailError::signedOut();
    QNetworkAccessManager network;
    const QList<std::pair<QString, QString>> fields{
        {QStringLiteral("client_id"), clientId()},
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), *stored},
        {QStringLiteral("scope"), scopes},
    };
    auto posting = Http::postForm(network, Endpoints::current().token, fields);
    const Http::Answer answer = co_await std::move(posting);
    const Auth::Tokens tokens = read(answer.body, true);
    // An answer may leave the refresh token out or repeat the old one; the key chain is written
    // only for a new one, and before the access token is handed out.
    if (tokens.refresh_token && !tokens.refresh_token->isEmpty() && *tokens.refresh_token != *stored)
        co_await Keychain::set(*tokens.refresh_token, keychainAccount(email), Keychain::gmailService);
    remember(email, tokens);
    co_return tokens.access_token;
}

} // namespace MSAuth
