// Many assistants at once on one account: 50 `tidewick --mcp` processes started together
// against one private Dovecot account, whose server allows the user ten sessions
// (mail_max_userip_connections, its default). Each process lists the inbox, then in
// rounds stars and unstars a message and reads one (each of these reaches the server
// until the body is cached). Prints how many calls failed (and how many of those on the
// connection limit), the times of the calls (p50, p99, slowest), the wall time, and how
// often the server refused a sign-in on its limit (the programs waited and tried again).
//
// Run it with throwaway folders and a key ring, as root (the private Dovecot needs it):
//   scripts/with-services scripts/isolated build/bench/imap/bench_mcp_agents [processes] [rounds]
#include "BenchDovecot.h"

#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "platform/Keychain.h"
#include "sync/Accounts.h"
#include "sync/Sync.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int messages = 20;

QByteArray request(int id, const QString &tool, const QJsonObject &arguments)
{
    const QJsonObject params{{"name", tool}, {"arguments", arguments}};
    return QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", params}})
               .toJson(QJsonDocument::Compact)
           + '\n';
}

// One assistant: its process, the calls it still has to make, and when the one under
// way was sent.
struct Agent {
    std::unique_ptr<QProcess> process;
    QList<QByteArray> calls;
    QByteArray buffer;
    QElapsedTimer sent;
    int next = 0;
    bool listed = false;
};

double percentile(std::vector<double> sorted, double p)
{
    if (sorted.empty())
        return 0;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int processes = argc > 1 ? std::atoi(argv[1]) : 50;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 4;
    // The servers read the settings, the key ring and the cache from the user's folders:
    // those must be throwaway ones.
    if (!qEnvironmentVariable("XDG_DATA_HOME").contains(QLatin1String("tidewick-test-"))) {
        std::fprintf(stderr, "run under scripts/isolated (and scripts/with-services for the key ring)\n");
        return 2;
    }
    BenchDovecot dovecot;
    if (!dovecot.start())
        return 1;
    for (int i = 0; i < messages; ++i)
        dovecot.deliver(QStringLiteral("m%1").arg(i),
                        QStringLiteral("From: Sender %1 <s%1@example.test>\r\nTo: tester@example.test\r\nSubject: Figures %1\r\n"
                                       "Message-ID: <m%1@example.test>\r\nDate: Mon, 14 Dec 2026 09:%2:00 +0000\r\n"
                                       "Content-Type: text/plain; charset=utf-8\r\n\r\nThe figures of week %1.\r\n")
                            .arg(i)
                            .arg(i, 2, 10, QLatin1Char('0'))
                            .toUtf8());
    dovecot.handOver();

    const Account account = dovecot.account();
    Accounts::save({account});
    Async::wait(Keychain::set(dovecot.password, QStringLiteral("imap:") + account.email, Keychain::gmailService));
    QStringList ids;
    {
        // The window's pass fills the cache the servers read.
        Mailbox mailbox;
        mailbox.setAccounts({account});
        QDir().mkpath(Store::folder());
        Sync sync(mailbox, QDir(Store::folder()).filePath(QStringLiteral("mail.sqlite")));
        PasswordOnly requests(dovecot.password);
        IMAPSync engine(requests);
        sync.useIMAP(engine);
        Async::wait(engine.once(account));
        for (const Mail &mail : sync.store().all(messages))
            ids.append(mail.id());
    }
    if (ids.size() != messages) {
        std::fprintf(stderr, "the cache holds %lld messages, not %d\n", static_cast<long long>(ids.size()), messages);
        dovecot.stop();
        return 1;
    }

    std::vector<Agent> agents(static_cast<size_t>(processes));
    std::vector<double> times;
    int failures = 0, limitFailures = 0, finished = 0;
    QStringList failureTexts;
    QElapsedTimer wall;
    wall.start();
    for (int a = 0; a < processes; ++a) {
        Agent &agent = agents[size_t(a)];
        const QString id = ids.at(a % messages);
        int n = 1;
        agent.calls.append(request(n++, QStringLiteral("list_messages"), {}));
        for (int r = 0; r < rounds; ++r) {
            agent.calls.append(request(n++, QStringLiteral("star"), {{"id", id}, {"starred", true}}));
            agent.calls.append(request(n++, QStringLiteral("star"), {{"id", id}, {"starred", false}}));
            agent.calls.append(request(n++, QStringLiteral("read_message"), {{"id", ids.at((a + r) % messages)}}));
        }
        agent.process = std::make_unique<QProcess>();
        QProcess *process = agent.process.get();
        process->setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(process, &QProcess::started, [&agent] {
            agent.sent.start();
            agent.process->write(agent.calls.at(agent.next));
        });
        QObject::connect(process, &QProcess::readyReadStandardOutput, [&, process] {
            agent.buffer += process->readAllStandardOutput();
            for (qsizetype lf = agent.buffer.indexOf('\n'); lf >= 0; lf = agent.buffer.indexOf('\n')) {
                const QJsonObject answer = QJsonDocument::fromJson(agent.buffer.left(lf)).object();
                agent.buffer.remove(0, lf + 1);
                times.push_back(double(agent.sent.nsecsElapsed()) / 1e6);
                const QJsonObject result = answer.value("result").toObject();
                if (answer.contains("error") || result.value("isError").toBool()) {
                    ++failures;
                    const QString text = answer.contains("error")
                                             ? answer.value("error").toObject().value("message").toString()
                                             : result.value("content").toArray().first().toObject().value("text").toString();
                    if (text.contains(QLatin1String("connections"), Qt::CaseInsensitive))
                        ++limitFailures;
                    if (!failureTexts.contains(text))
                        failureTexts.append(text);
                }
                if (++agent.next < agent.calls.size()) {
                    agent.sent.start();
                    process->write(agent.calls.at(agent.next));
                } else {
                    process->closeWriteChannel();
                }
            }
        });
        QObject::connect(process, &QProcess::finished, [&] {
            if (++finished == processes)
                app.quit();
        });
        process->start(QStringLiteral(TIDEWICK_BINARY), {QStringLiteral("--mcp")});
    }
    app.exec();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;

    int expected = 0;
    for (const Agent &agent : agents)
        expected += int(agent.calls.size());
    QFile log(dovecot.folder + QStringLiteral("/dovecot.log"));
    log.open(QIODevice::ReadOnly);
    const qsizetype refusals = QString::fromUtf8(log.readAll()).count(QLatin1String("Maximum number of connections"));
    dovecot.stop();

    std::printf("%d mcp processes, one account, server limit 10 sessions per user\n", processes);
    std::printf("calls answered: %zu of %d; failed: %d (on the connection limit: %d)\n", times.size(), expected, failures,
                limitFailures);
    for (const QString &text : std::as_const(failureTexts))
        std::printf("  failure: %s\n", qPrintable(text));
    std::printf("call time ms: p50 %.1f  p99 %.1f  slowest %.1f\n", percentile(times, 0.50), percentile(times, 0.99),
                percentile(times, 1.0));
    std::printf("wall time: %.1f s; sign-ins the server refused on its limit (then tried again): %lld\n", seconds,
                static_cast<long long>(refusals));
    return failures == 0 && int(times.size()) == expected ? 0 : 1;
}
