// Microsoft sign-in against a stand-in of its authorize and token endpoints, and Outlook
// accounts reading over XOAUTH2 (a private Dovecot that takes the password as bearer
// token) and sending through the SMTP sink.
#include "DovecotFixture.h"

#include "gmail/MailError.h"
#include "imap/IMAPArgs.h"
#include "imap/IMAPError.h"
#include "imap/IMAPSync.h"
#include "imap/MSAuth.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The stand-in, handing out `access` as the first access token.
struct FakeMicrosoft {
    QProcess process;
    QUrl root;
    QNetworkAccessManager network;

    // Starts the script with the first access token as its only argument, learns its port from the
    // line it prints, and points both endpoint settings there. Build it before calling MSAuth. The
    // settings outlive the object, so a test that needs a server makes its own.
    explicit FakeMicrosoft(const QString &access)
    {
        if (const QByteArray missing = Programs::missing("python3", "python3"); !missing.isEmpty())
            qFatal("%s", missing.constData());
        // Errors of the script go straight to the test's own output, while its standard output
        // stays readable for the port line.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(qEnvironmentVariable("TIDEWICK_SOURCE_DIR") + QStringLiteral("/tests/imap/fake-microsoft"), {access});
        const int port = Programs::line(process).toInt();
        // toInt gives 0 for an empty line or one that is no number, so a script that printed
        // something else ends here too.
        if (port <= 0)
            qFatal("the Microsoft stand-in did not start");
        root = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        Defaults::standard().set(QStringLiteral("microsoftAuthorizeEndpoint"), root.resolved(QUrl("/authorize")).toString());
        Defaults::standard().set(QStringLiteral("microsoftTokenEndpoint"), root.resolved(QUrl("/token")).toString());
    }
    ~FakeMicrosoft()
    {
        process.kill();
        // Waits for the killed process to end, since destroying a QProcess that still runs draws a
        // warning from Qt.
        process.waitForFinished();
    }
    // Turns an asynchronous reply into a blocking call by running a local event loop until it has
    // finished, then returns the body.
    QByteArray exchange(QNetworkReply *reply)
    {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that finished earlier will not emit the signal again, and the loop would then
        // never quit.
        if (!reply->isFinished())
            loop.exec();
        // Reading after this is fine: the deletion waits until control is back in an event loop.
        reply->deleteLater();
        return reply->readAll();
    }
    void mode(const QByteArray &mode)
    {
        QNetworkRequest request(root.resolved(QUrl("/_mode")));
        // Without a content type, Qt warns and sends a POST as form data.
        request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
        exchange(network.post(request, mode));
    }
    // The token requests so far, as their form fields.
    QJsonArray log() { return QJsonDocument::fromJson(exchange(network.get(QNetworkRequest(root.resolved(QUrl("/_log")))))).array(); }
};

// A browser that follows the consent page's redirect to the loopback listener; a mute
// one opens nothing.
struct Browser {
    QNetworkAccessManager network;
    // Not deleted one by one: they are children of `network` and go with it when init() replaces
    // the Browser.
    QList<QNetworkReply *> replies;
    QUrl opened;
    bool mute = false;

    void open(const QUrl &url)
    {
        // Recorded even when mute, so a test can look at the address that was asked for.
        opened = url;
        if (mute)
            return;
        QNetworkRequest consent(url);
        consent.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        replies.append(network.get(consent));
    }
};

// Reads the key chain directly, past any access token MSAuth holds in memory; nullopt means there
// is no entry.
std::optional<QString> stored(const QString &email)
{
    return Async::wait(Keychain::get(MSAuth::keychainAccount(email), Keychain::gmailService));
}

// The description of the failure a task ends with; empty when it ends otherwise.
template <typename T>
QString failureOf(QCoro::Task<T> &&task, bool *mailError = nullptr)
{
    try {
        Async::wait(std::move(task));
    } catch (const MailError &e) {
        // Only ever set to true, so the caller has to start with false.
        if (mailError)
            *mailError = true;
        return e.description();
    } catch (const Failure &e) {
        return e.description();
    }
    return {};
}

} // namespace

class TestOutlook : public QObject {
    Q_OBJECT

    DovecotFixture dovecot;
    std::unique_ptr<Browser> browser;
    const QString email = QStringLiteral("tester@example.test");

private slots:
    void initTestCase()
    {
        QVERIFY(dovecot.start());
        dovecot.trust(QStringLiteral("ca.pem"));
    }
    void cleanupTestCase() { dovecot.stop(); }
    // Runs before each test and each data row, and puts back what an earlier one may have changed:
    // browser, waiting time, client id, and both places a token can live.
    void init()
    {
        browser = std::make_unique<Browser>();
        // Looks up `browser` at the time of the call, so a test can still make it mute after this.
        MSAuth::setBrowser([this](const QUrl &url) { browser->open(url); });
        MSAuth::Endpoints::setSignInWait(20s);
        Defaults::standard().set(QStringLiteral("msClientID"), QStringLiteral(" \tclient-1\t "));
        // Drops the access token from memory; the refresh token in the key chain is separate and
        // goes with the next line. Either one left over could keep the account signed in for the
        // following test.
        MSAuth::forget(email);
        Async::wait(Keychain::remove(MSAuth::keychainAccount(email), Keychain::gmailService));
    }

