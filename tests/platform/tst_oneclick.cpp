/*
 * Sends OneClick::post() to a local HTTPS server and checks both the number it returns and the
 * requests that arrived. The number is the HTTP status of the last answer, or 0 when there was
 * none. The server makes its own certificate, answers from a table of paths and appends each
 * complete request to a list. The tests share one server: initTestCase() starts it, trusts its
 * certificate and fills the table, and init() empties the list before each test row so that the
 * counts start at zero.
 */
#include "platform/Async.h"
#include "platform/OneClick.h"
#include "support/Programs.h"

#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

// A loopback HTTPS server with a fresh self-signed certificate. Each path answers with a
// fixed response; every request is recorded so tests can see what the client sent.
class HttpsServer : public QObject {
    Q_OBJECT
public:
    struct Seen {
        QByteArray method, path, body;
        QMap<QByteArray, QByteArray> headers; // names in lower case
    };
    QList<Seen> seen;
    QMap<QByteArray, QByteArray> answers; // path -> status line and headers
    QSslCertificate certificate;

    // Makes the key and certificate, then listens on the loopback address. It returns false when
    // the folder, the openssl run, reading the files or listening fails, and the call blocks until
    // openssl has ended.
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        const QString key = m_dir.filePath("key.pem"), cert = m_dir.filePath("cert.pem");
        const int made = QProcess::execute(
            "openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                        "subjectAltName=IP:127.0.0.1"});
        QFile keyFile(key), certFile(cert);
        // QProcess::execute() gives a negative number when the program cannot start or crashes, so
        // this also covers a missing openssl.
        if (made != 0 || !keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
            return false;
        certificate = QSslCertificate(certFile.readAll());
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate);
        tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
        // Set before listening, so that the first connection already finds the certificate and
        // key.
        m_server.setSslConfiguration(tls);
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // One signal may stand for several waiting connections, so all are taken until a null
            // pointer ends the loop.
            while (auto *socket = qobject_cast<QSslSocket *>(m_server.nextPendingConnection()))
                serve(socket);
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    // Holds a usable address only after start() has succeeded, since the system picks the port
    // when listening begins.
    QByteArray origin() const { return "https://127.0.0.1:" + QByteArray::number(m_server.serverPort()); }

private:
    void serve(QSslSocket *socket)
    {
        // A request can arrive in pieces, so the bytes have to outlast a single readyRead. The
        // buffer belongs to this connection and is freed when its socket is destroyed.
        auto *buffer = new QByteArray;
        connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Seen request;
            // Splitting at the line feed leaves a carriage return at each line's end, which the
            // trimming below takes off. "POST /done HTTP/1.1" then gives the method POST and the
            // path /done.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.first().trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (const QByteArray &line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                // A header that appears twice keeps only its last value.
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
            const int length = request.headers.value("content-length").toInt();
            // The 4 is the blank line's \r\n\r\n. With headers that end at byte 150 and a body of
            // 26, nothing is recorded before 180 bytes are there. A missing Content-Length counts
            // as 0.
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            // Takes off just this request, so that a later one on the same connection starts at
            // the front of the buffer.
            buffer->remove(0, end + 4 + length);
            seen.append(request);
            // A path without an entry gets a 404, which the "not found" row relies on. ORIGIN is
            // filled in here because the port differs from run to run.
            QByteArray answer = answers.value(request.path, "404 Not Found");
            answer.replace("ORIGIN", origin());
            // The zero length tells the client that the answer is complete while the connection
            // stays open.
            socket->write("HTTP/1.1 " + answer + "\r\nContent-Length: 0\r\n\r\n");
        });
    }

    QTemporaryDir m_dir;
    QSslServer m_server;
};

class TestOneClick : public QObject {
    Q_OBJECT
    HttpsServer m_server;
    // A copy of the default settings; the server's certificate is added to this copy alone, so a
    // post without it still rejects the server.
    QSslConfiguration m_trust = QSslConfiguration::defaultConfiguration();

