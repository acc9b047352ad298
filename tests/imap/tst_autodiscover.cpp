// Server look-up: the presets, and the autoconfiguration database through a loopback
// stand-in that answers, refuses, stalls or names a hostile host.
#include "imap/Autodiscover.h"
#include "platform/Async.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace std::chrono_literals;

// Lets a QVariant hold MailServers, which the test table's `expected` column needs.
Q_DECLARE_METATYPE(MailServers)

namespace {

// The SMTP port is 0 on purpose: lookUp() expects 465 to come out, so the look-up has to fill it
// in from the socket type. Both hosts go in through one arg() call, which leaves a %EMAILDOMAIN%
// inside them for the look-up to replace.
QByteArray document(const QString &imapHost, const QString &smtpHost)
{
    return QStringLiteral("<?xml version=\"1.0\"?><clientConfig version=\"1.1\"><emailProvider id=\"x\">"
                          "<incomingServer type=\"imap\"><hostname>%1</hostname><port>993</port>"
                          "<socketType>SSL</socketType></incomingServer>"
                          "<outgoingServer type=\"smtp\"><hostname>%2</hostname><port>0</port>"
                          "<socketType>SSL</socketType></outgoingServer></emailProvider></clientConfig>")
        .arg(imapHost, smtpHost)
        .toUtf8();
}

// Answers GET /v1.1/<domain> by the domain's first label.
class StandIn : public QTcpServer {
public:
    // The paths requested, in order of arrival, including those left without an answer.
    QStringList asked;
    StandIn()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                // The socket is also the context object, so the handler goes when the socket does.
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray request = s->readAll();
                    // The second word of "GET /v1.1/found.example HTTP/1.1" is the path; value()
                    // gives an empty one when the request has no second word.
                    const QByteArray path = request.split(' ').value(1);
                    // Noted before the stall check, so that a test can see a request that was
                    // never answered.
                    asked << QString::fromUtf8(path);
                    const QByteArray domain = path.mid(path.lastIndexOf('/') + 1);
                    if (domain.startsWith("stall."))
                        return; // never answers
                    QByteArray status = "200 OK", body;
                    if (domain.startsWith("found."))
                        body = document(QStringLiteral("mail.%EMAILDOMAIN%"), QStringLiteral("smtp.") + domain);
                    else if (domain.startsWith("hostile."))
                        body = document(QStringLiteral("evil.example/x@%EMAILDOMAIN%"), QStringLiteral("smtp.x"));
                    else
                        status = "404 Not Found";
                    s->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size())
                             + "\r\nConnection: close\r\n\r\n" + body);
                    // Closes only after the pending bytes are written, so the reply isn't cut off.
                    s->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }
    Autodiscover::Lookup lookup(std::chrono::milliseconds limit = 8000ms) const
    {
        // The trailing slash matters because the domain is appended to this address, giving for
        // example /v1.1/stall.example.
        return {QUrl(QStringLiteral("http://127.0.0.1:%1/v1.1/").arg(serverPort())), limit};
    }
};

} // namespace

class TestAutodiscover : public QObject {
    Q_OBJECT
private slots:
    void presetsAreWellFormed_data()
    {
        QTest::addColumn<QString>("domain");
        for (const char *d : {"yahoo.com", "ymail.com", "aol.com", "fastmail.com", "icloud.com", "me.com", "mac.com",
                              "zoho.com", "gmx.de", "gmx.net"})
            QTest::newRow(d) << QString::fromLatin1(d);
    }
    void presetsAreWellFormed()
    {
        QFETCH(QString, domain);
        // Upper case on purpose: a preset must be found however the user types the domain.
        const auto s = Autodiscover::preset(domain.toUpper());
        // Leaves the test when there is no preset, before the lines below dereference it.
        QVERIFY(s);
        QVERIFY(Autodiscover::isHost(s->imapHost) && Autodiscover::isHost(s->smtpHost));
        QCOMPARE(s->imapPort, 993);
        // TLS from the first byte goes with port 465 and no other, so a preset on 587 must have
        // the flag off.
        QCOMPARE(s->smtpTLS, s->smtpPort == 465);
        // The help text and its link come together or not at all.
        QCOMPARE(s->help.has_value(), s->helpLink.has_value());
        if (s->helpLink)
            QVERIFY(s->helpLink->startsWith(QLatin1String("https://")));
        QCOMPARE(s->source, QStringLiteral("preset"));
    }