    // The whole flow: the stand-in checks the PKCE verifier against the challenge, the
    // redirect address and the trimmed client id, and takes no client secret.
    void signInKeepsTheRefreshTokenAndRefreshesFromIt()
    {
        TestClock clock;
        Clock::setShared(&clock);
        // Declared after `clock`, so it runs before the clock is destroyed, also when a failed
        // QCOMPARE returns early.
        auto restore = qScopeGuard([] { Clock::setShared(nullptr); });
        FakeMicrosoft microsoft(QStringLiteral("at-1"));
        const Auth::SignIn signedIn = Async::wait(MSAuth::signIn(email));
        QCOMPARE(signedIn.accessToken, QStringLiteral("at-1"));
        QCOMPARE(stored(email), std::optional(QStringLiteral("rt-1")));
        const QUrlQuery asked(browser->opened);
        QCOMPARE(asked.queryItemValue(QStringLiteral("client_id")), QStringLiteral("client-1"));
        // Fully decoded, so that an @ sent as %40 compares equal to the plain address.
        QCOMPARE(asked.queryItemValue(QStringLiteral("login_hint"), QUrl::FullyDecoded), email);

        // Cached while it has more than a minute left (it lasts 3599 s): no second request.
        clock.advance(3538s);
        // 3599 - 3538 leaves 61 s, just over the minute, so the token from the sign-in is still
        // good.
        QCOMPARE(Async::wait(MSAuth::accessToken(email)), QStringLiteral("at-1"));
        // The one request is the sign-in's own exchange of the code for tokens.
        QCOMPARE(microsoft.log().size(), 1);

        // Refreshed from the key chain near its end; the rotated refresh token replaces the old.
        clock.advance(2s);
        // 3540 s have passed and 59 s are left, under the minute, so rt-1 is traded for a new
        // pair.
        QCOMPARE(Async::wait(MSAuth::accessToken(email)), QStringLiteral("at-1-2"));
        QCOMPARE(stored(email), std::optional(QStringLiteral("rt-2")));
        QCOMPARE(microsoft.log().size(), 2);
        // at-1-2 is still fresh by the clock. Forgetting it forces another refresh, which shows
        // that the rotated rt-2 was read back from the key chain and accepted.
        MSAuth::forget(email);
        QCOMPARE(Async::wait(MSAuth::accessToken(email)), QStringLiteral("at-1-3"));
        QCOMPARE(stored(email), std::optional(QStringLiteral("rt-3")));
        const QJsonObject refresh = microsoft.log().last().toObject();
        QCOMPARE(refresh.value("grant_type").toString(), QStringLiteral("refresh_token"));
        QCOMPARE(refresh.value("client_id").toString(), QStringLiteral("client-1"));

        // A refresh token Microsoft no longer takes means signing in again.
        Async::wait(Keychain::set(QStringLiteral("rt-1"), MSAuth::keychainAccount(email), Keychain::gmailService));
        // Otherwise the cached at-1-3 would answer and the outdated rt-1 would never be sent.
        MSAuth::forget(email);
        bool mailError = false;
        QCOMPARE(failureOf(MSAuth::accessToken(email), &mailError), MailError::signedOut().description());
        QVERIFY(mailError);
    }

    void withoutStoredTokenTheAccountIsSignedOut()
    {
        bool mailError = false;
        QCOMPARE(failureOf(MSAuth::accessToken(email), &mailError), MailError::signedOut().description());
        QVERIFY(mailError);
    }

    void failuresReadAsMicrosofts_data()
    {
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("mute");
        QTest::addColumn<QString>("description");
        // Only spaces and a tab: nothing is left after trimming, and the message tells the user
        // what to fill in.
        QTest::newRow("blank client id") << " \t " << QByteArray("normal") << false
                                         << "Microsoft sign-in failed: paste your Azure app's Application (client) ID first";
        QTest::newRow("user refuses") << "client-1" << QByteArray("deny") << false << "Microsoft sign-in failed: access_denied";
        QTest::newRow("no refresh token") << "client-1" << QByteArray("norefresh") << false
                                          << "Microsoft sign-in failed: no refresh token";
        QTest::newRow("no redirect in time") << "client-1" << QByteArray("normal") << true << "Microsoft sign-in failed: timeout";
    }
    // Each row has to end in a Failure with the exact text, which is not a MailError, and leave
    // the key chain without an entry.
    void failuresReadAsMicrosofts()
    {
        QFETCH(QString, clientId);
        QFETCH(QByteArray, mode);
        QFETCH(bool, mute);
        QFETCH(QString, description);
        FakeMicrosoft microsoft(QStringLiteral("at-1"));
        microsoft.mode(mode);
        browser->mute = mute;
        // The mute row has to sit out the whole wait, so it gets a short one; the others end as
        // soon as the redirect arrives and keep the generous limit.
        MSAuth::Endpoints::setSignInWait(mute ? 300ms : 20s);
        Defaults::standard().set(QStringLiteral("msClientID"), clientId);
        bool mailError = false;
        QCOMPARE(failureOf(MSAuth::signIn(email), &mailError), description);
        QVERIFY(!mailError);
        // Holds for the norefresh row as well, where the browser part went through and only the
        // refresh token was lacking.
        QCOMPARE(stored(email), std::nullopt);
    }

