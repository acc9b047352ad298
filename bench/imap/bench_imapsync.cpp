// First sync of one large folder from a local Dovecot into a scratch cache, beside the
// anchors measured in the same run against the same messages: a plain FETCH of the
// header fields the rows are made of (by our connection, and by Python's imaplib), a
// plain FETCH of what the snippets are read from, and mbsync (FSync off) copying the
// whole folder. The messages are the corpus of
// bench/make_corpus.py; from 50,000 on the server stores them as sdbox (a maildir that
// large makes every session of the server slow to start). After one untimed round that
// brings the messages into the server's caches, the engine and its anchors run in
// alternating rounds, each in a child process of its own (so each one's peak resident
// size is its own), and every aim is judged at the median of the pairs, the worst pair
// and the load beside it. Run as root: the private Dovecot needs it.
//
//   bench_imapsync [messages]      (default 10000)
#include "BenchDovecot.h"
#include "../Aims.h"

#include "imap/IMAPConnection.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "platform/Paths.h"
#include "sync/Sync.h"

#include <QEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QThread>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int pairs = 5;
const QString headerItems = QStringLiteral(
    "(UID FLAGS INTERNALDATE BODY.PEEK[HEADER.FIELDS (FROM TO CC REPLY-TO SUBJECT MESSAGE-ID REFERENCES IN-REPLY-TO "
    "LIST-ID LIST-UNSUBSCRIBE X-AUTOREPLY X-AUTORESPOND PRECEDENCE AUTO-SUBMITTED)])");
const QString partialItems = QStringLiteral("(UID BODY.PEEK[]<0.16384>)");
// A client we did not write: Python's imaplib asking for the same header fields, its clock
// started after its SELECT, as the engine's is.
const char *imaplibFetch = R"(
import imaplib, ssl, sys, time
port, password, ca, items = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
imap = imaplib.IMAP4_SSL('127.0.0.1', port, ssl_context=ssl.create_default_context(cafile=ca))
imap.authenticate('PLAIN', lambda _: b'\0tester\0' + password.encode())  # the password is not ASCII
imap.select('INBOX')
began = time.monotonic()
status, data = imap.uid('FETCH', '1:*', items)
took = time.monotonic() - began
print('{"time": %f, "messages": %d}' % (took, sum(1 for d in data if isinstance(d, tuple))))
imap.logout()
)";

double seconds(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The main thread's slices: how long the handling of each event it dispatches takes,
// from the moment the event is handed to its receiver until that returns (events sent
// while handling one belong to its slice). Time spent waiting for events is in none.
class TimedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    struct Slice {
        double ms = 0;
        double cpu = 0;    // of it, this thread's CPU time
        double queued = 0; // of it, waiting for a CPU (the rest it was blocked)
        QString what; // the event type and the receiver's class
    };
    bool recording = false;
    qint64 events = 0;
    qint64 over16 = 0;
    qint64 cpuOver16 = 0;
    std::vector<Slice> longest; // the 10 longest, longest first

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!recording || m_depth > 0 || QThread::currentThread() != thread())
            return nested(receiver, event);
        QElapsedTimer clock;
        clock.start();
        // Read before: handling may delete the event and its receiver.
        const int type = event->type();
        const char *name = receiver ? receiver->metaObject()->className() : "?";
        const double cpuStart = threadCpuMs();
        const double queuedStart = queuedMs();
        const bool handled = nested(receiver, event);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        const double cpu = threadCpuMs() - cpuStart;
        const double queued = queuedMs() - queuedStart;
        ++events;
        if (ms > 16)
            ++over16;
        if (cpu > 16)
            ++cpuOver16;
        if (longest.size() < 10 || ms > longest.back().ms) {
            const char *kind = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
            longest.push_back({ms, cpu, queued, QLatin1String(kind ? kind : "user event") + QStringLiteral(" to ") + QLatin1String(name)});
            std::sort(longest.begin(), longest.end(), [](const Slice &a, const Slice &b) { return a.ms > b.ms; });
            if (longest.size() > 10)
                longest.pop_back();
        }
        return handled;
    }

private:
    // This thread's time spent runnable but waiting for a CPU (the scheduler's statistics).
    static double queuedMs()
    {
        QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
        if (!stats.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = stats.readAll().split(' ');
        return fields.size() >= 2 ? fields.at(1).toDouble() / 1e6 : 0;
    }
    static double threadCpuMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }
    bool nested(QObject *receiver, QEvent *event)
    {
        ++m_depth;
        const bool handled = QCoreApplication::notify(receiver, event);
        --m_depth;
        return handled;
    }
    int m_depth = 0;
};

