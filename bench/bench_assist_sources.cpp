// The Ask chat's sources over a 100,000-message cache with the newest 5,000 rows in
// memory: for questions of three rare, three common and eight common keywords, prints the
// longest time the main thread was busy while the sources were picked (p95; one frame is
// 16 ms), the time until they were ready (p50/p95), and beside them the same full-text
// query straight on SQLite (p50/p95), which the window would have waited for had the
// look-up run on its thread.
//
//   bench_assist_sources [folder]   (a throwaway folder is made when none is given)

#include "FullTextCache.h"

#include "assist/Assist.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace FullTextCache;

namespace {

constexpr int questionsPerKind = 20;

struct Timing {
    double busy;  // the longest stretch the main thread did not return to its loop
    double ready; // until the sources were there
};

QCoro::Task<> pick(QString question, Mailbox &box, QString path, QEventLoop &loop)
{
    co_await Assist::sources(std::move(question), {}, box, std::move(path), {}, QDateTime::currentDateTimeUtc());
    loop.quit();
}

// One question: a heartbeat on the main thread notes how long the loop was held at most.
Timing measure(Mailbox &box, const QString &path, const QString &question)
{
    QEventLoop loop;
    QElapsedTimer clock, beat;
    double longest = 0;
    QTimer heartbeat;
    heartbeat.setInterval(0);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longest = std::max(longest, double(beat.nsecsElapsed()) / 1e6);
        beat.restart();
    });
    clock.start();
    beat.start();
    heartbeat.start();
    auto task = pick(question, box, path, loop);
    longest = std::max(longest, double(beat.nsecsElapsed()) / 1e6);
    loop.exec();
    return {longest, double(clock.nsecsElapsed()) / 1e6};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir scratch;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    const QString path = folder + QStringLiteral("/sources.sqlite");
    const QStringList words = makeWords(4);
    Store store(path);
    if (store.all(1).isEmpty()) {
        std::printf("filling %d messages…\n", messageCount);
        std::fflush(stdout);
        fill(store, words, 150, 600);
    }
    Mailbox box;
    Account account;
    account.email = me;
    box.setAccounts({account});
    box.setMails(store.all(inMemory));
    Store::Lookup raw(path);

    std::mt19937 random(3);
    std::uniform_int_distribution<int> common(5, 60), rare(8000, int(words.size()) - 1);
    std::printf("%-18s %16s %22s %22s\n", "question", "main p95 (ms)", "ready p50/p95", "raw SQLite p50/p95");
    const QList<std::pair<const char *, std::pair<int, bool>>> kinds{
        {"3 rare keywords", {3, true}}, {"3 common keywords", {3, false}}, {"8 common keywords", {8, false}}};
    for (const auto &[name, kind] : kinds) {
        std::vector<double> busy, ready, direct;
        for (int q = 0; q < questionsPerKind; ++q) {
            QStringList picked;
            while (picked.size() < kind.first) {
                const QString word = words.at(kind.second ? rare(random) : common(random));
                if (!picked.contains(word))
                    picked.append(word);
            }
            const QString question = picked.join(u' ');
            const Timing timing = measure(box, path, question);
            busy.push_back(timing.busy);
            ready.push_back(timing.ready);
            QElapsedTimer clock;
            clock.start();
            raw.search(Assist::match(Assist::keywords(question)), 15);
            direct.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        std::printf("%-18s %16.1f %10.1f / %-9.1f %10.1f / %-9.1f\n", name, percentile(busy, 0.95), percentile(ready, 0.5),
                    percentile(ready, 0.95), percentile(direct, 0.5), percentile(direct, 0.95));
    }
    return 0;
}
