// The Ask chat's sources over a 100,000-message cache with the newest 5,000 rows in
// memory: for questions of three rare, three common and eight common keywords, prints the
// longest time the main thread was busy while the sources were picked (p95; one frame is
// 16 ms), the time until they were ready (p50/p95), and beside them the same full-text
// query straight on SQLite (p50/p95), which the window would have waited for had the
// look-up run on its thread. The main thread's CPU in its longest stretch is printed too:
// on a busy machine the wall clock also counts the time other programs held the cores. The
// aim, judged at the median of alternating pairs: that CPU time below one frame at p95.
//
//   bench_assist_sources [folder]   (a throwaway folder is made when none is given; exit
//                                    status 1 when the aim is missed)

#include "Aims.h"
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

constexpr int pairs = 5;

struct Timing {
    double busy;  // the longest stretch the main thread did not return to its loop
    double cpu;   // the CPU time the main thread spent in that stretch, at most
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
    double longest = 0, longestCpu = 0, beatCpu = Aims::threadCpuMs();
    const auto note = [&] {
        const double cpu = Aims::threadCpuMs();
        longest = std::max(longest, double(beat.nsecsElapsed()) / 1e6);
        longestCpu = std::max(longestCpu, cpu - beatCpu);
        beat.restart();
        beatCpu = cpu;
    };
    QTimer heartbeat;
    heartbeat.setInterval(0);
    QObject::connect(&heartbeat, &QTimer::timeout, note);
    clock.start();
    beat.start();
    beatCpu = Aims::threadCpuMs();
    heartbeat.start();
    auto task = pick(question, box, path, loop);
    note();
    loop.exec();
    note();
    return {longest, longestCpu, double(clock.nsecsElapsed()) / 1e6};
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
    const auto question = [&](int count, bool rareWords) {
        QStringList picked;
        while (picked.size() < count) {
            const QString word = words.at(rareWords ? rare(random) : common(random));
            if (!picked.contains(word))
                picked.append(word);
        }
        return picked.join(u' ');
    };
    const auto direct = [&](const QString &text) {
        QElapsedTimer clock;
        clock.start();
        raw.search(Assist::match(Assist::keywords(text)), 15);
        return double(clock.nsecsElapsed()) / 1e6;
    };
    std::printf("%-18s %16s %16s %22s %22s\n", "question", "main p95 (ms)", "main CPU p95", "ready p50/p95",
                "raw SQLite p50/p95");
    const QList<std::pair<const char *, std::pair<int, bool>>> kinds{
        {"3 rare keywords", {3, true}}, {"3 common keywords", {3, false}}, {"8 common keywords", {8, false}}};
    for (const auto &[name, kind] : kinds) {
        std::vector<double> busy, cpu, ready, straight;
        for (int q = 0; q < questionsPerKind; ++q) {
            const QString text = question(kind.first, kind.second);
            const Timing timing = measure(box, path, text);
            busy.push_back(timing.busy);
            cpu.push_back(timing.cpu);
            ready.push_back(timing.ready);
            straight.push_back(direct(text));
        }
        std::printf("%-18s %16.1f %16.1f %10.1f / %-9.1f %10.1f / %-9.1f\n", name, percentile(busy, 0.95),
                    percentile(cpu, 0.95), percentile(ready, 0.5), percentile(ready, 0.95), percentile(straight, 0.5),
                    percentile(straight, 0.95));
    }
    // The aim, at the median of alternating pairs: the three kinds of question in turn, the
    // main thread's CPU in its longest stretch below one frame at p95; the anchor is the
    // same look-up straight on SQLite.
    std::vector<QStringList> rounds;
    for (int r = 0; r < 2 * pairs; ++r) {
        QStringList texts;
        for (int q = 0; q < 3 * questionsPerKind; ++q)
            texts.append(question(q % 3 == 2 ? 8 : 3, q % 3 == 0));
        rounds.push_back(texts);
    }
    size_t next = 0;
    const Aims::Pairs figures = Aims::alternate(pairs, [&](bool measured) {
        std::vector<double> times;
        for (const QString &text : rounds[next])
            times.push_back(measured ? measure(box, path, text).cpu : direct(text));
        ++next;
        return percentile(times, 0.95);
    });
    return Aims::atMost("assistant sources, main-thread CPU p95 < 16 ms (anchor: the look-up straight on SQLite)", figures,
                        16, "ms", true)
               ? 0
               : 1;
}
