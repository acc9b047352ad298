// Adding an account from the forms as a user does, against a real Dovecot on loopback
// (its test authority trusted through the settings) and a loopback stand-in for the
// server database: the look-up waits for a pause in typing, a wrong password is refused
// with the server's answer, and the right one stores the account, keeps its password in
// the Secret Service and syncs its inbox.
#include "imap/DovecotFixture.h"

#include "imap/IMAPConnection.h"
#include "app/Root.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "platform/Async.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "views/settings/AccountsPane.h"
#include "views/settings/OtherAccount.h"
#include "sync/Accounts.h"
#include "sync/Sync.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {

// Answers the database's GET /v1.1/<domain> with Dovecot as IMAP server, and counts;
// a domain beginning with "slow." is answered after two seconds, with port 1.
class StandIn : public QTcpServer {
public:
    QStringList asked;
    int imapPort = 0;
    StandIn()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray path = s->readAll().split(' ').value(1);
                    const QString domain = QString::fromUtf8(path.mid(path.lastIndexOf('/') + 1));
                    asked << domain;
                    const bool slow = domain.startsWith(QLatin1String("slow."));
                    const QByteArray body = QStringLiteral(
                        "<clientConfig version=\"1.1\"><emailProvider id=\"x\">"
                        "<incomingServer type=\"imap\"><hostname>127.0.0.1</hostname><port>%1</port>"
                        "<socketType>SSL</socketType></incomingServer>"
                        "<outgoingServer type=\"smtp\"><hostname>127.0.0.1</hostname><port>465</port>"
                        "<socketType>SSL</socketType></outgoingServer></emailProvider></clientConfig>")
                                                .arg(slow ? 1 : imapPort)
                                                .toUtf8();
                    QTimer::singleShot(slow ? 2000 : 0, s, [s, body] {
                        s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                                 + "\r\nConnection: close\r\n\r\n" + body);
                        s->disconnectFromHost();
                    });
                });
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }
};

// Types `text` one character at a time, faster than the look-up's pause.
void type(OtherAccount &form, const QString &text)
{
    for (qsizetype i = 1; i <= text.size(); ++i) {
        form.setEmail(text.left(i));
        QTest::qWait(40);
    }
}

} // namespace

class TestAccountForms : public QObject {
    Q_OBJECT

    DovecotFixture dovecot;
    StandIn database;
    // Its own address: the window test adds tester@example.test to the same Secret Service.
    const QString address = QStringLiteral("tester@forms.test");

private slots:
    void initTestCase()
    {
        QVERIFY(dovecot.start());
        dovecot.trust(QStringLiteral("ca.pem"));
        database.imapPort = dovecot.port;
        Defaults::standard().set(QStringLiteral("autoconfigEndpoint"),
                                 QStringLiteral("http://127.0.0.1:%1/v1.1/").arg(database.serverPort()));
        // The engine as the application wires it (passwords in the key chain).
        Root::wireEngine(Sync::shared(), Root::imapEngine());
        // Mail waiting in the inbox before the account is added.
        IMAPConnection other(QStringLiteral("127.0.0.1"), dovecot.port);
        Async::wait(other.open());
        Async::wait(other.login(dovecot.user, dovecot.password));
        Async::wait(other.run(QStringLiteral("APPEND INBOX () \"14-Nov-2026 17:21:47 -0500\""),
                              QByteArray("From: Ann <ann@example.test>\r\nTo: tester@example.test\r\n"
                                         "Subject: waiting in the inbox\r\nMessage-ID: <w@example.test>\r\n\r\nhello\r\n")));
    }
    void cleanupTestCase() { dovecot.stop(); }

