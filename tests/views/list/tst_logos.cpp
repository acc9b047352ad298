// Sender logos: the domain rules, and the cache against a favicon service on loopback.
#include "prefs/Prefs.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "views/list/LogoLookup.h"
#include "views/list/Logos.h"

#include <QBuffer>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

namespace {

// A square image encoded in memory. The width matters to the tests: 48 and 64 pass as logos, 16 is
// too narrow.
QByteArray png(int width)
{
    QImage image(width, width, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A favicon service on loopback: answers by the domain of the `url` query item, counts
// requests per domain, and leaves a "held" domain's request unanswered.
class Favicons : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        bool held = false;
    };
    // Keyed by the host being asked about, not by mail address. A domain without an entry gets a
    // 404.
    QMap<QString, Answer> answers;
    QMap<QString, int> asked;

    Favicons()
    {
        // No port is given, so the system picks a free one, and root() has to read it back.
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // Several connections may be waiting by the time the signal arrives, so the queue is
            // emptied each time.
            while (QTcpSocket *socket = server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        });
    }
    QString root() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

private:
    void serve(QTcpSocket *socket)
    {
        const QByteArray head = socket->readAll();
        // The request line reads "GET <path> HTTP/1.1", so the second word is the path with its
        // query.
        const QList<QByteArray> words = head.split(' ');
        if (words.size() < 2)
            return;
        const QUrl url(QString::fromLatin1(words[1]));
        // The `url` item is itself a full address, so it is decoded and then parsed a second time
        // to get at its host.
        const QString site = QUrlQuery(url).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
        const QString domain = QUrl(site).host();
        // Counted before an answer is chosen, so held and 404 requests count as well.
        ++asked[domain];
        QCOMPARE(url.path(), QStringLiteral("/faviconV2"));
        const Answer answer = answers.value(domain, Answer{404, {}, false});
        if (answer.held)
            return;
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Length: "
                      + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body);
        // Closes only after the pending bytes are written, so the answer isn't cut short.
        socket->disconnectFromHost();
    }

    QTcpServer server;
};

// The service runs on this same thread, so the wait has to keep events moving or no answer could
// ever arrive.
std::optional<QImage> wait(QCoro::Task<std::optional<QImage>> task)
{
    return Async::wait(std::move(task));
}

} // namespace

class LogosTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void domain_data();
    void domain();
    void plain_data();
    void plain();
    void fetchedOnceAndKeptOnDisk();
    void realAnswersWithoutLogoAreRemembered_data();
    void realAnswersWithoutLogoAreRemembered();
    void busyServiceIsAskedAgain();
    void cancelledRequestIsAskedAgain();
    void logoPutOnDiskLaterIsRead_data();
    void logoPutOnDiskLaterIsRead();
    void addressesThatNeverAsk_data();
    void addressesThatNeverAsk();
    void refusedDomainsNeverTouchDisk();
    void avatarNeverShowsAnotherSendersLogo();

private:
    // Mirrors how the cache names its files, the domain plus ".png"; the tests that read or plant
    // a file depend on it.
    QString file(const QString &domain) const { return QDir(Logos::folder()).filePath(domain + QStringLiteral(".png")); }

    // Held by pointer so that init() can replace it and a test can drop it to play a service that
    // is gone.
    std::unique_ptr<Favicons> service;
};

// Runs before each data row and gives it an empty cache, in memory and on disk. The new service is
// built while the old one still listens, so its port differs and the endpoint must be set again.
void LogosTest::init()
{
    service = std::make_unique<Favicons>();
    Defaults::standard().set(QStringLiteral("faviconEndpoint"), service->root());
    Prefs::shared().setSenderLogos(true);
    Logos::forget();
    QDir(Logos::folder()).removeRecursively();
}

void LogosTest::domain_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected"); // "-" for none
    QTest::newRow("mail subdomain of .com") << "news@email.brand.com" << "brand.com";
    // The last two labels, "co.uk", are a suffix shared by many owners, so a third is kept:
    // "shop.co.uk". In the next row "xy" is no such suffix, and two labels are enough.
    QTest::newRow("co.uk keeps three") << "a@news.shop.co.uk" << "shop.co.uk";
    QTest::newRow("other second level keeps two") << "a@news.shop.xy.uk" << "xy.uk";
    QTest::newRow("three-letter top keeps two") << "a@mail.example.org" << "example.org";
    QTest::newRow("upper case") << "A@Mail.Example.COM" << "example.com";
    QTest::newRow("no dot") << "bob@localhost" << "-";
    QTest::newRow("no at, no dot") << "bob" << "-";
    // Text without an at sign is taken as the domain itself; "bob" above fails only for want of a
    // dot.
    QTest::newRow("no at, taken whole") << "brand.com" << "brand.com";
    QTest::newRow("only at signs") << "@@" << "-";
}

void LogosTest::domain()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    // No result becomes "-", which no row could get as a domain, since a domain here needs a dot.
    QCOMPARE(Logos::domain(address).value_or(QStringLiteral("-")), expected);
}

