// IMAPConnection against a real Dovecot on loopback with a CA made by the test.
#include "DovecotFixture.h"

#include "imap/IMAPArgs.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPError.h"
#include "imap/IMAPProbe.h"
#include "platform/Async.h"

#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// Most tests open a connection of their own, while all of them share one server and one settings
// folder. What a test changes there, such as the trusted CA, outlives it, and init() puts that
// back before the next test or data row.
class TestIMAPConnection : public QObject {
    Q_OBJECT

    DovecotFixture dovecot;

    // Gives a connection past both the greeting and the login. A failure in either step leaves as
    // an exception out of Async::wait, so a caller never gets a half-open one.
    std::unique_ptr<IMAPConnection> signedIn()
    {
        auto c = std::make_unique<IMAPConnection>(QStringLiteral("127.0.0.1"), dovecot.port);
        Async::wait(c->open());
        Async::wait(c->login(dovecot.user, dovecot.password));
        return c;
    }

    // Asks the server afresh on each call, so the result shows what earlier commands really did to
    // the folders.
    QStringList folderNames(IMAPConnection &c)
    {
        QStringList names;
        for (const auto &[name, flags] : Async::wait(c.list()))
            names << name;
        return names;
    }

private slots:
    // When this check fails, QTest runs none of the test functions, so none of them has to ask
    // whether the server is up.
    void initTestCase() { QVERIFY(dovecot.start()); }
    void cleanupTestCase() { dovecot.stop(); }
    // Some tests delete the extra CA file or put another CA in it. Without this step the tests
    // after them would fail in the handshake.
    void init() { dovecot.trust(QStringLiteral("ca.pem")); }

    // The password holds a quote, a backslash and an 8-bit letter: it must arrive intact.
    void signsInAndListsFolders()
    {
        auto c = std::make_unique<IMAPConnection>(QStringLiteral("localhost"), dovecot.port);
        const QString greeting = Async::wait(c->open());
        QVERIFY(greeting.startsWith(QLatin1String("* OK")));
        Async::wait(c->login(dovecot.user, dovecot.password));
        const auto folders = Async::wait(c->list());
        // The set stays empty when no folder is called Sent, so the check below fails in that case
        // too.
        QSet<QString> sentFlags;
        for (const auto &[name, flags] : folders)
            if (name == QLatin1String("Sent"))
                sentFlags = flags;
        // The flag is looked up in lower case, the form in which list() hands flags out here.
        QVERIFY(sentFlags.contains(QStringLiteral("\\sent")));
        Async::wait(c->run(QStringLiteral("LOGOUT")));
    }

    void untrustedAuthorityFailsBeforeLogin_data()
    {
        QTest::addColumn<QString>("pem");
        QTest::newRow("another CA") << QStringLiteral("other-ca.pem");
        // The null string makes the test skip trust(), which leaves no extra CA file at all.
        QTest::newRow("system CAs only") << QString();
    }
    void untrustedAuthorityFailsBeforeLogin()
    {
        QFETCH(QString, pem);
        // init() has just trusted the right CA, so that file must go before either case means
        // anything.
        QFile::remove(Trust::extraFile());
        if (!pem.isEmpty())
            dovecot.trust(pem);
        IMAPConnection c(QStringLiteral("127.0.0.1"), dovecot.port);
        try {
            Async::wait(c.open());
            QFAIL("opened");
        } catch (const SocketFailure &e) {
            QCOMPARE(e.kind(), QAbstractSocket::SslHandshakeFailedError);
            // The server was reached and turned down, which must not pass for being offline.
            // closedPortIsOffline() holds the opposite case.
            QVERIFY(!e.offline());
        }
        // A failed handshake must not leave the connection counting as open.
        QVERIFY(!c.isOpen());
    }

    void wrongHostNameFails()
    {
        // The server answers on 127.0.0.2 too, but its certificate names only 127.0.0.1
        // and localhost.
        IMAPConnection c(QStringLiteral("127.0.0.2"), dovecot.port);
        // init() has trusted the right CA, so the host name is the only thing left for the
        // handshake to fail on.
        try {
            Async::wait(c.open());
            QFAIL("opened");
        } catch (const SocketFailure &e) {
            QCOMPARE(e.kind(), QAbstractSocket::SslHandshakeFailedError);
        }
    }

    void wrongPasswordGivesTheAppPasswordText()
    {
        IMAPConnection c(QStringLiteral("127.0.0.1"), dovecot.port);
        Async::wait(c.open());
        try {
            Async::wait(c.login(dovecot.user, QStringLiteral("not it")));
            QFAIL("signed in");
        } catch (const IMAPError &e) {
            QCOMPARE(e.kind(), IMAPError::Kind::Refused);
            // Only the start is compared, because the server's own words follow in parentheses.
            QVERIFY2(e.description().startsWith(QLatin1String(
                         "The server refused the sign-in. iCloud, Yahoo, AOL and Fastmail need an app password")),
                     qPrintable(e.description()));
        }
    }