// A child round: the engine's first sync into a fresh cache, or a plain FETCH. Prints
// one JSON object.
int round(const QStringList &args)
{
    const QString kind = args.value(0);
    Paths::redirect(args.value(1));
    const int port = args.value(2).toInt();
    const QString password = args.value(3);
    const int count = args.value(4).toInt();
    QJsonObject out;
    if (kind == QLatin1String("fetch")) {
        IMAPConnection plain(QStringLiteral("127.0.0.1"), port);
        Async::wait(plain.open());
        Async::wait(plain.login(QStringLiteral("tester"), password));
        Async::wait(plain.run(QStringLiteral("SELECT INBOX")));
        QElapsedTimer clock;
        clock.start();
        const auto fetched = IMAPParse::untagged(Async::wait(plain.run(QStringLiteral("UID FETCH 1:* ") + args.value(5))));
        out[QStringLiteral("time")] = seconds(clock);
        out[QStringLiteral("messages")] = qint64(fetched.size());
        out[QStringLiteral("peak")] = peakMegabytes();
    } else {
        // The engine paired with the window's state, as the program pairs them: the
        // main thread's slices include what the list does with the rows.
        Mailbox box;
        Sync sync(box, args.value(5));
        PasswordOnly requests{password};
        IMAPSync engine(requests);
        sync.useIMAP(engine);
        box.visibleModel();
        engine.firstSyncLimit = count;
        const Account account = benchAccount(port);
        QElapsedTimer clock;
        double selected = -1, first = -1, rows = -1;
        QObject::connect(&engine, &IMAPSync::inboxCounted, [&] {
            if (selected < 0)
                selected = seconds(clock);
        });
        QObject::connect(&engine, &IMAPSync::stored, [&](const QString &, int written) {
            if (first < 0 && written >= 100)
                first = seconds(clock);
            if (written == count)
                rows = seconds(clock);
        });
        auto *app = static_cast<TimedApplication *>(QCoreApplication::instance());
        app->recording = true;
        clock.start();
        Async::wait(engine.once(account));
        app->recording = false;
        out[QStringLiteral("complete")] = seconds(clock);
        out[QStringLiteral("selected")] = selected;
        out[QStringLiteral("first")] = first;
        out[QStringLiteral("rows")] = rows;
        QJsonArray slices;
        for (const auto &slice : app->longest)
            slices.append(QJsonObject{{QStringLiteral("ms"), slice.ms}, {QStringLiteral("cpu"), slice.cpu}, {QStringLiteral("queued"), slice.queued},
                                      {QStringLiteral("what"), slice.what}});
        out[QStringLiteral("slices")] = slices;
        out[QStringLiteral("over16")] = app->over16;
        out[QStringLiteral("cpuOver16")] = app->cpuOver16;
        out[QStringLiteral("events")] = app->events;
        // The sync's peak, before the check below reads every row back at once.
        out[QStringLiteral("peak")] = peakMegabytes();
        out[QStringLiteral("messages")] = qint64(sync.store().all(count + 10).size());
        out[QStringLiteral("listed")] = qint64(box.mails().size());
    }
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout); // before the engine's teardown
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    TimedApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--round")
        return round(app.arguments().mid(2));
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const bool sdbox = count >= 50000;
    QTemporaryDir sandbox;
    Paths::redirect(sandbox.path());
    BenchDovecot dovecot;
    if (!dovecot.start(sdbox))
        return 1;
    const int port = dovecot.port;
    const QString &folder = dovecot.folder;
    const QString &password = dovecot.password;
    if (!dovecot.deliverCorpus(count)) {
        dovecot.stop();
        return 1;
    }

    // One round in a process of its own, its figures read from the JSON line it prints. The
    // engine's rounds run under TIDEWICK_BENCH_WRAP when set (a profiler: "heaptrack -o /tmp/x").
    const QStringList wrap = qEnvironmentVariable("TIDEWICK_BENCH_WRAP").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto child = [&](const QStringList &args) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList command = QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--round")} + args;
        if (args.value(0) == QLatin1String("engine"))
            command = wrap + command;
        process.start(command.first(), command.mid(1));
        process.waitForFinished(-1);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            std::fprintf(stderr, "a %s round ended with status %d%s\n", qPrintable(args.value(0)), process.exitCode(),
                         process.exitStatus() == QProcess::CrashExit ? " (crashed)" : "");
        // The round's figures are its one JSON line; a wrapper may print around it.
        for (const QByteArray &line : process.readAllStandardOutput().split('\n'))
            if (line.startsWith('{'))
                return QJsonDocument::fromJson(line).object();
        return QJsonObject();
    };
    const QStringList common{sandbox.path(), QString::number(port), password, QString::number(count)};
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    const auto runImaplib = [&]() -> double {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(python, {QStringLiteral("-c"), QString::fromUtf8(imaplibFetch), QString::number(port), password,
                               folder + QStringLiteral("/ca.pem"), headerItems});
        process.waitForFinished(-1);
        const QJsonObject r = QJsonDocument::fromJson(process.readAllStandardOutput().trimmed()).object();
        if (process.exitCode() != 0 || r[QStringLiteral("messages")].toInt() != count) {
            std::fprintf(stderr, "imaplib: status %d, %d messages\n", process.exitCode(), r[QStringLiteral("messages")].toInt());
            return -1;
        }
        return r[QStringLiteral("time")].toDouble(-1);
    };
    // One untimed round of each plain FETCH first: the server reads every file once.
    for (const QString &items : {headerItems, partialItems}) {
        const QJsonObject warm = child(QStringList{QStringLiteral("fetch")} + common + QStringList{items});
        if (warm[QStringLiteral("messages")].toInt() != count) {
            std::fprintf(stderr, "a plain FETCH brought %d messages, not %d\n", warm[QStringLiteral("messages")].toInt(), count);
            dovecot.stop();
            return 1;
        }
    }
    // What a pass spends before it can ask for anything: connecting with TLS and signing in.
    std::vector<double> signIn;
    for (int i = 0; i < pairs; ++i) {
        QElapsedTimer clock;
        clock.start();
        IMAPConnection connection(QStringLiteral("127.0.0.1"), port);
        Async::wait(connection.open());
        Async::wait(connection.login(QStringLiteral("tester"), password));
        signIn.push_back(seconds(clock));
    }

    // mbsync copies the folder into a fresh maildir each round; without fsync, as the
    // cache here does not sync to disk either.
    const QString mbsyncPath = QStandardPaths::findExecutable(QStringLiteral("mbsync"));
    const auto runMbsync = [&]() -> double {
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
        if (status != 0 || copied != count) {
            std::fprintf(stderr, "mbsync: status %d, %lld messages\n", status, static_cast<long long>(copied));
            return -1;
        }
        return time;
    };

    // Each round runs the engine's first sync and its anchors (the plain FETCHes, mbsync
    // and imaplib) each in a process of its own; the engine first in even rounds, last in odd
    // ones.
    Aims::Pairs rows, withSnippets, partial, byImaplib;
    std::vector<double> firstRows, header;
    double fetchPeak = 0, enginePeak = 0;
    qsizetype stored = 0;
    QList<std::pair<double, QString>> slices;
    QStringList over16;
    rows.loadBefore = withSnippets.loadBefore = partial.loadBefore = byImaplib.loadBefore = Aims::load();
    for (int i = 0; i < pairs; ++i) {
        const auto engine = [&] {
            const QJsonObject r = child(QStringList{QStringLiteral("engine")} + common
                                        + QStringList{sandbox.filePath(QStringLiteral("bench%1.db").arg(i))});
            const double selected = r[QStringLiteral("selected")].toDouble();
            withSnippets.measured.push_back(r[QStringLiteral("complete")].toDouble(-1));
            partial.measured.push_back(r[QStringLiteral("complete")].toDouble(-1));
            if (r[QStringLiteral("first")].toDouble(-1) >= 0)
                firstRows.push_back((r[QStringLiteral("first")].toDouble() - selected) * 1e3);
            rows.measured.push_back(r[QStringLiteral("rows")].toDouble(-1) >= 0 ? r[QStringLiteral("rows")].toDouble() - selected : -1);
            byImaplib.measured.push_back(rows.measured.back());
            enginePeak = std::max(enginePeak, r[QStringLiteral("peak")].toDouble());
            for (const QJsonValue &v : r[QStringLiteral("slices")].toArray())
                slices.append({v[QStringLiteral("ms")].toDouble(), QStringLiteral("(on the CPU %1 ms, waiting for one %3 ms)  %2")
                                                                      .arg(v[QStringLiteral("cpu")].toDouble(), 0, 'f', 1)
                                                                      .arg(v[QStringLiteral("what")].toString())
                                                                      .arg(v[QStringLiteral("queued")].toDouble(), 0, 'f', 1)});
            over16 << QStringLiteral("%1 of %2 (%3 on the CPU)")
                          .arg(r[QStringLiteral("over16")].toInteger())
                          .arg(r[QStringLiteral("events")].toInteger())
                          .arg(r[QStringLiteral("cpuOver16")].toInteger());
            stored = r[QStringLiteral("messages")].toInteger();
        };
        const auto anchors = [&] {
            const QJsonObject h = child(QStringList{QStringLiteral("fetch")} + common + QStringList{headerItems});
            const QJsonObject p = child(QStringList{QStringLiteral("fetch")} + common + QStringList{partialItems});
            header.push_back(h[QStringLiteral("time")].toDouble(-1));
            rows.anchor.push_back(header.back());
            partial.anchor.push_back(p[QStringLiteral("time")].toDouble(-1));
            fetchPeak = std::max(fetchPeak, h[QStringLiteral("peak")].toDouble());
            withSnippets.anchor.push_back(mbsyncPath.isEmpty() ? -1 : runMbsync());
            byImaplib.anchor.push_back(python.isEmpty() ? -1 : runImaplib());
        };
        if (i % 2 == 0) {
            engine();
            anchors();
        } else {
            anchors();
            engine();
        }
    }
    rows.loadAfter = withSnippets.loadAfter = partial.loadAfter = byImaplib.loadAfter = Aims::load();
    std::sort(slices.begin(), slices.end(), [](const auto &a, const auto &b) { return a.first > b.first; });

    std::printf("%d messages of make_corpus.py (%s)\n", count, sdbox ? "sdbox" : "maildir");
    std::printf("connecting with TLS and signing in: median %.0f ms, worst %.0f ms\n", Aims::median(signIn) * 1e3,
                Aims::worst(signIn) * 1e3);
    std::printf("first 100 rows stored after the SELECT's answer (aim 150 ms): median %.0f ms, worst %.0f ms\n",
                Aims::median(firstRows), Aims::worst(firstRows));
    // The anchor's clock starts after its SELECT; so does the engine's.
    Aims::ratioAtMost("first sync, rows stored after the SELECT's answer in at most 2x the time of a plain FETCH of "
                      "their header fields (0.5x its rate)",
                      rows, 2.0, "s");
    if (python.isEmpty())
        std::printf("anchor imaplib: python3 not installed\n");
    else
        Aims::ratioAtMost("first sync, rows stored after the SELECT's answer in at most 2.5x the time of Python's imaplib "
                          "fetching their header fields (0.4x its rate)",
                          byImaplib, 2.5, "s");
    if (mbsyncPath.isEmpty())
        std::printf("anchor mbsync: not installed\n");
    else
        Aims::ratioAtMost("first sync, snippets too, in at most 0.67x the time of mbsync copying the folder (FSync no; "
                          "1.5x its rate)",
                          withSnippets, 1.0 / 1.5, "s");
    // For scale: the engine's whole pass against a plain FETCH of the bytes snippets are
    // read from.
    std::printf("first sync with snippets over a plain FETCH of BODY[]<0.16384>: median ratio %.2fx, worst pair %.2fx\n",
                Aims::median(partial.ratios()), Aims::worst(partial.ratios()));
    std::printf("peak resident, first sync: %.0f MB (aim %.0f, twice the plain FETCH's %.0f MB)\n", enginePeak,
                2 * fetchPeak, fetchPeak);
    std::printf("main-thread slices over 16 ms, per round: %s events (aim none)\n", qPrintable(over16.join(", ")));
    std::printf("longest main-thread slices during the sync (aim under 16 ms):\n");
    for (qsizetype i = 0; i < std::min<qsizetype>(8, slices.size()); ++i)
        std::printf("  %8.1f ms  %s\n", slices[i].first, qPrintable(slices[i].second));
    std::printf("rows in the cache: %lld\n", static_cast<long long>(stored));
    dovecot.stop();
    return stored == count ? 0 : 1;
}