// An accepted domain becomes part of a file name, so anything with slashes, empty labels or other
// odd characters is refused and not repaired.
void LogosTest::plain_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("expected"); // "-" for refused
    QTest::newRow("plain") << "brand.com" << "brand.com";
    QTest::newRow("hyphen and digits") << "my-shop24.co.uk" << "my-shop24.co.uk";
    // The accepted form is the ASCII one, so the result can differ from the input.
    QTest::newRow("international, as IDNA") << QStringLiteral("b\u00fccher.de") << "xn--bcher-kva.de";
    QTest::newRow("absolute path") << "/tmp/evil.com" << "-";
    QTest::newRow("parent folder") << "a/../b" << "-";
    QTest::newRow("dots only") << ".." << "-";
    QTest::newRow("empty label") << "a..b" << "-";
    QTest::newRow("backslash") << "a\\b.com" << "-";
    QTest::newRow("space") << "my shop.com" << "-";
    QTest::newRow("no dot") << "localhost" << "-";
    QTest::newRow("query") << "brand.com?x=1" << "-";
}

void LogosTest::plain()
{
    QFETCH(QString, domain);
    QFETCH(QString, expected);
    QCOMPARE(Logos::plain(domain).value_or(QStringLiteral("-")), expected);
}

void LogosTest::fetchedOnceAndKeptOnDisk()
{
    const QByteArray logo = png(64);
    service->answers[QStringLiteral("brand.com")] = {200, logo, false};

    const std::optional<QImage> first = wait(Logos::image(QStringLiteral("news@email.brand.com")));
    QVERIFY(first && first->width() == 64);
    QVERIFY(wait(Logos::image(QStringLiteral("team@brand.com"))));
    // Both addresses reduce to brand.com, so the second lookup is answered without a request.
    QCOMPARE(service->asked.value(QStringLiteral("brand.com")), 1);

    QFile stored(file(QStringLiteral("brand.com")));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), logo); // the bytes as the service sent them

    // A later run finds it on disk, even with the service gone.
    Logos::forget();
    service.reset();
    QVERIFY(wait(Logos::imageOfDomain(QStringLiteral("brand.com"))));
}

// Three definite answers that give no usable logo: no such icon, a body that doesn't decode, and
// an image of only 16 pixels.
void LogosTest::realAnswersWithoutLogoAreRemembered_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("not found") << 404 << QByteArray();
    QTest::newRow("not an image") << 200 << QByteArray("<html>no</html>");
    QTest::newRow("too narrow") << 200 << png(16);
}

void LogosTest::realAnswersWithoutLogoAreRemembered()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    const QString domain = QStringLiteral("plain.org");
    service->answers[domain] = {status, body, false};
    QVERIFY(!wait(Logos::imageOfDomain(domain)));
    QVERIFY(!wait(Logos::imageOfDomain(domain)));
    // The second lookup was answered from the remembered result; without that the count would be
    // 2.
    QCOMPARE(service->asked.value(domain), 1);
    QVERIFY(Logos::missing(domain));
    QVERIFY(!QFile::exists(file(domain)));
}

void LogosTest::busyServiceIsAskedAgain()
{
    const QString domain = QStringLiteral("busy.net");
    // A 503 speaks of the service and not of the domain, so it must not mark the domain as having
    // no logo. Once the service answers properly, the second request brings the image.
    service->answers[domain] = {503, {}, false};
    QVERIFY(!wait(Logos::imageOfDomain(domain)));
    QVERIFY(!Logos::missing(domain));
    service->answers[domain] = {200, png(48), false};
    QVERIFY(wait(Logos::imageOfDomain(domain)));
    QCOMPARE(service->asked.value(domain), 2);
}

void LogosTest::cancelledRequestIsAskedAgain()
{
    const QString domain = QStringLiteral("slow.io");
    service->answers[domain] = {200, png(64), true};
    Async::CancelToken token;
    // The outer optional tells whether the lookup has finished, the inner one whether it found an
    // image.
    std::optional<std::optional<QImage>> result;
    // The lambda must be a named variable: its coroutine still uses the captures after it
    // suspends, and a temporary lambda would be gone by then.
    auto lookup = [&]() -> QCoro::Task<> { result = co_await Logos::imageOfDomain(domain, token); };
    auto running = lookup();
    // Waits until the request has reached the service, so the cancel hits one that is under way
    // and not one still to be sent.
    QTRY_COMPARE(service->asked.value(domain), 1);
    token.cancel(); // the row scrolled away
    // The service never answers this request, so only the cancel can have ended the lookup.
    QTRY_VERIFY(result.has_value());
    QVERIFY(!*result);
    QVERIFY(!Logos::missing(domain));

    // Only later requests are affected; the first stays unanswered, which is why the count ends at
    // 2.
    service->answers[domain].held = false;
    QVERIFY(wait(Logos::imageOfDomain(domain)));
    QCOMPARE(service->asked.value(domain), 2);
}

void LogosTest::logoPutOnDiskLaterIsRead_data()
{
    QTest::addColumn<bool>("folderReplaced");
    QTest::newRow("file added") << false;
    QTest::newRow("folder removed and made again") << true;
}