    int post(const QByteArray &url) { return Async::wait(OneClick::post(QUrl(QString::fromLatin1(url)), m_trust)); }

private slots:
    void initTestCase()
    {
        TIDEWICK_NEEDS("openssl", "openssl");
        QVERIFY(m_server.start());
        // Has to follow start(), which creates the certificate.
        m_trust.addCaCertificate(m_server.certificate);
        // Each text is sent right after "HTTP/1.1 ", so a \r\n inside it begins a further header.
        m_server.answers = {
            {"/done", "204 No Content"},
            {"/broken", "500 Internal Server Error"},
            {"/cookie", "302 Found\r\nSet-Cookie: session=secret; Path=/\r\nLocation: /after"},
            {"/after", "200 OK"},
            {"/keep", "307 Temporary Redirect\r\nLocation: ORIGIN/done"},
            {"/plain", "302 Found\r\nLocation: http://127.0.0.1:9/"},
            {"/login", "401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"list\""},
            {"/loop", "302 Found\r\nLocation: /loop"},
        };
    }
    void init() { m_server.seen.clear(); }

    void status_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("requests");
        QTest::newRow("no content is success") << QByteArray("/done") << 204 << 1;
        QTest::newRow("not found") << QByteArray("/missing") << 404 << 1;
        QTest::newRow("server error") << QByteArray("/broken") << 500 << 1;
        // A 307 asks for the same method and body again: one request for /keep and one for /done,
        // whose 204 is the result.
        QTest::newRow("redirect to https is followed") << QByteArray("/keep") << 204 << 2;
        // The 302 itself is returned; had the redirect been followed, the result would not be this
        // server's status.
        QTest::newRow("redirect to http is not") << QByteArray("/plain") << 302 << 1;
        QTest::newRow("credentials asked, none given") << QByteArray("/login") << 401 << 1;
        // The first request and five followed redirects make six, after which the last 302 is
        // returned.
        QTest::newRow("endless redirects end") << QByteArray("/loop") << 302 << 6;
    }
    void status()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(int, requests);
        QCOMPARE(post(m_server.origin() + path), status);
        QCOMPARE(m_server.seen.size(), requests);
        // The count was compared first and is at least 1 in every row, so the list has a first
        // element.
        const auto &first = m_server.seen.first();
        QCOMPARE(first.method, "POST");
        QCOMPARE(first.body, "List-Unsubscribe=One-Click");
        QCOMPARE(first.headers.value("content-type"), "application/x-www-form-urlencoded");
        if (path == "/keep")
            QCOMPARE(m_server.seen.last().body, "List-Unsubscribe=One-Click");
    }

    // The link comes from the mail: a cookie the sender sets is not sent back, and user
    // info in the link never becomes an Authorization header.
    void carriesNothingOfTheUser()
    {
        QByteArray withUser = m_server.origin();
        withUser.replace("https://", "https://user:secret@");
        QCOMPARE(post(withUser + "/cookie"), 200);
        // Without the second request, to /after, the loop below would only see what was sent
        // before the cookie was set, and prove nothing about it.
        QCOMPARE(m_server.seen.size(), 2);
        for (const auto &request : m_server.seen) {
            // The server stores names in lower case, so this finds the header however the client
            // spelled it.
            QVERIFY(!request.headers.contains("cookie"));
            QVERIFY(!request.headers.contains("authorization"));
        }
    }

    void noHttpAnswer_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::newRow("not https") << QByteArray("http://127.0.0.1:9/x");
        QTest::newRow("nobody listening") << QByteArray("https://127.0.0.1:9/x");
        // A marker and not a link: noHttpAnswer() turns it into a post that leaves out m_trust.
        QTest::newRow("untrusted certificate") << QByteArray("untrusted");
    }
    void noHttpAnswer()
    {
        QFETCH(QByteArray, url);
        if (url == "untrusted") {
            // The server is running and would answer /done with 204, so a 0 shows that the
            // certificate stopped the exchange.
            QCOMPARE(Async::wait(OneClick::post(QUrl(QString::fromLatin1(m_server.origin() + "/done")))), 0);
            return;
        }
        QCOMPARE(post(url), 0);
    }
};

QTEST_GUILESS_MAIN(TestOneClick)
#include "tst_oneclick.moc"
