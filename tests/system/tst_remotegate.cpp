// The gate of remote content: which addresses and hosts a mail may reach, and the loopback
// proxy that resolves a name once and connects only to the address it checked.
#include "system/RemoteGate.h"
#include "system/WebPages.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// Sends one request to the proxy (served by this thread's event loop) and reads what comes
// back until it closes.
QByteArray through(quint16 proxy, const QByteArray &request)
{
    QTcpSocket socket;
    QByteArray answer;
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { answer += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, proxy);
    // Whatever came before the wait ran out is the answer the caller checks.
    (void)QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 30000);
    return answer + socket.readAll();
}

} // namespace

class TestRemoteGate : public QObject {
    Q_OBJECT

private slots:
    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("isPublic");
        QTest::newRow("public v4") << "93.184.216.34" << true;
        QTest::newRow("public v6") << "2606:2800:220:1::1" << true;
        QTest::newRow("loopback") << "127.0.0.1" << false;
        QTest::newRow("loopback elsewhere") << "127.45.0.9" << false;
        QTest::newRow("this network") << "0.0.0.0" << false;
        QTest::newRow("private 10") << "10.1.2.3" << false;
        QTest::newRow("private 172") << "172.20.0.1" << false;
        QTest::newRow("just past private 172") << "172.32.0.1" << true;
        QTest::newRow("private 192") << "192.168.1.1" << false;
        QTest::newRow("carrier-grade NAT") << "100.64.0.1" << false;
        QTest::newRow("link-local") << "169.254.169.254" << false;
        QTest::newRow("multicast") << "239.255.255.250" << false;
        QTest::newRow("broadcast") << "255.255.255.255" << false;
        QTest::newRow("v6 loopback") << "::1" << false;
        QTest::newRow("v6 unspecified") << "::" << false;
        QTest::newRow("v6 unique local") << "fd12:3456::1" << false;
        QTest::newRow("v6 link-local") << "fe80::1" << false;
        QTest::newRow("v6 multicast") << "ff02::1" << false;
        QTest::newRow("v4 mapped loopback") << "::ffff:127.0.0.1" << false;
        QTest::newRow("v4 mapped private") << "::ffff:192.168.0.1" << false;
        QTest::newRow("v4 mapped public") << "::ffff:93.184.216.34" << true;
        QTest::newRow("NAT64 of anything") << "64:ff9b::7f00:1" << false;
        QTest::newRow("6to4 of anything") << "2002:7f00:1::1" << false;
    }
    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, isPublic);
        QCOMPARE(RemoteGate::isPublic(QHostAddress(address)), isPublic);
    }

    // A public address of this machine's own interfaces is this machine: refused in every
    // form it can be written in.
    void ownAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("own");
        QTest::newRow("own public v4") << "93.184.216.34" << true;
        QTest::newRow("own public v4, mapped") << "::ffff:93.184.216.34" << true;
        QTest::newRow("own global v6") << "2606:2800:220:1::1" << true;
        QTest::newRow("own global v6, other spelling") << "2606:2800:0220:0001:0:0:0:1" << true;
        QTest::newRow("another public v4") << "93.184.216.35" << false;
        QTest::newRow("another global v6") << "2606:2800:220:1::2" << false;
    }
    void ownAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, own);
        const QList<QHostAddress> mine{QHostAddress("127.0.0.1"), QHostAddress("93.184.216.34"),
                                       QHostAddress("2606:2800:220:1::1"), QHostAddress("fe80::1%1")};
        QCOMPARE(RemoteGate::isOwn(QHostAddress(address), mine), own);
        QVERIFY(RemoteGate::isPublic(QHostAddress(address))); // what the ranges alone let through
    }
    // Whatever addresses this machine has, the gate reaches none of them.
    void refusesThisMachine()
    {
        const QList<QHostAddress> mine = QNetworkInterface::allAddresses();
        QVERIFY(!mine.isEmpty());
        for (const QHostAddress &address : mine)
            QVERIFY2(!RemoteGate::mayReach(address) && !RemoteGate::allowed(address), qPrintable(address.toString()));
        QVERIFY(RemoteGate::mayReach(QHostAddress("93.184.216.34")) || mine.contains(QHostAddress("93.184.216.34")));
    }

    void hosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("a name") << "images.example.com" << true; // decided once resolved
        QTest::newRow("localhost") << "localhost" << false;
        QTest::newRow("localhost in capitals, rooted") << "LOCALHOST." << false;
        QTest::newRow("a name below localhost") << "a.localhost" << false;
        QTest::newRow("loopback address") << "127.0.0.1" << false;
        QTest::newRow("v6 loopback in brackets") << "[::1]" << false;
        QTest::newRow("private address") << "192.168.0.10" << false;
        QTest::newRow("public address") << "93.184.216.34" << true;
        QTest::newRow("nothing") << "" << false;
    }
    void hosts()
    {
        QFETCH(QString, host);
        QFETCH(bool, allowed);
        QCOMPARE(RemoteGate::hostAllowed(host), allowed);
    }

    // What a page of ours may load: its own kind, data: and about: always; the network only
    // from a page allowed remote content, only over the web, and only where the gate passes.
    void pageRequests_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("allowed");
        const QString blocked = WebPages::address(1, true).toString();
        const QString open = WebPages::address(2, false).toString();
        QTest::newRow("its own document") << blocked << blocked << true;
        QTest::newRow("a data image, blocked") << blocked << "data:image/png;base64,AAAA" << true;
        QTest::newRow("about:blank") << blocked << "about:blank" << true;
        QTest::newRow("remote image, blocked") << blocked << "https://images.example.com/a.png" << false;
        QTest::newRow("remote image, allowed") << open << "https://images.example.com/a.png" << true;
        QTest::newRow("plain http, allowed") << open << "http://93.184.216.34/a.png" << true;
        QTest::newRow("scheme in capitals, blocked") << blocked << "HTTPS://images.example.com/a.png" << false;
        QTest::newRow("a file here, allowed") << open << "file:///etc/passwd" << false;
        QTest::newRow("ftp, allowed") << open << "ftp://images.example.com/a.png" << false;
        QTest::newRow("this machine, allowed") << open << "http://localhost:8080/" << false;
        QTest::newRow("the user's network, allowed") << open << "http://192.168.0.10/" << false;
        QTest::newRow("from a page not ours") << "https://example.com/" << "https://images.example.com/a.png" << false;
    }
    void pageRequests()
    {
        QFETCH(QString, page);
        QFETCH(QString, request);
        QFETCH(bool, allowed);
        QCOMPARE(WebPages::allowed(QUrl(page), QUrl(request)), allowed);
    }

    // A plain request goes to the checked address with a relative first line, one request
    // a connection; a name that resolves here and any address here are refused, tunnel or not.
    void proxyChecksWhatItConnectsTo()
    {
        QTcpServer origin;
        QVERIFY(origin.listen(QHostAddress::LocalHost));
        QByteArray received;
        int connections = 0;
        connect(&origin, &QTcpServer::newConnection, &origin, [&] {
            while (QTcpSocket *socket = origin.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                    received += socket->readAll();
                    if (received.contains("\r\n\r\n")) {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                        socket->disconnectFromHost();
                    }
                });
            }
        });
        RemoteGate::Proxy proxy;
        QVERIFY(proxy.isListening());
        const QByteArray port = QByteArray::number(origin.serverPort());
        const QByteArray name = QHostInfo::localHostName().toLatin1();
        // This machine's name resolves to it where the hosts file or a resolver says so; in
        // a bare root whose hosts file names only localhost it resolves to nothing, and the
        // gate answers that it found no address. Either way nothing reaches the listener.
        const QByteArray nameRefusal =
            QHostInfo::fromName(QString::fromLatin1(name)).addresses().isEmpty() ? "HTTP/1.1 502" : "HTTP/1.1 403";

        // This machine stands in for a public host.
        RemoteGate::allowed = [](const QHostAddress &address) { return address.isLoopback(); };
        const auto restore = qScopeGuard([] { RemoteGate::allowed = RemoteGate::mayReach; });
        const QByteArray answer = through(proxy.serverPort(), "GET http://127.0.0.1:" + port + "/a/b?c=d HTTP/1.1\r\nHost: 127.0.0.1:"
                                                                  + port + "\r\nProxy-Connection: keep-alive\r\nAccept: */*\r\n\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.1 200 OK") && answer.endsWith("ok"), (answer + "|" + received).constData());
        QVERIFY2(received.startsWith("GET /a/b?c=d HTTP/1.1\r\n"), received.constData());
        QVERIFY(received.contains("\r\nConnection: close\r\n") && received.contains("\r\nAccept: */*\r\n"));
        QVERIFY(!received.contains("Proxy-Connection"));
        QCOMPARE(connections, 1);

        // Now this machine is what it is.
        RemoteGate::allowed = RemoteGate::mayReach;
        const QList<std::pair<QByteArray, QByteArray>> requests{
            {"GET http://" + name + ":" + port + "/x HTTP/1.1\r\nHost: x\r\n\r\n", nameRefusal},
            {"CONNECT " + name + ":" + port + " HTTP/1.1\r\n\r\n", nameRefusal},
            {"CONNECT 127.0.0.1:" + port + " HTTP/1.1\r\n\r\n", "HTTP/1.1 403"},
            {"CONNECT [::1]:" + port + " HTTP/1.1\r\n\r\n", "HTTP/1.1 403"},
            {"GET http://localhost:" + port + "/x HTTP/1.1\r\n\r\n", "HTTP/1.1 403"},
            {"GET /relative HTTP/1.1\r\n\r\n", "HTTP/1.1 400"}};
        for (const auto &[request, refusal] : requests) {
            const QByteArray refused = through(proxy.serverPort(), request);
            QVERIFY2(refused.startsWith(refusal), (request + " -> " + refused).constData());
        }
        QCOMPARE(connections, 1);
    }
};

int main(int argc, char **argv)
{
    RemoteGate::prepare(); // before the application, as the program does
    QCoreApplication app(argc, argv);
    TestRemoteGate test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_remotegate.moc"
