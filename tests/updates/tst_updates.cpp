/*
 * Exercises updating from the parts up to the whole: signatures over a download, the parsing of a
 * feed, the order of versions, the query sent along and the text for the last check. KeyPair makes
 * throwaway Ed25519 keys, so files can be signed on the spot. FeedServer then answers a real
 * Updater over loopback, with feeds that are either not newer or unreadable, so a check ends with
 * a message and no download. The last test uses the application's shared updater in a build where
 * updates are not configured.
 */
#include "BuildInfo.h"
#include "updates/AppUpdater.h"
#include "updates/FeedParameters.h"
#include "updates/UpdateFeed.h"
#include "updates/UpdateSignature.h"
#include "updates/Updater.h"
#include "platform/Async.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QTest>

#include <openssl/evp.h>

#include <memory>

namespace {

// An Ed25519 key pair made for one test. The public half is kept as its raw 32 bytes, the form
// verify() is given; the OpenSSL key is shared by copies of the struct and freed with the last
// one.
struct KeyPair {
    QByteArray publicKey;
    std::shared_ptr<EVP_PKEY> key;

    static KeyPair make()
    {
        KeyPair pair;
        EVP_PKEY *raw = nullptr;
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
        EVP_PKEY_keygen_init(context.get());
        EVP_PKEY_keygen(context.get(), &raw);
        // Key generation hands over ownership of `raw`, so it goes straight into the shared
        // pointer with OpenSSL's own free function. The plain pointer stays usable below because
        // `pair` holds the key.
        pair.key.reset(raw, &EVP_PKEY_free);
        // OpenSSL reads this as the room in the buffer and writes back the bytes used, so the
        // buffer must already have its 32 bytes.
        size_t length = 32;
        pair.publicKey.resize(32);
        EVP_PKEY_get_raw_public_key(raw, reinterpret_cast<unsigned char *>(pair.publicKey.data()), &length);
        return pair;
    }

    QByteArray sign(const QByteArray &data) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // No digest is named because Ed25519 does its own hashing; naming one makes the call fail.
        // For the same reason the data is signed in one call, not fed in pieces.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get());
        QByteArray signature(64, '\0');
        size_t length = 64;
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
        return signature;
    }
};

// A feed server on loopback: answers every request with one fixed body and keeps the
// request lines it saw.
struct FeedServer {
    QTcpServer server;
    // Read when a request arrives, so a test can set it after the server is already listening.
    QByteArray body;
    QStringList requests;

    FeedServer()
    {
        // With no port given the system picks a free one, which url() reads back, so parallel runs
        // do not collide.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            QTcpSocket *socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray request = socket->readAll();
                // Keeps the text up to the first carriage return, such as "GET
                // /feed.json?osVersion=15.4 HTTP/1.1", without the headers.
                requests.append(QString::fromLatin1(request.left(request.indexOf('\r'))));
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                // Closes only after the waiting bytes are written, so the answer is not cut short.
                socket->disconnectFromHost();
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(server.serverPort())); }
};

} // namespace

class TestUpdates : public QObject {
    Q_OBJECT

private slots:
    void signatureGuardsTheDownload()
    {
        const KeyPair release = KeyPair::make();
        const KeyPair other = KeyPair::make();
        const QByteArray file = QByteArray("tidewick release bytes").repeated(100);
        const QByteArray signature = release.sign(file);
        QVERIFY(UpdateSignature::verify(file, signature, release.publicKey));
        QByteArray changed = file;
        // The 22-byte text repeats, and 500 = 22 * 22 + 16 falls on the space before "bytes", so
        // the write does change the data. The copy detaches on writing, and `file` stays as it was
        // signed.
        changed[500] = 'X';
        QVERIFY(!UpdateSignature::verify(changed, signature, release.publicKey));
        // A well-formed signature by the wrong key; the next two lines try one a byte short and an
        // empty public key. Each must give false.
        QVERIFY(!UpdateSignature::verify(file, other.sign(file), release.publicKey));
        QVERIFY(!UpdateSignature::verify(file, signature.left(63), release.publicKey));
        QVERIFY(!UpdateSignature::verify(file, signature, QByteArray()));
    }

