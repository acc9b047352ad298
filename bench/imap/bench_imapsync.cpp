// First sync of one large folder from a local Dovecot into a scratch cache, in
// messages per second, beside a plain FETCH of the same items over one connection (the
// most the engine could reach). Run as root: the private Dovecot needs it.
//
//   bench_imapsync [messages]      (default 10000)
#include "imap/IMAPConnection.h"
#include "imap/IMAPSync.h"
#include "imap/Trust.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir sandbox;
    Paths::redirect(sandbox.path());
    const QString script = QStringLiteral(TIDEWICK_SOURCE_DIR "/tests/imap/dovecot-fixture");

    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    QProcess start;
    start.start(script, {QStringLiteral("start"), QString::number(port)});
    start.waitForFinished(60000);
    const QString folder = QString::fromUtf8(start.readAllStandardOutput()).trimmed();
    if (start.exitCode() != 0 || folder.isEmpty()) {
        std::fprintf(stderr, "dovecot did not start: %s\n", start.readAllStandardError().constData());
        return 1;
    }
    QDir().mkpath(QFileInfo(Trust::extraFile()).absolutePath());
    QFile::copy(folder + QStringLiteral("/ca.pem"), Trust::extraFile());
    QFile pw(folder + QStringLiteral("/password"));
    pw.open(QIODevice::ReadOnly);
    const QString password = QString::fromUtf8(pw.readAll());

    // The messages go straight into the maildir: appending 10,000 over IMAP would take
    // longer than the sync being measured.
    const QString newDir = folder + QStringLiteral("/mail/tester/new");
    QDir().mkpath(newDir);
    const QByteArray body = QByteArray("Lorem ipsum dolor sit amet, consectetur adipiscing elit. ").repeated(40);
    for (int i = 0; i < count; ++i) {
        QFile f(newDir + QStringLiteral("/%1.bench:2,").arg(i));
        f.open(QIODevice::WriteOnly);
        f.write("From: Sender " + QByteArray::number(i) + " <s" + QByteArray::number(i) + "@example.test>\r\n"
                "To: tester@example.test\r\nSubject: Message number " + QByteArray::number(i) + "\r\n"
                "Message-ID: <" + QByteArray::number(i) + "@example.test>\r\nDate: Sat, 14 Nov 2026 17:21:47 -0500\r\n"
                "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n");
    }
    QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"),
                                                 folder + QStringLiteral("/mail")});

    // The limit: the same items fetched and read into tokens, nothing stored.
    IMAPConnection plain(QStringLiteral("127.0.0.1"), port);
    Async::wait(plain.open());
    Async::wait(plain.login(QStringLiteral("tester"), password));
    Async::wait(plain.run(QStringLiteral("SELECT INBOX"))); // the first SELECT indexes the new files
    QElapsedTimer clock;
    clock.start();
    const auto fetched = IMAPParse::untagged(
        Async::wait(plain.run(QStringLiteral("UID FETCH 1:* (UID FLAGS INTERNALDATE BODY.PEEK[]<0.16384>)"))));
    const double plainRate = fetched.size() / (clock.nsecsElapsed() / 1e9);

    Store store(sandbox.filePath(QStringLiteral("bench.db")));
    IMAPSync engine;
    engine.store = &store;
    engine.firstSyncLimit = count;
    engine.hooks.password = [&](QString) -> QCoro::Task<std::optional<QString>> { co_return QString(password); };
    Account account;
    account.email = QStringLiteral("tester@example.test");
    account.kind = QStringLiteral("imap");
    account.imapHost = QStringLiteral("127.0.0.1");
    account.imapPort = port;
    clock.restart();
    Async::wait(engine.once(account));
    const double seconds = clock.nsecsElapsed() / 1e9;
    const qsizetype stored = store.all(count + 10).size();

    std::printf("first sync: %lld messages stored in %.2f s: %.0f messages/s\n", static_cast<long long>(stored),
                seconds, stored / seconds);
    std::printf("plain FETCH of the same items: %zu messages: %.0f messages/s\n", fetched.size(), plainRate);
    QProcess::execute(script, {QStringLiteral("stop"), folder});
    return stored == count ? 0 : 1;
}
