// Sending through the real curl to a loopback SMTP sink with a CA made by the test.
#include "imap/IMAPError.h"
#include "imap/SMTP.h"
#include "imap/Trust.h"
#include "platform/Async.h"
#include "platform/Connection.h"
#include "support/Programs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Full path of a helper script kept beside these tests.
QString source(const QString &name)
{
    return qEnvironmentVariable("TIDEWICK_SOURCE_DIR") + QStringLiteral("/tests/imap/") + name;
}

// The quotes, backslash and space in these secrets have a meaning in curl's config syntax, so they
// arrive intact only if they are escaped on the way.
const QString user = QStringLiteral("me@example.test");
const QString password = QStringLiteral("p\"a\\ss word");
const QString token = QStringLiteral("tok\"en42");

// One run of the SMTP sink script. Set `out` before start(); the process ends with the object, so
// declare the folder holding `out` first and it will outlive the sink.
struct Sink {
    QProcess process;
    QString out;
    int port = 0;

    // Starts the sink and waits for the line with its port; false when that is no positive number.
    // `more` is appended to the usual arguments, for instance --stall.
    bool start(const QString &certs, const QString &tls, const QString &mechs, const QStringList &more = {})
    {
        // `out` names a folder inside a temporary one that does not exist yet.
        QDir().mkpath(out);
        process.start(source(QStringLiteral("smtp-sink")),
                      QStringList{"--tls", tls, "--cert", certs + "/server.crt", "--key", certs + "/server.key", "--out", out,
                                  "--user", user, "--password", password, "--token", token, "--mechs", mechs}
                          + more);
        port = Programs::line(process).toInt();
        return port > 0;
    }
    ~Sink()
    {
        process.kill();
        process.waitForFinished();
    }
    // Reads what the sink has stored so far, in order of file name. It can be called while the
    // sink is still running, which is how a callback sees the state in the middle of a send.
    QList<QJsonObject> received() const
    {
        QList<QJsonObject> all;
        for (const QString &name : QDir(out).entryList({"*.json"}, QDir::Files, QDir::Name)) {
            QFile f(out + QLatin1Char('/') + name);
            f.open(QIODevice::ReadOnly);
            all << QJsonDocument::fromJson(f.readAll()).object();
        }
        return all;
    }
};

// `implicitTLS` false stands for STARTTLS, and has to agree with the --tls value the sink was
// started with.
MailServers serversAt(int port, bool implicitTLS)
{
    MailServers s;
    s.imapHost = s.smtpHost = QStringLiteral("127.0.0.1");
    s.smtpPort = port;
    s.smtpTLS = implicitTLS;
    s.source = QStringLiteral("manual");
    return s;
}

// The line starting with a dot has to be doubled on the wire and restored by the receiver, as SMTP
// requires; comparing the stored data with these bytes shows both happened.
const QByteArray message = "From: me@example.test\r\nTo: you@example.test\r\nSubject: hi\r\n\r\n.dot line\r\nbody\r\n";

} // namespace

// Sends messages with SMTP::send through curl to a Sink and checks both sides: what the sink
// stored, and which exception type and kind the caller gets. The certificates are made once; the
// trusted copy of the CA is put back before each test, because one test removes it. A separate
// table checks SMTP::exchange on written transcripts, without any process.
class TestSMTP : public QObject {
    Q_OBJECT

    QTemporaryDir certs;

    void trustTestCA()
    {
        QDir().mkpath(QFileInfo(Trust::extraFile()).absolutePath());
        // QFile::copy does not overwrite, so an older CA left here would stay in force.
        QFile::remove(Trust::extraFile());
        QFile::copy(certs.filePath(QStringLiteral("ca.pem")), Trust::extraFile());
    }

private slots:
    void initTestCase()
    {
        TIDEWICK_NEEDS("python3", "python3");
        TIDEWICK_NEEDS("/usr/bin/curl", "curl");
        // Writes the CA and the server's certificate and key into `certs`, which every Sink and
        // trustTestCA() read from.
        QCOMPARE(QProcess::execute(source(QStringLiteral("test-ca")), {certs.path()}), 0);
    }
    void init() { trustTestCA(); }

