// One agent-backed Ask turn with a stand-in agent that streams 3,000 text deltas and 40 tool
// calls with results, over a 100,000-message cache: prints the main thread's time per
// delivered batch (p50/p95/max), the number of batches, the time from send to the first
// step and to the end. Given this program's executable, it also starts `--mcp --read-only`
// five times on that cache and prints the first reply, list_messages and search_mail (median,
// min, max).
//
//   bench_ask [path/to/tidewick]

#include "../Rounds.h"
#include "AskHost.h"
#include "../../tests/support/StandInScript.h"
#include "ask/Chat.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "sync/Accounts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int messageCount = 100000;
using AskBench::Host;
using AskBench::me;
using Rounds::percentile;

void fill(Store &store)
{
    QDateTime date = QDateTime::currentDateTimeUtc();
    QList<Mail> batch;
    for (int i = 0; i < messageCount; ++i) {
        Mail mail;
        mail.account = me;
        mail.gid = QString::number(i);
        mail.thread = QString::number(i - i % 3);
        mail.fromName = QStringLiteral("Sender %1").arg(i % 700);
        mail.fromEmail = QStringLiteral("s%1@example.org").arg(i % 700);
        mail.subject = QStringLiteral("Invoice %1 for order %2").arg(i).arg(i % 97);
        mail.snippet = QStringLiteral("Thanks for your order number %1, the total is $%2.00").arg(i).arg(i % 300);
        mail.date = date.addSecs(-60 * i);
        mail.labels = {QStringLiteral("INBOX")};
        batch.append(mail);
        if (batch.size() == 5000) {
            store.upsert(batch);
            batch.clear();
        }
    }
}

QString standIn(const QTemporaryDir &dir)
{
    QString lines;
    lines += QStringLiteral("echo '{\"type\":\"system\",\"session_id\":\"s-1\"}'\n");
    lines += QStringLiteral("i=0; while [ $i -lt 40 ]; do\n"
                            "  echo '{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool_use\",\"id\":\"tu'$i'\","
                            "\"name\":\"mcp__tidewick__search_mail\",\"input\":{\"query\":\"invoice\"}}]}}'\n"
                            "  echo '{\"type\":\"user\",\"message\":{\"content\":[{\"type\":\"tool_result\",\"tool_use_id\":\"tu'$i'\","
                            "\"content\":\"[{\\\"id\\\":\\\"me@example.com/'$i'\\\"}]\"}]}}'\n"
                            "  j=0; while [ $j -lt 75 ]; do\n"
                            "    echo '{\"type\":\"stream_event\",\"event\":{\"type\":\"content_block_delta\",\"delta\":"
                            "{\"type\":\"text_delta\",\"text\":\"word \"}}}'\n"
                            "    j=$((j+1)); done\n"
                            "  i=$((i+1)); done\n");
    lines += QStringLiteral("echo '{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"Done.\"}]}}'\n");
    lines += QStringLiteral("echo '{\"type\":\"result\",\"is_error\":false}'\n");
    return standInScript(dir, QStringLiteral("claude"), "cat > /dev/null\n" + lines.toUtf8());
}

// The main thread's stalls during the turn: the gaps of a 1 ms heartbeat, less the tick
// itself. Each delivered batch is applied in one turn of the event loop, so the longest
// stalls are the batches' costs.
void agentTurn(Store &store, const QTemporaryDir &dir)
{
    Host host;
    host.store = &store;
    host.agent = standIn(dir);
    Chat chat;
    chat.setHost(&host);
    QElapsedTimer clock;
    double firstStep = -1;
    int changes = 0;
    QObject::connect(&chat, &Chat::changed, [&] {
        ++changes;
        const auto &turns = chat.current().turns;
        if (firstStep < 0 && !turns.isEmpty() && turns.last().steps && !turns.last().steps->isEmpty())
            firstStep = double(clock.nsecsElapsed()) / 1e6;
    });
    std::vector<double> stalls;
    QElapsedTimer beat;
    QEventLoop loop;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        stalls.push_back(std::max(0.0, double(beat.nsecsElapsed()) / 1e6 - 1.0));
        beat.restart();
        if (!chat.running())
            loop.quit();
    });
    clock.start();
    beat.start();
    heartbeat.start(1);
    chat.send(QStringLiteral("Invoices this month?"));
    loop.exec();
    const double total = double(clock.nsecsElapsed()) / 1e6;
    std::printf("agent turn: %d changes; main-thread stalls p50 %.3f ms, p95 %.3f ms, max %.3f ms; "
                "first step %.1f ms; whole turn %.1f ms; %lld steps\n",
                changes, percentile(stalls, 0.5), percentile(stalls, 0.95), percentile(stalls, 1.0), firstStep, total,
                qlonglong(chat.current().turns.last().steps.value_or(QList<Step>()).size()));
}

QByteArray ask(QProcess &server, const QByteArray &line)
{
    server.write(line + '\n');
    while (!server.canReadLine())
        if (!server.waitForReadyRead(60000))
            return {};
    return server.readLine();
}

void mcpServer(const QString &exe)
{
    std::vector<double> first, list, search;
    for (int run = 0; run < 5; ++run) {
        QProcess server;
        QElapsedTimer clock;
        clock.start();
        server.start(exe, {QStringLiteral("--mcp"), QStringLiteral("--read-only")});
        ask(server, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})");
        first.push_back(double(clock.elapsed()));
        clock.restart();
        ask(server, R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_messages"}})");
        list.push_back(double(clock.elapsed()));
        clock.restart();
        ask(server, R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"search_mail","arguments":{"query":"invoice"}}})");
        search.push_back(double(clock.elapsed()));
        server.closeWriteChannel();
        server.waitForFinished(30000);
    }
    std::printf("mcp --read-only: first reply %.0f ms median (%.0f-%.0f), list_messages %.0f ms, search_mail %.0f ms\n",
                percentile(first, 0.5), percentile(first, 0), percentile(first, 1), percentile(list, 0.5),
                percentile(search, 0.5));
}

} // namespace

int main(int argc, char **argv)
{
    // The cache and the account list live in a throwaway home, which the server inherits.
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    QCoreApplication app(argc, argv);
    Account account;
    account.email = me;
    Accounts::save({account});
    Store store(QDir(Store::folder()).filePath(QStringLiteral("mail.sqlite")));
    fill(store);
    agentTurn(store, dir);
    if (argc > 1)
        mcpServer(QString::fromLocal8Bit(argv[1]));
    return 0;
}
