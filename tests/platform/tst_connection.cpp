/*
 * Pins down which Kind each network failure is given, for Qt reply errors, Qt socket errors, curl
 * exit codes and errno values. Each pair of methods is a table and its check: QTest runs the check
 * once per row of the matching _data method. The four sources use different numbers for like
 * failures, so each has its own table, with the same three kinds as answers.
 */
#include "platform/Connection.h"

#include <QTest>

#include <cerrno>

using Connection::Kind;
// Test tables keep their cells through Qt's meta-type system; this makes Kind known to it for the
// "kind" columns.
Q_DECLARE_METATYPE(Kind)

// Only "never reached" may queue a message for later; "dropped" may have sent it already,
// so mixing the two up either loses mail or sends it twice.
class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void reply_data()
    {
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        QTest::addColumn<Kind>("kind");
        // These four rows are failures to get a connection at all, so no part of a request can
        // have left.
        QTest::newRow("refused") << QNetworkReply::ConnectionRefusedError << Kind::unreached;
        QTest::newRow("no such host") << QNetworkReply::HostNotFoundError << Kind::unreached;
        QTest::newRow("network down") << QNetworkReply::TemporaryNetworkFailureError << Kind::unreached;
        QTest::newRow("session failed") << QNetworkReply::NetworkSessionFailedError << Kind::unreached;
        // A timeout does not tell whether the server already had the request, so it must not count
        // as unreached.
        QTest::newRow("timed out") << QNetworkReply::TimeoutError << Kind::dropped;
        QTest::newRow("closed by peer") << QNetworkReply::RemoteHostClosedError << Kind::dropped;
        // A failed handshake means that a host did answer, so it is not unreached, and waiting for
        // the network would not mend it.
        QTest::newRow("tls") << QNetworkReply::SslHandshakeFailedError << Kind::other;
        QTest::newRow("server said 500") << QNetworkReply::InternalServerError << Kind::other;
        QTest::newRow("auth") << QNetworkReply::AuthenticationRequiredError << Kind::other;
    }
    void reply()
    {
        // The name given to QFETCH must be that of a column in the _data method, with the same
        // type.
        QFETCH(QNetworkReply::NetworkError, error);
        QFETCH(Kind, kind);
        QCOMPARE(Connection::of(error), kind);
    }

    void socket_data()
    {
        QTest::addColumn<QAbstractSocket::SocketError>("error");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("refused") << QAbstractSocket::ConnectionRefusedError << Kind::unreached;
        QTest::newRow("no such host") << QAbstractSocket::HostNotFoundError << Kind::unreached;
        // Qt's general NetworkError belongs with the unreached ones for sockets.
        QTest::newRow("unreachable") << QAbstractSocket::NetworkError << Kind::unreached;
        QTest::newRow("timed out") << QAbstractSocket::SocketTimeoutError << Kind::dropped;
        QTest::newRow("closed by peer") << QAbstractSocket::RemoteHostClosedError << Kind::dropped;
        QTest::newRow("tls") << QAbstractSocket::SslHandshakeFailedError << Kind::other;
    }
    void socket()
    {
        QFETCH(QAbstractSocket::SocketError, error);
        QFETCH(Kind, kind);
        QCOMPARE(Connection::of(error), kind);
    }

    void curl_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("resolve host") << 6 << Kind::unreached;
        QTest::newRow("connect") << 7 << Kind::unreached;
        // 28 and 56 are curl's timeout and receive error. Both can strike after data was sent,
        // unlike 6 and 7, which come before there is a connection.
        QTest::newRow("timed out") << 28 << Kind::dropped;
        QTest::newRow("receive") << 56 << Kind::dropped;
        QTest::newRow("login denied") << 67 << Kind::other;
        QTest::newRow("tls") << 35 << Kind::other;
        // Success gives other as well, so that answer alone does not show that something failed.
        QTest::newRow("ok") << 0 << Kind::other;
    }
    void curl()
    {
        QFETCH(int, code);
        QFETCH(Kind, kind);
        QCOMPARE(Connection::ofCurlExit(code), kind);
    }

    // Each row gives one error twice, as this platform's number and as its name, and both lookups
    // must agree.
    void errnoValues_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("ENETDOWN") << ENETDOWN << "ENETDOWN" << Kind::unreached;
        QTest::newRow("ENETUNREACH") << ENETUNREACH << "ENETUNREACH" << Kind::unreached;
        QTest::newRow("EHOSTDOWN") << EHOSTDOWN << "EHOSTDOWN" << Kind::unreached;
        QTest::newRow("EHOSTUNREACH") << EHOSTUNREACH << "EHOSTUNREACH" << Kind::unreached;
        QTest::newRow("ECONNREFUSED") << ECONNREFUSED << "ECONNREFUSED" << Kind::unreached;
        // A reset can come in the middle of an exchange, so it must not be taken for unreached.
        QTest::newRow("ECONNRESET") << ECONNRESET << "ECONNRESET" << Kind::other;
        QTest::newRow("EACCES") << EACCES << "EACCES" << Kind::other;
        // The macOS number of ECONNREFUSED is another error here.
        QTest::newRow("61 is not refused") << 61 << "ENODATA" << Kind::other;
    }
    void errnoValues()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QFETCH(Kind, kind);
        QCOMPARE(Connection::ofErrno(code), kind);
        QCOMPARE(Connection::ofErrnoName(name), kind);
    }

    void resolverNames()
    {
        // Resolver errors have their own codes outside errno, so they are looked up by name alone.
        // No address was found, hence no connection was made.
        QCOMPARE(Connection::ofErrnoName("EAI_NONAME"), Kind::unreached);
        QCOMPARE(Connection::ofErrnoName("EAI_AGAIN"), Kind::unreached);
        QCOMPARE(Connection::ofErrnoName(""), Kind::other);
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
