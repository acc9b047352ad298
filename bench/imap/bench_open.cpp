// Opening mail through the IMAP engine against a local Dovecot: 100 messages opened in a
// row (as a reader going down the list does), and one 5 MB attachment taken out of a
// 6 MB message. Every figure is the best of a few rounds, after one untimed round.
// Run as root: the private Dovecot needs it.
//
//   bench_open
#include "BenchDovecot.h"

#include "imap/IMAPSync.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int rounds = 3;
constexpr int opened = 100;

double best(const std::function<double()> &work)
{
    work(); // untimed: the server's caches
    double fastest = 1e30;
    for (int i = 0; i < rounds; ++i)
        fastest = std::min(fastest, work());
    return fastest;
}

// Base64 in lines of 76, as mail writers send it.
QByteArray lines(const QByteArray &bytes)
{
    const QByteArray text = bytes.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); i += 76)
        out += text.mid(i, 76) + "\r\n";
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir sandbox;
    Paths::redirect(sandbox.path());
    BenchDovecot dovecot;
    if (!dovecot.start())
        return 1;

    const QByteArray text = QByteArray("Lorem ipsum dolor sit amet, consectetur adipiscing elit.\r\n").repeated(100);
    for (int i = 0; i < opened; ++i) {
        dovecot.deliver(QStringLiteral("%1.open").arg(i),
                        "From: Sender <s@example.test>\r\nTo: tester@example.test\r\nSubject: Message " + QByteArray::number(i)
                            + "\r\nMessage-ID: <" + QByteArray::number(i) + "@example.test>\r\n"
                            "Date: Sat, 14 Nov 2026 17:21:47 -0500\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + text);
    }
    // 5 MB of base64 for the wanted file, 1 MB for another one beside it.
    QByteArray wanted(5'000'000 / 4 * 3, Qt::Uninitialized), other(1'000'000 / 4 * 3, 'o');
    for (qsizetype i = 0; i < wanted.size(); ++i)
        wanted[i] = char(i * 7919 % 251);
    dovecot.deliver(QStringLiteral("big"),
                    "From: Sender <s@example.test>\r\nTo: tester@example.test\r\nSubject: Big\r\n"
                    "Message-ID: <big@example.test>\r\nDate: Sat, 14 Nov 2026 17:22:47 -0500\r\n"
                    "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nFiles\r\n"
                    "--b\r\nContent-Type: application/octet-stream; name=wanted.bin\r\nContent-Disposition: attachment\r\n"
                    "Content-Transfer-Encoding: base64\r\n\r\n" + lines(wanted)
                        + "--b\r\nContent-Type: application/octet-stream; name=other.bin\r\nContent-Disposition: attachment\r\n"
                          "Content-Transfer-Encoding: base64\r\n\r\n" + lines(other) + "--b--\r\n");
    dovecot.handOver();

    const Account account = dovecot.account();
    Store store(sandbox.filePath(QStringLiteral("bench.db")));
    PasswordOnly requests{dovecot.password};
    IMAPSync engine(requests);
    engine.store = &store;
    Async::wait(engine.once(account));
    QList<Mail> mails;
    Mail big;
    for (const Mail &m : store.all(1000)) {
        if (m.subject == QLatin1String("Big"))
            big = m;
        else
            mails.append(m);
    }
    if (mails.size() != opened || big.gid.isEmpty()) {
        std::fprintf(stderr, "the sync stored %lld messages\n", static_cast<long long>(mails.size()));
        dovecot.stop();
        return 1;
    }

    const double openAll = best([&] {
        QElapsedTimer clock;
        clock.start();
        for (const Mail &m : std::as_const(mails))
            Async::wait(engine.body(account, m));
        return double(clock.nsecsElapsed()) / 1e9;
    });
    qsizetype got = 0;
    const double file = best([&] {
        QElapsedTimer clock;
        clock.start();
        got = Async::wait(engine.attachment(account, big, QStringLiteral("2"))).size();
        return double(clock.nsecsElapsed()) / 1e9;
    });

    std::printf("best of %d rounds; indicative on a shared machine\n", rounds);
    std::printf("%d messages opened in a row:        %8.1f ms (%.2f ms each)\n", opened, openAll * 1e3,
                openAll * 1e3 / opened);
    std::printf("one 5 MB attachment of a 6 MB message: %6.1f ms (%lld bytes)\n", file * 1e3, static_cast<long long>(got));
    dovecot.stop();
    return got == wanted.size() ? 0 : 1;
}