// A lookup that found no file remembers it, but not past a change of the folder (another
// run writing the logo, the folder cleared).
void LogosTest::logoPutOnDiskLaterIsRead()
{
    QFETCH(bool, folderReplaced);
    const QString domain = QStringLiteral("later.com");
    service->answers[domain] = {503, {}, false};
    QVERIFY(!wait(Logos::imageOfDomain(domain)));
    // By now the missing file is remembered, which is the state that the change on disk has to
    // undo.
    QVERIFY(!wait(Logos::imageOfDomain(domain)));
    if (folderReplaced) {
        QVERIFY(QDir(Logos::folder()).removeRecursively());
        // Opening a file for writing doesn't create its folder, so the folder must be there first.
        QVERIFY(QDir().mkpath(Logos::folder()));
    }
    QFile stored(file(domain));
    QVERIFY(stored.open(QIODevice::WriteOnly));
    stored.write(png(64));
    // Closing writes out what is still buffered, so a lookup doesn't read half an image.
    stored.close();
    // Tried repeatedly, since the change on disk need not be noticed at once. The service still
    // answers 503, so the image can only come from the file.
    QTRY_VERIFY(wait(Logos::imageOfDomain(domain)));
    QVERIFY(!Logos::missing(domain));
}

void LogosTest::addressesThatNeverAsk_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("logosOn");
    // This is the domain the service does have a logo for, so only the setting keeps it from being
    // fetched.
    QTest::newRow("setting off") << "a@brand.com" << false;
    QTest::newRow("personal service") << "a@gmail.com" << true;
    QTest::newRow("personal, other case") << "a@iCloud.com" << true;
    QTest::newRow("school") << "a@cs.uni.edu" << true;
    QTest::newRow("no domain") << "a@localhost" << true;
}

void LogosTest::addressesThatNeverAsk()
{
    QFETCH(QString, address);
    QFETCH(bool, logosOn);
    Prefs::shared().setSenderLogos(logosOn);
    service->answers[QStringLiteral("brand.com")] = {200, png(64), false};
    QVERIFY(!wait(Logos::image(address)));
    // The check that counts: apart from brand.com these domains would get a 404, so a missing
    // image alone wouldn't show that nothing was asked.
    QVERIFY(service->asked.isEmpty());
    // Also true when the folder was never made.
    QVERIFY(QDir(Logos::folder()).isEmpty());
}

void LogosTest::refusedDomainsNeverTouchDisk()
{
    // A stray file where a path-shaped domain would have pointed must not be read.
    const QString outside = QDir(Paths::dataDir()).filePath(QStringLiteral("evil.com.png"));
    QFile stray(outside);
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.write(png(64));
    stray.close();
    // Goes in by domain, past the address rules, so the refusal has to happen in this lookup
    // itself. Joined to the folder unchecked, "../evil.com" would lead one level up.
    for (const QString &domain : {QStringLiteral("../evil.com"), QStringLiteral("/tmp/evil.com"), QStringLiteral("a/../b")})
        QVERIFY2(!wait(Logos::imageOfDomain(domain)), qPrintable(domain));
    QVERIFY(service->asked.isEmpty());
    QVERIFY(QDir(Logos::folder()).isEmpty());
}

// An avatar moved to another sender (a reused list row, the reader's next message) drops
// the former sender's logo at once, whether the new one has none or is still being looked
// up; another address of the same organisation keeps it.
void LogosTest::avatarNeverShowsAnotherSendersLogo()
{
    service->answers[QStringLiteral("brand.com")] = {200, png(64), false};
    // Held, so that this sender's lookup stays open for the last checks.
    service->answers[QStringLiteral("slow.io")] = {200, png(64), true};
    const QUrl brand(QStringLiteral("image://tidewick-logos/brand.com"));
    LogoLookup avatar;
    avatar.setEmail(QStringLiteral("news@brand.com"));
    // The first lookup goes through the service, so the source is awaited. The plain comparisons
    // below allow no delay: there the source must be right as soon as setEmail returns.
    QTRY_COMPARE(avatar.source(), brand);

    avatar.setEmail(QStringLiteral("team@email.brand.com"));
    // Both addresses give brand.com, so the logo stays without a gap.
    QCOMPARE(avatar.source(), brand);

    avatar.setEmail(QStringLiteral("friend@gmail.com"));
    QCOMPARE(avatar.source(), QUrl());

    avatar.setEmail(QStringLiteral("news@brand.com"));
    QTRY_COMPARE(avatar.source(), brand);
    avatar.setEmail(QStringLiteral("hello@slow.io"));
    QCOMPARE(avatar.source(), QUrl());
    // Once the request has arrived the lookup is surely under way, and the source must still be
    // empty.
    QTRY_COMPARE(service->asked.value(QStringLiteral("slow.io")), 1);
    QCOMPARE(avatar.source(), QUrl());
}

// A core application is enough here: QImage works without a window system, and no window is
// opened.
QTEST_GUILESS_MAIN(LogosTest)
#include "tst_logos.moc"