    // Values that try to end the command early arrive as literals: the server never
    // sees the command hidden inside them.
    void hostileValuesStayValues()
    {
        auto c = signedIn();
        Async::wait(c->run(QStringLiteral("SELECT INBOX")));
        // The value closes its quote and starts a new line. Sent as a literal it is merely odd
        // search text, so this command succeeds.
        Async::wait(c->run(QStringLiteral("UID SEARCH TEXT ") + IMAPArgs::quote("x\"\r\nA77 CREATE Pwned1")));
        // Here the value is a folder name, and selecting it has to fail without anything being
        // created.
        QVERIFY_THROWS_EXCEPTION(IMAPError, Async::wait(c->run(QStringLiteral("SELECT ") + IMAPArgs::quote("Nope\r\nA78 CREATE Pwned2"))));
        // This line break stands outside any quotes, so there is no value to turn into a literal
        // and the whole command is refused.
        QVERIFY_THROWS_EXCEPTION(IMAPError, Async::wait(c->run(QStringLiteral("NOOP\r\nA79 CREATE Pwned3"))));
        // The session is still in step after the refusals.
        const QStringList names = folderNames(*c);
        // The list must hold something, or the loop below would pass without checking a single
        // name.
        QVERIFY(names.contains(QStringLiteral("INBOX")));
        for (const QString &name : names)
            QVERIFY2(!name.contains(QLatin1String("Pwned")), qPrintable(name));
    }

    // A message appended as a literal is found by an 8-bit search sent as a literal, and
    // its body comes back byte for byte.
    void appendSearchAndFetchEightBitText()
    {
        auto c = signedIn();
        const QByteArray message = "From: a@example.test\r\nSubject: menu\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                   "Content-Transfer-Encoding: 8bit\r\n\r\nun caf\xc3\xa9 noir\r\n";
        // The second argument of run() is the message itself, sent as the command's final literal.
        Async::wait(c->run(QStringLiteral("APPEND \"Sent\" (\\Seen)"), message));
        // UID SEARCH and UID FETCH work on the selected folder, so this has to come before both.
        Async::wait(c->run(QStringLiteral("SELECT \"Sent\"")));
        const auto found = IMAPParse::untagged(Async::wait(c->run(QStringLiteral("UID SEARCH CHARSET UTF-8 TEXT \"café\""))));
        QCOMPARE(found.size(), size_t(1));
        // The first token is the word SEARCH and the UIDs follow it, so two tokens mean at least
        // one hit.
        QVERIFY(found[0].size() >= 2);
        const QString uid = found[0][1].text().value_or(QString());
        // PEEK reads the body without setting \Seen. The server answers under the plain name
        // BODY[], which is the key looked up below.
        const auto fetched = IMAPParse::untagged(Async::wait(c->run(QStringLiteral("UID FETCH ") + uid + QStringLiteral(" (BODY.PEEK[])"))));
        QCOMPARE(fetched.size(), size_t(1));
        // The tokens are the message number, the word FETCH and then the list of items, hence
        // index 2.
        const auto items = IMAPParse::fetchItems(fetched[0].at(2).items());
        QCOMPARE(items.value(QStringLiteral("BODY[]")), IMAPToken::string(message));
    }

    void probePrintsGreetingAndCapabilities()
    {
        // Counts the sign-ins in the server's log. Comparing the count before and after the probe
        // works whatever earlier tests have logged.
        const auto logins = [&] { return dovecot.log().count(QLatin1String("Login: user=")); };
        const qsizetype before = logins();
        const QStringList lines = Async::wait(imapProbe(QStringLiteral("127.0.0.1"), dovecot.port));
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith(QLatin1String("greeting: * OK ")), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(QLatin1String("capabilities: IMAP4rev1 ")), qPrintable(lines[1]));
        QCOMPARE(lines[2], QStringLiteral("ok"));
        // No sign-in was tried.
        QCOMPARE(logins(), before);

        // Without the test CA the handshake fails. The probe reports that as its one line and does
        // not throw.
        QFile::remove(Trust::extraFile());
        const QStringList refused = Async::wait(imapProbe(QStringLiteral("127.0.0.1"), dovecot.port));
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused[0].startsWith(QLatin1String("error: ")), qPrintable(refused[0]));
    }

    void commandAfterCloseIsClosed()
    {
        auto c = signedIn();
        c->close();
        try {
            Async::wait(c->run(QStringLiteral("NOOP")));
            QFAIL("ran");
        } catch (const IMAPError &e) {
            // The command must fail with a kind of its own, not wait for an answer that can't
            // come.
            QCOMPARE(e.kind(), IMAPError::Kind::Closed);
        }
    }

    void closedPortIsOffline()
    {
        IMAPConnection c(QStringLiteral("127.0.0.1"), DovecotFixture::freePort());
        try {
            Async::wait(c.open());
            QFAIL("opened");
        } catch (const SocketFailure &e) {
            // A connection that never came about counts as offline, unlike a handshake that
            // failed.
            QVERIFY(e.offline());
        }
    }

    // A host the check refuses is never connected to.
    void hostileHostIsRefused()
    {
        IMAPConnection c(QStringLiteral("fe80::1%@127.0.0.1"), dovecot.port);
        try {
            Async::wait(c.open());
            QFAIL("opened");
        } catch (const IMAPError &e) {
            // A server does listen on this port, so the kind shows that the host text was refused
            // and not that a connection failed.
            QCOMPARE(e.kind(), IMAPError::Kind::Unsafe);
        }
    }

    // A peer that accepts but never speaks TLS runs into the time limit.
    void silentPeerTimesOut()
    {
        QTcpServer silent;
        // Port 0 lets the system pick a free one, read back below. The system completes the TCP
        // connection by itself, so nothing here has to accept it.
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        IMAPConnection c(QStringLiteral("127.0.0.1"), silent.serverPort());
        // Short limits keep the test quick. They must be set before open(), which is the call that
        // runs into them.
        c.setTimeouts(300ms, 300ms);
        try {
            Async::wait(c.open());
            QFAIL("opened");
        } catch (const IMAPError &e) {
            QCOMPARE(e.kind(), IMAPError::Kind::Timeout);
        }
    }
};

QTEST_GUILESS_MAIN(TestIMAPConnection)
#include "tst_imapconnection.moc"