    // A feed naming a newer version beside an older signed release, or another file
    // name, is refused: the signature covers both with the file's hash.
    void signatureCoversVersionAndName()
    {
        const KeyPair release = KeyPair::make();
        const QByteArray file = QByteArray("tidewick 1.0 release bytes").repeated(100);
        const QByteArray signature = release.sign(UpdateSignature::statement("1.0", "tidewick-1.0.tar.gz", file));
        QVERIFY(UpdateSignature::verify(UpdateSignature::statement("1.0", "tidewick-1.0.tar.gz", file), signature, release.publicKey));
        QVERIFY(!UpdateSignature::verify(UpdateSignature::statement("99.0", "tidewick-1.0.tar.gz", file), signature, release.publicKey));
        QVERIFY(!UpdateSignature::verify(UpdateSignature::statement("1.0", "tidewick-99.0.tar.gz", file), signature, release.publicKey));
        // The signature was made over the statement, so the bare file must not pass with it.
        QVERIFY(!UpdateSignature::verify(file, signature, release.publicKey));
        QByteArray changed = file;
        changed[7] = 'X';
        QVERIFY(!UpdateSignature::verify(UpdateSignature::statement("1.0", "tidewick-1.0.tar.gz", changed), signature, release.publicKey));
    }

    void feedIsReadStrictly_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        // "AAAA" is valid base64 but far too short for a signature: parsing asks only that the
        // text decodes, and whether it fits the file is for verify() to decide.
        QTest::newRow("complete") << QByteArray("{\"version\":\"1.2.0\",\"url\":\"https://example.org/t-1.2.0.tar.gz\",\"signature\":\"AAAA\"}") << true;
        QTest::newRow("plain http download") << QByteArray("{\"version\":\"1.2.0\",\"url\":\"http://example.org/t.tar.gz\",\"signature\":\"AAAA\"}") << false;
        QTest::newRow("no signature") << QByteArray("{\"version\":\"1.2.0\",\"url\":\"https://example.org/t.tar.gz\"}") << false;
        QTest::newRow("bad base64") << QByteArray("{\"version\":\"1.2.0\",\"url\":\"https://example.org/t.tar.gz\",\"signature\":\"!!\"}") << false;
        // A JSON number is refused, not turned into text.
        QTest::newRow("version as number") << QByteArray("{\"version\":1.2,\"url\":\"https://example.org/t.tar.gz\",\"signature\":\"AAAA\"}") << false;
        QTest::newRow("not an object") << QByteArray("[]") << false;
    }
    void feedIsReadStrictly()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QCOMPARE(UpdateFeed::parse(json).has_value(), valid);
    }

    void versionsCompareByNumber_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        // Compared as text, "1.10" would come before "1.9"; part by part, 10 is greater than 9.
        QTest::newRow("minor ten after nine") << "1.10" << "1.9" << 1;
        QTest::newRow("missing part is zero") << "1.2" << "1.2.0" << 0;
        QTest::newRow("older") << "0.1.0" << "0.2" << -1;
    }
    void versionsCompareByNumber()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        // Compares the result itself, not just its sign, so compareVersions() must return exactly
        // -1, 0 or 1.
        QCOMPARE(UpdateFeed::compareVersions(a, b), order);
    }

    void osVersionDropsThePatch_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("value");
        QTest::newRow("patch") << "15.4.1" << "15.4";
        QTest::newRow("major only") << "12" << "12.0";
    }
    void osVersionDropsThePatch()
    {
        QFETCH(QString, system);
        QFETCH(QString, value);
        QCOMPARE(FeedParameters::osVersion(system), value);
        const QList<QVariantMap> parameters = FeedParameters::parameters();
        QCOMPARE(parameters.size(), 1);
        // A QVariantMap lists its keys in sorted order, so this comparison does not depend on how
        // the map was filled.
        QCOMPARE(parameters.first().keys(), (QStringList{QStringLiteral("key"), QStringLiteral("value")}));
        QCOMPARE(parameters.first().value(QStringLiteral("key")), QVariant(QStringLiteral("osVersion")));
    }

    void lastCheckedText_data()
    {
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<QString>("text");
        // -1 stands for no check at all and becomes a null QDateTime in the test. Other negative
        // values are moments ahead of now: -3600 is an hour in the future, as after the clock was
        // set back, and reads as "just now".
        QTest::newRow("never") << -1 << "Not checked yet";
        QTest::newRow("59 seconds") << 59 << "Last checked just now";
        QTest::newRow("ahead of now") << -3600 << "Last checked just now";
        QTest::newRow("60 seconds") << 60 << "Last checked 1 minute ago";
        QTest::newRow("a day") << 86400 << "Last checked yesterday";
        QTest::newRow("three hours") << 3 * 3600 << "Last checked 3 hours ago";
    }
    void lastCheckedText()
    {
        QFETCH(int, secondsAgo);
        QFETCH(QString, text);
        // lastCheckedText() takes no locale, so the default is set to keep the expected English
        // independent of the machine.
        QLocale::setDefault(QLocale(QLocale::English));
        // Read once and passed in, so the 59 and 60 second rows cannot drift over the boundary
        // while the test runs.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDateTime last = secondsAgo == -1 ? QDateTime() : now.addSecs(-secondsAgo);
        QCOMPARE(AppUpdater::lastCheckedText(last, now), text);
    }

    void checkReadsTheFeed_data()
    {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<QString>("message");
        QTest::newRow("older release") << QByteArray("{\"version\":\"0.0.1\",\"url\":\"https://example.org/t.tar.gz\",\"signature\":\"AAAA\"}")
                                       << "is the newest version.";
        // Built from the running version, so the row still tests equality after the version number
        // is raised.
        QTest::newRow("the running version") << QByteArray("{\"version\":\"") + BuildInfo::version + "\",\"url\":\"https://example.org/t.tar.gz\",\"signature\":\"AAAA\"}"
                                             << "is the newest version.";
        QTest::newRow("not a feed") << QByteArray("<html>") << "Checking for updates failed: The update feed could not be read.";
        QTest::newRow("download over http") << QByteArray("{\"version\":\"99\",\"url\":\"http://example.org/t.tar.gz\",\"signature\":\"AAAA\"}")
                                            << "Checking for updates failed: The update feed could not be read.";
    }
    void checkReadsTheFeed()
    {
        QFETCH(QByteArray, feed);
        QFETCH(QString, message);
        FeedServer server;
        server.body = feed;
        QTemporaryDir dir;
        // Settings and downloads go to the temporary directory, away from the user's own. The key
        // is a fresh one, as no row gets as far as checking a signature.
        Updater updater({server.url(), KeyPair::make().publicKey, dir.filePath(QStringLiteral("updates.ini")), dir.filePath(QStringLiteral("dl"))});
        // Checking becomes possible only through start().
        QVERIFY(!updater.canCheck());
        updater.start();
        QVERIFY(updater.canCheck());
        QSignalSpy finished(&updater, &Updater::finished);
        Async::wait(updater.check(true));
        QCOMPARE(finished.size(), 1);
        // Only the end is compared, because the rows leave out what comes before "is the newest
        // version."
        QVERIFY2(finished.first().first().toString().endsWith(message), qPrintable(finished.first().first().toString()));
        // Holds for the failing feeds too: the updater is ready for another check, and the time of
        // this one is recorded.
        QVERIFY(updater.canCheck());
        QVERIFY(updater.lastChecked().isValid());
        // A single request means that start() sent none of its own and that an unreadable feed is
        // not asked for again.
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests.first(), QStringLiteral("GET /feed.json?osVersion=%1 HTTP/1.1").arg(FeedParameters::osVersion()));
    }

    void unconfiguredBuildStaysIdle()
    {
        QVERIFY(!AppUpdater::isConfigured());
        AppUpdater::start();
        // A second start must do no harm.
        AppUpdater::start();
        QCOMPARE(&AppUpdater::shared(), &AppUpdater::shared());
        QVERIFY(!AppUpdater::shared().canCheck());
        QCOMPARE(AppUpdater::shared().lastCheckedText(), QStringLiteral("Not checked yet"));
        // The settings still read and write; they have no effect.
        AppUpdater::shared().setAutomaticallyDownloads(true);
        QVERIFY(AppUpdater::shared().automaticallyDownloads());
        // Nothing checks, so the automatic check never reads on.
        AppUpdater::shared().setAutomaticallyChecks(true);
        QVERIFY(!AppUpdater::shared().automaticallyChecks());
    }
};

// The sockets need an event loop but no window, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TestUpdates)
#include "tst_updates.moc"