    void hostCheck_data()
    {
        // Accepted are plain names and bare IPv4 or IPv6 addresses. Refused is whatever could
        // shift the meaning of a host once it stands in a URL or beside a port: a user part, a
        // path, a port, brackets, spaces or a scope id.
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("name") << "imap.mail.example.com" << true;
        QTest::newRow("name with a final dot") << "mail.example." << true;
        QTest::newRow("IPv4") << "192.0.2.7" << true;
        QTest::newRow("IPv6") << "2001:db8::1" << true;
        QTest::newRow("IPv6 loopback") << "::1" << true;
        // A scope id is free text after the "%", so an address check alone could let
        // "@evil.example" through.
        QTest::newRow("scope id then @") << "fe80::1%@evil.example" << false;
        QTest::newRow("scope id") << "fe80::1%eth0" << false;
        QTest::newRow("@ in a name") << "user@evil.example" << false;
        QTest::newRow("brackets") << "[2001:db8::1]" << false;
        QTest::newRow("space") << "mail .example.com" << false;
        QTest::newRow("trailing space") << "mail.example.com " << false;
        QTest::newRow("slash") << "evil.example/x" << false;
        QTest::newRow("port") << "mail.example.com:25" << false;
        QTest::newRow("empty") << "" << false;
    }
    void hostCheck()
    {
        QFETCH(QString, host);
        QFETCH(bool, accepted);
        QCOMPARE(Autodiscover::isHost(host), accepted);
    }

    void lookUp_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<MailServers>("expected");
        MailServers found;
        found.imapHost = "mail.found.example";
        found.smtpHost = "smtp.found.example";
        found.smtpPort = 465;
        found.smtpTLS = true;
        found.source = "ispdb";
        QTest::newRow("database answers") << "Me@Found.Example" << found;
        QTest::newRow("404 falls to the guess") << "me@missing.example" << Autodiscover::guess("missing.example");
        // One bad host discards the whole answer: the result is the plain guess, with nothing kept
        // from the document.
        QTest::newRow("hostile host is refused") << "me@hostile.example" << Autodiscover::guess("hostile.example");
        QTest::newRow("preset needs no database") << "me@icloud.com" << *Autodiscover::preset("icloud.com");
        // A quoted local part may contain an "@". Cutting at the first one would give
        // b"@found.example as the domain.
        QTest::newRow("last @ decides the domain") << "\"a@b\"@found.example" << found;
    }
    void lookUp()
    {
        QFETCH(QString, address);
        QFETCH(MailServers, expected);
        StandIn standIn;
        QCOMPARE(Async::wait(Autodiscover::servers(address, standIn.lookup())), expected);
    }

    void stallFallsToTheGuessWithinTheLimit()
    {
        StandIn standIn;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(Async::wait(Autodiscover::servers(QStringLiteral("me@stall.example"), standIn.lookup(1500ms))),
                 Autodiscover::guess(QStringLiteral("stall.example")));
        // Shows that the look-up really waited; the 100 ms of slack allow for a timer that fires a
        // little early.
        QVERIFY(clock.elapsed() >= 1400);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // Exactly one request: a stalled database isn't asked again.
        QCOMPARE(standIn.asked, QStringList{"/v1.1/stall.example"});
    }

    void aDomainThatIsNoHostAsksNobody()
    {
        StandIn standIn;
        // Appended to the database's address, this domain would climb out of /v1.1/. The look-up
        // must still return a guess, but without any request.
        QCOMPARE(Async::wait(Autodiscover::servers(QStringLiteral("me@../../etc"), standIn.lookup())),
                 Autodiscover::guess(QStringLiteral("../../etc")));
        QVERIFY(standIn.asked.isEmpty());
    }
};

// Sockets and timers need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestAutodiscover)
#include "tst_autodiscover.moc"
