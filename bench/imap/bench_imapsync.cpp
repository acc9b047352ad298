// First sync of one large folder from a local Dovecot into a scratch cache, beside the
// anchors measured in the same run against the same messages: a plain FETCH of the
// header fields the rows are made of, a plain FETCH of what the snippets are read from,
// and mbsync (FSync off) copying the whole folder. Every figure is the best of a few
// rounds, after one untimed round that brings the messages into the server's caches.
// Run as root: the private Dovecot needs it.
//
//   bench_imapsync [messages]      (default 10000)
#include "BenchDovecot.h"

#include "imap/IMAPConnection.h"
#include "imap/IMAPSync.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The engine signs in with the server's one password; nothing else is asked of it here.
constexpr int rounds = 3;

// The best of `rounds` timings of `work`, in seconds.
double best(const std::function<double()> &work)
{
    double fastest = 1e30;
    for (int i = 0; i < rounds; ++i)
        fastest = std::min(fastest, work());
    return fastest;
}

double seconds(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir sandbox;
    Paths::redirect(sandbox.path());
    BenchDovecot dovecot;
    if (!dovecot.start())
        return 1;
    const int port = dovecot.port;
    const QString &folder = dovecot.folder;
    const QString &password = dovecot.password;

    const QByteArray body = QByteArray("Lorem ipsum dolor sit amet, consectetur adipiscing elit. ").repeated(40);
    for (int i = 0; i < count; ++i) {
        dovecot.deliver(QStringLiteral("%1.bench").arg(i),
                        "From: Sender " + QByteArray::number(i) + " <s" + QByteArray::number(i) + "@example.test>\r\n"
                        "To: tester@example.test\r\nSubject: Message number " + QByteArray::number(i) + "\r\n"
                        "Message-ID: <" + QByteArray::number(i) + "@example.test>\r\nDate: Sat, 14 Nov 2026 17:21:47 -0500\r\n"
                        "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n");
    }
    dovecot.handOver();

    // The limits: the same items fetched and read into tokens, nothing stored.
    IMAPConnection plain(QStringLiteral("127.0.0.1"), port);
    Async::wait(plain.open());
    Async::wait(plain.login(QStringLiteral("tester"), password));
    // What a pass spends before it can ask for anything: connecting with TLS and signing in.
    const double signIn = best([&] {
        QElapsedTimer clock;
        clock.start();
        IMAPConnection connection(QStringLiteral("127.0.0.1"), port);
        Async::wait(connection.open());
        Async::wait(connection.login(QStringLiteral("tester"), password));
        return seconds(clock);
    });
    Async::wait(plain.run(QStringLiteral("SELECT INBOX"))); // the first SELECT indexes the new files
    const auto fetch = [&](const QString &items) {
        QElapsedTimer clock;
        clock.start();
        const auto fetched = IMAPParse::untagged(Async::wait(plain.run(QStringLiteral("UID FETCH 1:* ") + items)));
        const double time = seconds(clock);
        if (qsizetype(fetched.size()) != count)
            std::fprintf(stderr, "a plain FETCH brought %zu messages\n", fetched.size());
        return time;
    };
    const QString headerItems = QStringLiteral(
        "(UID FLAGS INTERNALDATE BODY.PEEK[HEADER.FIELDS (FROM TO CC SUBJECT MESSAGE-ID REFERENCES IN-REPLY-TO "
        "LIST-ID LIST-UNSUBSCRIBE X-AUTOREPLY X-AUTORESPOND PRECEDENCE AUTO-SUBMITTED)])");
    const QString partialItems = QStringLiteral("(UID BODY.PEEK[]<0.16384>)");
    fetch(headerItems); // untimed: the server reads every file once and caches the fields
    fetch(partialItems);
    const double headerTime = best([&] { return fetch(headerItems); });
    const double partialTime = best([&] { return fetch(partialItems); });

    // The engine, on a fresh cache each round.
    Account account;
    account.email = QStringLiteral("tester@example.test");
    account.kind = QStringLiteral("imap");
    account.imapHost = QStringLiteral("127.0.0.1");
    account.imapPort = port;
    double firstRows = 1e30, allRows = 1e30, complete = 1e30;
    qsizetype stored = 0;
    for (int round = 0; round < rounds; ++round) {
        Store store(sandbox.filePath(QStringLiteral("bench%1.db").arg(round)));
        PasswordOnly requests{password};
        IMAPSync engine(requests);
        engine.store = &store;
        engine.firstSyncLimit = count;
        QElapsedTimer clock;
        double first = -1, rows = -1;
        QObject::connect(&engine, &IMAPSync::stored, [&](const QString &, int written) {
            if (first < 0 && written >= 100)
                first = seconds(clock);
            if (written == count)
                rows = seconds(clock);
        });
        clock.start();
        Async::wait(engine.once(account));
        complete = std::min(complete, seconds(clock));
        if (first >= 0)
            firstRows = std::min(firstRows, first);
        if (rows >= 0)
            allRows = std::min(allRows, rows);
        stored = store.all(count + 10).size();
    }

    // mbsync copies the folder into a fresh maildir each round; without fsync, as the
    // cache here does not sync to disk either.
    double mbsync = -1;
    const QString mbsyncPath = QStandardPaths::findExecutable(QStringLiteral("mbsync"));
    if (!mbsyncPath.isEmpty()) {
        mbsync = best([&] {
            QTemporaryDir local;
            QFile config(local.filePath(QStringLiteral("mbsyncrc")));
            config.open(QIODevice::WriteOnly);
            config.write(QStringLiteral("FSync no\n\nIMAPAccount bench\nHost 127.0.0.1\nPort %1\nUser tester\n"
                                        "PassCmd \"cat %2/password\"\nSSLType IMAPS\nCertificateFile %2/ca.pem\n\n"
                                        "IMAPStore remote\nAccount bench\n\nMaildirStore local\nPath %3/\nInbox %3/inbox\n\n"
                                        "Channel bench\nFar :remote:\nNear :local:\nPatterns INBOX\nCreate Near\n"
                                        "Sync Pull\nSyncState *\n")
                             .arg(port)
                             .arg(folder, local.path())
                             .toUtf8());
            config.close();
            QElapsedTimer clock;
            clock.start();
            const int status = QProcess::execute(mbsyncPath, {QStringLiteral("-q"), QStringLiteral("-c"), config.fileName(),
                                                              QStringLiteral("-a")});
            const double time = seconds(clock);
            const qsizetype copied = QDir(local.filePath(QStringLiteral("inbox/cur"))).count()
                                     + QDir(local.filePath(QStringLiteral("inbox/new"))).count() - 4;
            if (status != 0 || copied != count)
                std::fprintf(stderr, "mbsync: status %d, %lld messages\n", status, static_cast<long long>(copied));
            return time;
        });
    }

    const auto rate = [&](double time) { return time > 0 && time < 1e29 ? count / time : 0.0; };
    std::printf("%d messages, best of %d rounds; indicative on a shared machine\n", count, rounds);
    std::printf("anchor  plain FETCH of the row header fields:    %8.0f messages/s (%.3f s)\n", rate(headerTime),
                headerTime);
    std::printf("anchor  plain FETCH of BODY[]<0.16384>:           %8.0f messages/s (%.3f s)\n", rate(partialTime),
                partialTime);
    if (mbsync > 0)
        std::printf("anchor  mbsync, FSync no:                         %8.0f messages/s (%.3f s)\n", rate(mbsync), mbsync);
    else
        std::printf("anchor  mbsync: not installed\n");
    std::printf("first 100 rows stored:                           %8.0f ms after the pass began (sign-in and SELECT "
                "included; aim 150 ms)\n",
                firstRows * 1e3);
    std::printf("        of which connecting with TLS and signing in:  %4.0f ms\n", signIn * 1e3);
    std::printf("first sync, rows stored:                         %8.0f messages/s (%.3f s; aim %.0f, half the "
                "header FETCH)\n",
                rate(allRows), allRows, rate(headerTime) / 2);
    std::printf("first sync, snippets too:                        %8.0f messages/s (%.3f s; aim %.0f, twice mbsync)\n",
                rate(complete), complete, mbsync > 0 ? 2 * rate(mbsync) : 29000.0);
    std::printf("rows in the cache: %lld\n", static_cast<long long>(stored));
    dovecot.stop();
    return stored == count ? 0 : 1;
}
