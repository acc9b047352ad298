#include "FakeGoogle.h"

#include "gmail/Auth.h"
#include "gmail/Endpoints.h"
#include "gmail/MailError.h"
#include "platform/Defaults.h"

#include <QNetworkReply>
#include <QUrlQuery>

using namespace std::chrono_literals;

namespace {

const Client client{QStringLiteral("client-id"), QStringLiteral("client-secret")};

// A scripted browser: it first knocks on the loopback listener with the site icon and a
// forged state, then opens the consent page, which redirects to the listener.
struct Browser {
    QNetworkAccessManager network;
    // The network manager is the parent of its replies and frees them, so this list holds plain
    // pointers and deletes nothing.
    QList<QNetworkReply *> replies;
    QUrl opened;
    bool forge = true;

    // Starts the requests and returns at once; they make progress in the event loop while the test
    // waits for signIn.
    void open(const QUrl &url)
    {
        opened = url;
        const QUrlQuery query(url);
        // The listener's address is known here just from the consent URL, where it is
        // percent-encoded, so it must be fully decoded before paths are added to it.
        const QString redirect = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
        if (forge) {
            replies.append(network.get(QNetworkRequest(QUrl(redirect + QStringLiteral("/favicon.ico")))));
            replies.append(network.get(QNetworkRequest(QUrl(redirect + QStringLiteral("/?state=forged&code=4/evil")))));
        }
        QNetworkRequest consent(url);
        consent.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        replies.append(network.get(consent));
    }
};

// For sign-ins that must fail: failureOf ends the whole test program if this one succeeds.
MailError signInError() { return failureOf<MailError>(Auth::signIn(client)); }

} // namespace

class TestAuth : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeGoogle> google;
    std::unique_ptr<Browser> browser;

private slots:
    void init()
    {
        google = std::make_unique<FakeGoogle>();
        browser = std::make_unique<Browser>();
        Auth::setBrowser([this](const QUrl &url) { browser->open(url); });
    }
    void cleanup()
    {
        // The browser goes first, so its requests are gone before the server process is killed.
        browser.reset();
        google.reset();
    }

    // The whole flow: the stand-in checks the PKCE verifier against the challenge and
    // the redirect address, and accepts only the code it handed to the real redirect.
    void signsInWithPKCE()
    {
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const Auth::SignIn signIn = Async::wait(Auth::signIn(client));
        QCOMPARE(signIn.refreshToken, QStringLiteral("rt-new"));
        QCOMPARE(signIn.accessToken, QStringLiteral("at-signin"));
        // The bound counts from before the sign-in started, so the time the flow takes cannot make
        // it fail.
        QVERIFY(signIn.expiry >= before.addSecs(3590));

        const QUrlQuery asked(browser->opened);
        QCOMPARE(asked.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded), QStringLiteral("https://www.googleapis.com/auth/gmail.modify"));
        QCOMPARE(asked.queryItemValue(QStringLiteral("access_type")), QStringLiteral("offline"));
        QCOMPARE(asked.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        QVERIFY(asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded).startsWith(QLatin1String("http://127.0.0.1:")));
        // A single exchange means that the forged code was never sent to the token endpoint.
        QCOMPARE(google->log(QStringLiteral("POST"), QStringLiteral("/token")).size(), 1);
    }

    void aRefusalGivesTheTesterListText()
    {
        google->deny();
        const MailError error = signInError();
        QCOMPARE(error.kind(), MailError::Kind::Auth);
        QCOMPARE(error.description(),
                 QStringLiteral("Google blocked this sign-in. While Tidewick is in testing, only accounts on its tester list "
                                "can sign in (Google Cloud › Tidewick Mail › Audience › Test users), or you clicked Cancel."));
        // A refusal brings no code, so there must be nothing to exchange.
        QCOMPARE(google->log(QStringLiteral("POST"), QStringLiteral("/token")).size(), 0);
    }

    void noRedirectInTimeGivesUp()
    {
        Endpoints shorter = Endpoints::current();
        shorter.signIn = 300ms;
        Endpoints::use(shorter);
        // This browser opens nothing, so no redirect can come and the wait runs out after 300
        // milliseconds.
        Auth::setBrowser([](const QUrl &) {});
        QCOMPARE(signInError().description(), QStringLiteral("Google sign-in failed: timeout"));
    }

    void aTokenAnswerWithoutRefreshTokenFails()
    {
        // Without expires_in the whole answer is refused. With it, a missing refresh_token is
        // accepted and left empty, so a caller that needs one has to check for it.
        QCOMPARE(Auth::Tokens::fromJson(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("a")}}).has_value(), false);
        const auto tokens = Auth::Tokens::fromJson(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("a")},
                                                               {QStringLiteral("expires_in"), 3599.5}});
        QVERIFY(tokens);
        QCOMPARE(tokens->expires_in, 3599.5);
        QVERIFY(!tokens->refresh_token);
    }

    // Lifetimes far out of range are clamped, not converted past a 64-bit integer.
    void tokenLifetimeIsClamped()
    {
        // The ceiling is 365 days, 31536000 seconds, and the floor is 0: 1e300 becomes the first
        // and -5 the second.
        for (const auto &[given, kept] : {std::pair{1e300, 365.0 * 86400}, {-5.0, 0.0}, {1e57, 365.0 * 86400}}) {
            const auto tokens = Auth::Tokens::fromJson(
                QJsonObject{{QStringLiteral("access_token"), QStringLiteral("a")}, {QStringLiteral("expires_in"), given}});
            QVERIFY(tokens);
            QCOMPARE(tokens->expires_in, kept);
        }
    }

    // An endpoint from settings must be https, unless it is on this machine (tests).
    void endpointsFromSettings_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://login.example.org/token" << true;
        QTest::newRow("http to a remote host") << "http://login.example.org/token" << false;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080/token" << true;
        QTest::newRow("http to localhost") << "http://LOCALHOST:8080/token" << true;
        QTest::newRow("http to ::1") << "http://[::1]:8080/token" << true;
        // The name starts with the loopback address but is a remote host, so the host has to be
        // compared as a whole and not by its beginning.
        QTest::newRow("http to a look-alike") << "http://127.0.0.1.example.org/token" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/token" << false;
    }
    void endpointsFromSettings()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        Endpoints::reset();
        Defaults::standard().set(QStringLiteral("googleTokenEndpoint"), url);
        QCOMPARE(Endpoints::current().token == QUrl(url), accepted);
        Defaults::standard().remove(QStringLiteral("googleTokenEndpoint"));
    }

    void clientFile_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        // Valid means an "installed" entry with both id and secret. The other rows, broken JSON
        // among them, must give an empty result.
        QTest::newRow("desktop client") << QByteArray(R"({"installed":{"client_id":"i","client_secret":"s"}})") << true;
        QTest::newRow("web client") << QByteArray(R"({"web":{"client_id":"i","client_secret":"s"}})") << false;
        QTest::newRow("no secret") << QByteArray(R"({"installed":{"client_id":"i"}})") << false;
        QTest::newRow("not JSON") << QByteArray("client_id=i") << false;
    }
    void clientFile()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QCOMPARE(Client::decode(json).has_value(), valid);
    }
};

QTEST_GUILESS_MAIN(TestAuth)
#include "tst_auth.moc"