    // Every way in: both kinds of TLS and each sign-in mechanism, with a password
    // holding " and \, and Bcc recipients on the envelope.
    void sends_data()
    {
        QTest::addColumn<QString>("tls");
        QTest::addColumn<QString>("mechs");
        QTest::addColumn<bool>("bearer");
        QTest::newRow("STARTTLS, PLAIN") << "starttls" << "PLAIN" << false;
        QTest::newRow("STARTTLS, LOGIN") << "starttls" << "LOGIN" << false;
        QTest::newRow("implicit TLS, PLAIN") << "implicit" << "PLAIN" << false;
        QTest::newRow("implicit TLS, LOGIN") << "implicit" << "LOGIN" << false;
        QTest::newRow("STARTTLS, XOAUTH2 bearer") << "starttls" << "XOAUTH2" << true;
        QTest::newRow("implicit TLS, XOAUTH2 bearer") << "implicit" << "XOAUTH2" << true;
    }
    // The sink offers a single mechanism per row, so the mechanism it reports shows which one curl
    // used.
    void sends()
    {
        QFETCH(QString, tls);
        QFETCH(QString, mechs);
        QFETCH(bool, bearer);
        QTemporaryDir out;
        Sink sink;
        sink.out = out.filePath(QStringLiteral("mail"));
        QVERIFY(sink.start(certs.path(), tls, mechs));
        // The message's headers name only the first address. The other two exist on the envelope
        // alone, and the sink has to see all three in this order.
        const QStringList to{"you@example.test", "cc@example.test", "hidden@example.test"};
        Async::wait(SMTP::send(serversAt(sink.port, tls == QLatin1String("implicit")), user,
                               bearer ? SMTP::Secret::bearer(token) : SMTP::Secret::password(password), user, to, message));
        const auto received = sink.received();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].value("auth").toString(), mechs);
        QCOMPARE(received[0].value("from").toString(), user);
        QCOMPARE(received[0].value("rcpts").toVariant().toStringList(), to);
        // Byte for byte, including line ends and the line that starts with a dot.
        QCOMPARE(received[0].value("data").toString().toUtf8(), message);
        // The greeting names this computer, not the file the message went through.
        QCOMPARE(received[0].value("ehlo").toString(), SMTP::greetingName());
        QVERIFY(!SMTP::greetingName().contains(QLatin1String("tidewick")));
    }

    // A message far larger than what a pipe holds at once arrives whole, and the caller is
    // told once, after the server's answer to DATA and before the server has the message.
    void largeMessageGoesWhole()
    {
        QTemporaryDir out;
        Sink sink;
        sink.out = out.filePath(QStringLiteral("mail"));
        QVERIFY(sink.start(certs.path(), QStringLiteral("implicit"), QStringLiteral("PLAIN")));
        QByteArray large = "From: me@example.test\r\nTo: you@example.test\r\nSubject: large\r\n\r\n";
        for (int i = 0; large.size() < 1024 * 1024; ++i)
            large += (i % 7 == 0 ? "." : "") + QByteArray::number(i) + QByteArray(70, 'x') + "\r\n";
        SMTP::Options options;
        QList<qsizetype> told; // what the server had each time the caller was told
        // Stores a count instead of a flag: the list {0} shows one call, made while the sink had
        // no message yet.
        options.beforeData = [&] { told << sink.received().size(); };
        Async::wait(SMTP::send(serversAt(sink.port, true), user, SMTP::Secret::password(password), user,
                               {QStringLiteral("you@example.test")}, large, options));
        QCOMPARE(told, QList<qsizetype>{0});
        const auto received = sink.received();
        QCOMPARE(received.size(), 1);
        // A plain truth check: a mismatch says only that the two differ, without printing the
        // message.
        QVERIFY(received[0].value("data").toString().toUtf8() == large);
    }

    void wrongPasswordIsRefused()
    {
        QTemporaryDir out;
        Sink sink;
        sink.out = out.filePath(QStringLiteral("mail"));
        QVERIFY(sink.start(certs.path(), QStringLiteral("starttls"), QStringLiteral("PLAIN")));
        try {
            Async::wait(SMTP::send(serversAt(sink.port, false), user, SMTP::Secret::password(QStringLiteral("nope")),
                                   user, {QStringLiteral("you@example.test")}, message));
            QFAIL("sent");
        } catch (const IMAPError &e) {
            // The server answered and said no, which is a different kind from a timeout or an
            // unreachable host.
            QCOMPARE(e.kind(), IMAPError::Kind::Refused);
        }
        QVERIFY(sink.received().isEmpty());
    }

    // Refused before curl runs: a curl that can't even start would fail differently.
    void unsafeValuesNeverReachCurl_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("recipient");
        // In a curl config file the quote would end the value and the line break would begin an
        // option of its own.
        QTest::newRow("line break in a recipient") << "127.0.0.1" << "you@example.test\"\nupload-file = \"/etc/passwd";
        // The bracket would close the address in RCPT TO:<...> and let the rest pass as a
        // parameter of the command.
        QTest::newRow("angle brackets in a recipient") << "127.0.0.1" << "you@example.test> SIZE=1 <x@y";
        // In a URL the slash ends the host, so curl would connect to evil.example and take the
        // rest for a path.
        QTest::newRow("host bending the URL") << "evil.example/x@127.0.0.1" << "you@example.test";
        // Looks like an IPv6 address with a scope, but in a URL whatever stands before the @ is
        // user information and the host comes after it.
        QTest::newRow("scope id hiding another host") << "fe80::1%@evil.example" << "you@example.test";
    }
    void unsafeValuesNeverReachCurl()
    {
        QFETCH(QString, host);
        QFETCH(QString, recipient);
        // No sink is started here: the values have to be refused before any connection, so the
        // port plays no part.
        MailServers s = serversAt(25, false);
        s.smtpHost = host;
        SMTP::Options options;
        options.curl = QStringLiteral("/nonexistent/curl");
        try {
            Async::wait(SMTP::send(s, user, SMTP::Secret::password(password), user, {recipient}, message, options));
            QFAIL("sent");
        } catch (const IMAPError &e) {
            QCOMPARE(e.kind(), IMAPError::Kind::Unsafe);
        }
    }

    // The secret is in neither curl's arguments nor any file, and a ~/.curlrc that
    // turns off certificate checks is not read.
    void noSecretOutsideAndNoCurlrc()
    {
        QTemporaryDir out;
        Sink sink;
        sink.out = out.filePath(QStringLiteral("mail"));
        QVERIFY(sink.start(certs.path(), QStringLiteral("starttls"), QStringLiteral("PLAIN")));
        QTemporaryDir spy;
        // Child processes inherit these variables; they tell the spy where to write its findings
        // and which text to look for.
        qputenv("SPY_OUT", spy.path().toUtf8());
        qputenv("SPY_SECRET", password.toUtf8());
        SMTP::Options options;
        options.curl = source(QStringLiteral("curl-spy"));
        Async::wait(SMTP::send(serversAt(sink.port, false), user, SMTP::Secret::password(password), user,
                               {QStringLiteral("you@example.test")}, message, options));
        QFile argv(spy.filePath(QStringLiteral("argv")));
        QVERIFY(argv.open(QIODevice::ReadOnly));
        // curl heeds -q only as its first argument, and then skips ~/.curlrc. "--config -" reads
        // the options from standard input, which keeps them off the command line.
        QCOMPARE(argv.readAll(), QByteArray("-q\n--config\n-\n"));
        QFile files(spy.filePath(QStringLiteral("files")));
        QVERIFY(files.open(QIODevice::ReadOnly));
        // Empty means the spy found no file holding the secret.
        QCOMPARE(files.readAll(), QByteArray());

        // Without our CA the server can't be trusted; a curlrc saying "insecure" must not help.
        QFile rc(QDir::home().filePath(QStringLiteral(".curlrc")));
        QVERIFY(rc.open(QIODevice::WriteOnly));
        rc.write("insecure\n");
        // Closing flushes the line to disk before curl could read it.
        rc.close();
        // The same sink accepted a message a moment ago, so the missing CA is what makes the next
        // send fail. init() puts the file back for the following test.
        QFile::remove(Trust::extraFile());
        QVERIFY_THROWS_EXCEPTION(Failure, Async::wait(SMTP::send(serversAt(sink.port, false), user,
                                                                 SMTP::Secret::password(password), user,
                                                                 {QStringLiteral("you@example.test")}, message)));
        rc.remove();
        // Still the one message from the first send; nothing was handed over without a trusted
        // certificate.
        QCOMPARE(sink.received().size(), 1);
    }

    // How far the exchange got decides what a failure means: nothing was taken before
    // the data (the message may wait in the Outbox), or it may have been sent.
    void stalledServer_data()
    {
        QTest::addColumn<QString>("stall");
        QTest::addColumn<bool>("mayHaveSent");
        QTest::addColumn<int>("delivered");
        QTest::newRow("never greets") << "greeting" << false << 0;
        QTest::newRow("swallows the data") << "data" << true << 1;
    }
    // The caller is told before the data exactly where a failure means it may have gone.
    void stalledServer()
    {
        QFETCH(QString, stall);
        QFETCH(bool, mayHaveSent);
        QFETCH(int, delivered);
        int told = 0;
        QTemporaryDir out;
        Sink sink;
        sink.out = out.filePath(QStringLiteral("mail"));
        // The stall argument names the point where the sink goes silent while the connection stays
        // open.
        QVERIFY(sink.start(certs.path(), QStringLiteral("implicit"), QStringLiteral("PLAIN"), {"--stall", stall}));
        SMTP::Options options;
        // Short limits, so that a row ends in seconds instead of using up the default time.
        options.connect = std::chrono::seconds(3);
        options.least = std::chrono::seconds(3);
        options.beforeData = [&] { ++told; };
        QElapsedTimer took;
        took.start();
        try {
            Async::wait(SMTP::send(serversAt(sink.port, true), user, SMTP::Secret::password(password), user,
                                   {QStringLiteral("you@example.test")}, message, options));
            QFAIL("sent");
        } catch (const IMAPError &e) {
            // An IMAPError is right only for the row where the data had been accepted; in the
            // other row this line fails and prints the description.
            QVERIFY2(mayHaveSent, qPrintable(e.description()));
            QCOMPARE(e.kind(), IMAPError::Kind::Timeout);
        } catch (const Connection::Failure &e) {
            QVERIFY2(!mayHaveSent, qPrintable(e.description()));
            // Nothing was handed over, so the failure counts as a server not reached, and sending
            // again cannot make a duplicate.
            QCOMPARE(e.kind(), Connection::Kind::unreached);
            // The AUTH command carries the secret, so no line of the conversation holding it may
            // end up in the text shown.
            QVERIFY(!e.description().contains(QStringLiteral("AUTH")));
        }
        // Ended by the limit given, not by curl's own two-minute wait for an answer.
        QVERIFY2(took.elapsed() < 60000, qPrintable(QString::number(took.elapsed())));
        // In the "data" row the sink has stored the message although the sender sees a timeout,
        // which is why that failure may not be read as "not sent".
        QCOMPARE(sink.received().size(), delivered);
        QCOMPARE(told, mayHaveSent ? 1 : 0);
    }

    // curl's account of the conversation: the stage, and its error line alone (the
    // commands sent hold the secret).
    void exchangeStage_data()
    {
        QTest::addColumn<QByteArray>("verbose");
        QTest::addColumn<bool>("dataAccepted");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("error");
        // Written the way curl's verbose output looks: * for its own notes, > for lines sent, <
        // for lines received. The rows that get past the greeting start with this sign-in.
        const QByteArray signIn = "* Connected\n< 220 sink ESMTP\n> EHLO h\n< 250 8BITMIME\n> AUTH PLAIN c2VjcmV0\n< 235 ok\n";
        QTest::newRow("no greeting") << QByteArray("* Connected\ncurl: (28) Connection timed out after 3000 milliseconds\n")
                                     << false << false << "curl: (28) Connection timed out after 3000 milliseconds";
        // The 550 comes before any DATA, so the message was refused without having been handed
        // over.
        QTest::newRow("recipient refused")
            << (signIn + "> MAIL FROM:<a@b>\n< 250 ok\n> RCPT TO:<c@d>\n< 550 no such user\ncurl: (55) RCPT failed: 550\n")
            << false << true << "curl: (55) RCPT failed: 550";
        // The 354 is what sets dataAccepted. No final reply follows, so it is not refused either:
        // the outcome stays open.
        QTest::newRow("no answer after the data")
            << (signIn + "> DATA\n< 354 go ahead\n* We are completely uploaded and fine\ncurl: (28) Operation timed out\n")
            << true << false << "curl: (28) Operation timed out";
        // Both flags are set: 354 let the data through, and the 554 after it is a clear refusal,
        // so here the outcome is known.
        QTest::newRow("refused after the data")
            << (signIn + "> DATA\n< 354 go ahead\n< 554 spam\ncurl: (55) Failed\n") << true << true << "curl: (55) Failed";
    }
    void exchangeStage()
    {
        QFETCH(QByteArray, verbose);
        const SMTP::Exchange seen = SMTP::exchange(verbose);
        // QTEST compares the value with the column of that name in the current row.
        QTEST(seen.dataAccepted, "dataAccepted");
        QTEST(seen.refused, "refused");
        QTEST(seen.error, "error");
    }

    void closedPortIsOffline()
    {
        QTcpServer probe;
        // Port 0 lets the system pick a free one. Once the probe is closed, nothing listens there
        // and a connection is refused at once.
        probe.listen(QHostAddress::LocalHost, 0);
        const int port = probe.serverPort();
        probe.close();
        try {
            Async::wait(SMTP::send(serversAt(port, false), user, SMTP::Secret::password(password), user,
                                   {QStringLiteral("you@example.test")}, message));
            QFAIL("sent");
        } catch (const SocketFailure &e) {
            // A refused connection arrives as a SocketFailure that counts as offline, not as an
            // IMAPError.
            QVERIFY(e.offline());
        }
    }
};

QTEST_GUILESS_MAIN(TestSMTP)
#include "tst_smtp.moc"
