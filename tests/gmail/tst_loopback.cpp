/*
 * Checks Loopback in two ways: as a plain function from request bytes to a redirect, and as a live
 * listener reached over TCP on localhost. In the live tests the order is listen, then wait for a
 * state, then visits, and at the end Async::wait on the pending result. The listener is served
 * from the test thread, so visit hands the blocking socket work to a second thread and keeps the
 * Qt event loop turning meanwhile.
 */
#include "gmail/Loopback.h"

#include <QTcpSocket>
#include <QTest>

#include <future>

using namespace std::chrono_literals;

namespace {

// Sends `request` as a browser would and returns the whole answer. The browser runs on
// a thread of its own while this one keeps serving the listener.
QByteArray browse(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // The listener test compares against this exact text to prove that the port is closed.
    if (!socket.waitForConnected(5000))
        return "no connection";
    socket.write(request);
    QByteArray answer;
    // Ends when the peer closes the connection or stays silent for five seconds.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    // Bytes that arrived together with the close are still buffered, so they are picked up here.
    return answer + socket.readAll();
}

QByteArray visit(quint16 port, const QByteArray &request)
{
    // std::async copies the request, and its future blocks on destruction, so the thread has ended
    // by the time this returns, even after a timeout.
    auto answer = std::async(std::launch::async, browse, port, request);
    if (!QTest::qWaitFor([&] { return answer.wait_for(0s) == std::future_status::ready; }, 10000))
        return "the browser hung";
    return answer.get();
}

} // namespace

class TestLoopback : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        // A null text stands for "none".
        QTest::newRow("Google's code") << QByteArray("GET /?state=x&code=9/kmq&scope=y HTTP/1.1\r\nHost: x") << "9/kmq" << QString();
        QTest::newRow("encoded code") << QByteArray("GET /?state=x&code=9%2Fkmq HTTP/1.1\r\n") << "9/kmq" << QString();
        QTest::newRow("Google's error") << QByteArray("GET /?state=x&error=access_denied HTTP/1.1\r\n") << QString() << "access_denied";
        QTest::newRow("favicon") << QByteArray("GET /favicon.ico HTTP/1.1\r\n") << QString() << QString();
        QTest::newRow("wrong state") << QByteArray("GET /?state=y&code=9/kmq HTTP/1.1\r\n") << QString() << QString();
        QTest::newRow("no state") << QByteArray("GET /?error=access_denied HTTP/1.1\r\n") << QString() << QString();
        // The first state decides: a matching one later in the query does not rescue the request.
        QTest::newRow("state twice, first wrong") << QByteArray("GET /?state=y&state=x&code=1 HTTP/1.1\r\n") << QString() << QString();
        QTest::newRow("another path") << QByteArray("GET /other?state=x&code=1 HTTP/1.1\r\n") << QString() << QString();
        QTest::newRow("POST") << QByteArray("POST /?state=x&code=1 HTTP/1.1\r\n") << QString() << QString();
        // Matches in path and state, but the request line lacks its HTTP version.
        QTest::newRow("not HTTP") << QByteArray("GET /?state=x&code=1\r\n") << QString() << QString();
    }
    void parse()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, code);
        QFETCH(QString, error);
        const Loopback::Redirect redirect = Loopback::parse(request, QStringLiteral("x"));
        // A null QString equals an empty one, so presence is checked apart from the value.
        QCOMPARE(redirect.code.has_value(), !code.isNull());
        QCOMPARE(redirect.code.value_or(QString()), code);
        QCOMPARE(redirect.error.has_value(), !error.isNull());
        QCOMPARE(redirect.error.value_or(QString()), error);
    }

    void anEmptyExpectedStateMatchesNothing()
    {
        // A null QString equals the empty state in the request, so a plain comparison would accept
        // this code.
        QVERIFY(!Loopback::parse("GET /?state=&code=1 HTTP/1.1\r\n", QString()).code);
    }

    void statesAreFreshAndLong()
    {
        const QString a = Loopback::newState();
        // At 6 bits a character, 128 bits need 21.3 characters, rounded up to 22.
        QVERIFY(a.size() >= 22); // 128 bits in base64url
        QVERIFY(a != Loopback::newState());
    }

    // The listener ignores the icon and a forged state, takes the real redirect, and
    // writes neither the code nor the error into the page.
    void listenerTakesOnlyTheMatchingRedirect()
    {
        Loopback loopback;
        QVERIFY(loopback.listen());
        QVERIFY(loopback.port() > 0);
        auto waiting = loopback.wait(QStringLiteral("s3cret"), 10s);
        QVERIFY(visit(loopback.port(), "GET /favicon.ico HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 404"));
        QVERIFY(visit(loopback.port(), "GET /?state=forged&code=evil HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 404"));
        // Sends a code and an error together; the error decodes to a script tag, which would show
        // up in the page if echoed.
        const QByteArray page = visit(loopback.port(), "GET /?state=s3cret&code=c0de-42&error=e%3Cscript%3E HTTP/1.1\r\n\r\n");
        QVERIFY(page.startsWith("HTTP/1.1 200"));
        QVERIFY(!page.contains("c0de-42"));
        QVERIFY(!page.contains("<script>"));
        const Loopback::Redirect redirect = Async::wait(std::move(waiting));
        QCOMPARE(redirect.code.value_or(QString()), QStringLiteral("c0de-42"));
        // Closed after the first good redirect.
        QCOMPARE(visit(loopback.port(), "GET /?state=s3cret&code=again HTTP/1.1\r\n\r\n"), QByteArray("no connection"));
    }

    void anOversizedRequestIsDropped()
    {
        Loopback loopback;
        QVERIFY(loopback.listen());
        // The wait is short because the test expects it to run out.
        auto waiting = loopback.wait(QStringLiteral("x"), 300ms);
        // Path, state and form are all right, which leaves the length as the reason to refuse it.
        const QByteArray huge = "GET /?state=x&code=" + QByteArray(9000, 'a') + " HTTP/1.1\r\n\r\n";
        QVERIFY(!visit(loopback.port(), huge).startsWith("HTTP/1.1 200"));
        QVERIFY_THROWS_EXCEPTION(Loopback::TimedOut, Async::wait(std::move(waiting)));
    }
};

QTEST_GUILESS_MAIN(TestLoopback)
#include "tst_loopback.moc"