    void lookUpWaitsForAPauseInTyping()
    {
        OtherAccount form;
        form.start(QString());
        type(form, QStringLiteral("someone@exam"));
        type(form, QStringLiteral("someone@example.test"));
        QVERIFY(database.asked.isEmpty()); // still typing
        QTRY_VERIFY(form.finding() || !form.found());
        QTRY_COMPARE(form.sourceText(), QStringLiteral("Found in Mozilla's mail server list"));
        QCOMPARE(database.asked, QStringList{QStringLiteral("example.test")});
        QCOMPARE(form.lookups(), 1);
        QCOMPARE(form.imapHost(), QStringLiteral("127.0.0.1"));
        QCOMPARE(form.imapPort(), QString::number(dovecot.port));
        QCOMPARE(form.smtpPort(), QStringLiteral("465"));
        QVERIFY(form.smtpTLS());
        QVERIFY(form.hasServers());
        QCOMPARE(form.summary(), QStringLiteral("IMAP 127.0.0.1:%1 (SSL/TLS) · SMTP 127.0.0.1:465 (SSL/TLS)").arg(dovecot.port));

        // The same domain in other letters is not looked up again; a change mid-request
        // drops that answer.
        form.setEmail(QStringLiteral("Someone@EXAMPLE.test "));
        QTest::qWait(OtherAccount::pause + 200);
        QCOMPARE(form.lookups(), 1);
        form.setEmail(QStringLiteral("someone@slow.test"));
        QTRY_VERIFY_WITH_TIMEOUT(form.finding(), 5000);
        form.setEmail(QStringLiteral("someone@"));
        QVERIFY(!form.finding());
        QTRY_COMPARE_WITH_TIMEOUT(database.asked.size(), 2, 5000);
        QTest::qWait(2500);
        QCOMPARE(form.imapPort(), QString::number(dovecot.port)); // the fields stay
        QCOMPARE(form.sourceText(), QStringLiteral("Found in Mozilla's mail server list"));
    }

    void wrongPasswordThenRightOneAddsAndSyncs()
    {
        Mailbox &box = Mailbox::shared();
        box.loadDemo();
        OtherAccount form;
        QSignalSpy closed(&form, &OtherAccount::closed);
        form.start(QString());
        form.setEmail(QStringLiteral("  Tester@Forms.test"));
        QTRY_VERIFY(form.hasServers());
        form.setPassword(QStringLiteral("wrong"));
        QVERIFY(form.canSignIn());
        form.signIn();
        QVERIFY(form.busy());
        QCOMPARE(form.action(), QStringLiteral("Checking…"));
        QTRY_VERIFY_WITH_TIMEOUT(!form.busy(), 20000);
        QVERIFY2(form.error().startsWith(QStringLiteral("The server refused the sign-in. iCloud, Yahoo, AOL and Fastmail "
                                                        "need an app password, not your normal one. (")),
                 qPrintable(form.error()));
        QCOMPARE(closed.count(), 0);
        QVERIFY(box.demo()); // the sample mail came back
        QVERIFY(!Async::wait(Keychain::get(QStringLiteral("imap:") + address, Keychain::gmailService)));

        form.setPassword(dovecot.password);
        form.signIn();
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 20000);
        QVERIFY(!box.demo());
        QCOMPARE(box.accounts().size(), 1);
        QCOMPARE(box.accounts()[0].email, address);
        const QList<Account> stored = Accounts::load();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].email, address);
        QCOMPARE(stored[0].imapPort, std::optional<int>(dovecot.port));
        QCOMPARE(Async::wait(Keychain::get(QStringLiteral("imap:") + address, Keychain::gmailService)),
                 std::optional<QString>(dovecot.password));
        const auto synced = [&] {
            for (const Mail &m : box.mails())
                if (m.account == address && m.subject == QLatin1String("waiting in the inbox"))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(synced(), 30000);
        AccountsPane pane;
        QTRY_VERIFY_WITH_TIMEOUT(pane.rows().value(0).toMap().value("status").toString().startsWith("Synced "), 30000);
    }

    // A key chain that won't keep the password stops the add with its own sentence.
    void keyChainFailureStopsTheAdd()
    {
        TestRequests locked;
        locked.behind = &Root::imapRequests(Sync::shared());
        locked.onStorePassword = [](QString, QString) -> QCoro::Task<> {
            throw Keychain::Error(QStringLiteral("the Secret Service is locked"));
            co_return;
        };
        IMAPSync imap(locked);
        Root::wireEngine(Sync::shared(), imap);
        Sync::shared().removeAccount(address);
        QVERIFY(Mailbox::shared().accounts().isEmpty());
        OtherAccount form;
        form.start(address, {{"imapHost", "127.0.0.1"}, {"imapPort", dovecot.port}, {"smtpHost", "127.0.0.1"},
                             {"smtpPort", 465}, {"smtpTLS", true}});
        form.setPassword(dovecot.password);
        form.signIn();
        QTRY_VERIFY_WITH_TIMEOUT(!form.busy(), 20000);
        Root::wireEngine(Sync::shared(), Root::imapEngine());
        QCOMPARE(form.error(), Keychain::Error(QStringLiteral("the Secret Service is locked")).description());
        QVERIFY(Mailbox::shared().accounts().isEmpty());
        QVERIFY(Accounts::load().isEmpty());
    }
};

QTEST_MAIN(TestAccountForms)
#include "tst_accountforms.moc"