    // Signed in, checked by XOAUTH2 at the IMAP server, registered; then it syncs over
    // XOAUTH2 and sends with the bearer token.
    void addOutlookReadsAndSendsWithTheToken()
    {
        // Hands out Dovecot's password as the access token, which is what lets the same string
        // pass as a bearer token at the IMAP server.
        FakeMicrosoft microsoft(dovecot.password);
        QTemporaryDir scratch;
        // The order of declaration matters: the engine points at the store and the store's file
        // lies in `scratch`, so they have to be destroyed in reverse.
        Store store(scratch.filePath(QStringLiteral("cache.db")));
        TestRequests requests;
        IMAPSync engine(requests);
        engine.store = &store;
        engine.outlookServers.imapHost = QStringLiteral("127.0.0.1");
        engine.outlookServers.imapPort = dovecot.port;
        QStringList registered;
        // A QCOMPARE in here returns from the lambda only. If the auth differs, the address is not
        // appended, and the check after addOutlook fails as well.
        requests.onRegister = [&](const QString &address, const MailServers &servers, std::optional<QString> auth) {
            QCOMPARE(auth, QStringLiteral("xoauth2"));
            registered << address;
            QCOMPARE(servers, engine.outlookServers);
        };
        Async::wait(engine.addOutlook(email));
        QCOMPARE(registered, QStringList{email});

        // Built by hand with the address and servers used above. It carries no token: the engine
        // has to find that by the address, from what addOutlook left.
        Account account;
        account.email = email;
        account.kind = QStringLiteral("imap");
        account.auth = QStringLiteral("xoauth2");
        account.imapHost = QStringLiteral("127.0.0.1");
        account.imapPort = dovecot.port;
        Async::wait(engine.once(account));

        QTemporaryDir out;
        QProcess sink;
        // Offers XOAUTH2 alone and is given a token but no password, so no other way of signing in
        // can make the send succeed.
        sink.start(qEnvironmentVariable("TIDEWICK_SOURCE_DIR") + QStringLiteral("/tests/imap/smtp-sink"),
                   {"--tls", "starttls", "--cert", dovecot.folder + "/server.crt", "--key", dovecot.folder + "/server.key",
                    "--out", out.path(), "--user", email, "--token", dovecot.password, "--mechs", "XOAUTH2"});
        account.smtpHost = QStringLiteral("127.0.0.1");
        account.smtpPort = Programs::line(sink).toInt();
        QVERIFY(account.smtpPort > 0);
        // False means STARTTLS, which has to match the sink's --tls argument.
        account.smtpTLS = false;
        QStringList woken;
        // Connected before the send, so that a signal emitted early is not missed.
        QObject::connect(&engine, &IMAPSync::sentFiled, [&](const QString &address) { woken << address; });
        Draft draft;
        draft.to = QStringLiteral("bo@example.test");
        Async::wait(engine.send(account, draft, "Subject: hi\r\n\r\nx\r\n"));
        // The sink writes one JSON file for each message it takes.
        QCOMPARE(QDir(out.path()).entryList({"*.json"}).size(), 1);
        // The Sent copy goes in over the same XOAUTH2 session.
        QTRY_COMPARE(woken, QStringList{email});
        sink.kill();
        sink.waitForFinished();
    }

    // The sign-in worked but the IMAP server refuses the token: nothing is kept.
    void aRefusedTokenLeavesNothingBehind()
    {
        FakeMicrosoft microsoft(QStringLiteral("not-the-password"));
        TestRequests requests;
        IMAPSync engine(requests);
        engine.outlookServers.imapHost = QStringLiteral("127.0.0.1");
        engine.outlookServers.imapPort = dovecot.port;
        bool registered = false;
        requests.onRegister = [&](const QString &, const MailServers &, std::optional<QString>) { registered = true; };
        QVERIFY_THROWS_EXCEPTION(IMAPError, Async::wait(engine.addOutlook(email)));
        QVERIFY(!registered);
        // A sign-in by itself stores rt-1, as the first test shows, so this entry must have been
        // taken out again after the refusal.
        QCOMPARE(stored(email), std::nullopt);
        // The access token went too: nothing is left to sign in with.
        bool mailError = false;
        QCOMPARE(failureOf(MSAuth::accessToken(email), &mailError), MailError::signedOut().description());
        QVERIFY(mailError);
    }
};

QTEST_GUILESS_MAIN(TestOutlook)
#include "tst_outlook.moc"
