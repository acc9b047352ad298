// The search suggestions over a 100,000-message cache with the newest 5,000 rows in
// memory: for typed prefixes of one to four letters and for two-word queries, prints
// the longest time the main thread was busy during one update (p95; one frame is
// 16 ms), the time from the end of the typing pause until the rows show (p50/p95), and
// beside them the same full-text query run straight on SQLite (p50/p95), which is what
// the window would have waited for had the look-up run on its own thread. The main
// thread's CPU time in its longest stretch is printed too: on a busy machine the wall
// clock also counts the time other programs held the cores.
//
//   bench_suggest [folder]   (a throwaway folder is made when none is given)

#include "Aims.h"
#include "FullTextCache.h"

#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "views/main/Suggest.h"
#include "views/main/SuggestLookup.h"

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

using Aims::threadCpuMs;

constexpr int queriesPerKind = 30;
constexpr int pairs = 5;

struct Timing {
    double busy;  // the longest stretch the main thread did not return to its loop
    double cpu;   // the CPU time the main thread spent in that stretch, at most
    double shown; // from the end of the pause until the rows were set
};

// One update: a heartbeat on the main thread notes how long the loop was held at most.
Timing measure(Suggest &suggest, const QString &text)
{
    QEventLoop loop;
    QElapsedTimer clock, beat;
    double longest = 0, longestCpu = 0, shown = 0, beatCpu = threadCpuMs();
    const auto note = [&] {
        const double cpu = threadCpuMs();
        longest = std::max(longest, double(beat.nsecsElapsed()) / 1e6);
        longestCpu = std::max(longestCpu, cpu - beatCpu);
        beat.restart();
        beatCpu = cpu;
    };
    QTimer heartbeat;
    heartbeat.setInterval(0);
    QObject::connect(&heartbeat, &QTimer::timeout, note);
    const auto done = QObject::connect(&suggest, &Suggest::updated, [&] {
        shown = double(clock.nsecsElapsed()) / 1e6 - Suggest::pauseMs;
        note();
        loop.quit();
    });
    clock.start();
    beat.start();
    beatCpu = threadCpuMs();
    heartbeat.start();
    suggest.update(text, true);
    loop.exec();
    QObject::disconnect(done);
    return {longest, longestCpu, shown};
}

std::vector<double> rawTimes(Store::Lookup &raw, const QStringList &texts)
{
    std::vector<double> times;
    for (const QString &text : texts) {
        QElapsedTimer clock;
        clock.start();
        raw.search(Suggest::prefixMatch(text.split(u' ')), Suggest::hitLimit);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir scratch;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    const QString path = folder + QStringLiteral("/suggest.sqlite");
    const QStringList words = makeWords();
    Store store(path);
    if (store.all(1).isEmpty()) {
        std::printf("filling %d messages…\n", messageCount);
        std::fflush(stdout);
        fill(store, words, 300, 300);
    }
    Mailbox box;
    Account account;
    account.email = me;
    box.setAccounts({account});
    box.setMails(store.all(inMemory));
    SuggestLookup lookup(path);
    Suggest::setSource(&lookup);
    Suggest suggest(box);
    Store::Lookup raw(path);

    std::mt19937 random(3);
    std::uniform_int_distribution<int> common(20, 800);
    std::printf("%-12s %14s %14s %22s %22s\n", "typed", "main p95 (ms)", "main CPU p95", "rows shown p50/p95",
                "raw SQLite p50/p95");
    for (int letters = 1; letters <= 5; ++letters) {
        QStringList texts;
        for (int i = 0; i < queriesPerKind; ++i) {
            const QString word = words.at(common(random));
            texts.append(letters <= 4 ? word.left(letters) : word + u' ' + words.at(common(random)).left(3));
        }
        std::vector<double> busy, cpu, shown;
        for (const QString &text : texts) {
            const Timing timing = measure(suggest, text);
            busy.push_back(timing.busy);
            cpu.push_back(timing.cpu);
            shown.push_back(timing.shown);
        }
        const std::vector<double> direct = rawTimes(raw, texts);
        const QByteArray kind = letters <= 4 ? QByteArray::number(letters) + " letters" : QByteArray("two words");
        std::printf("%-12s %14.1f %14.1f %10.1f / %-9.1f %10.1f / %-9.1f\n", kind.constData(), percentile(busy, 0.95),
                    percentile(cpu, 0.95), percentile(shown, 0.5), percentile(shown, 0.95), percentile(direct, 0.5),
                    percentile(direct, 0.95));
    }
    // The aim: one letter typed, the main thread's CPU in its longest stretch (p95 of a
    // round) below one frame, in rounds alternating with the raw look-up of the same text.
    std::vector<QStringList> rounds;
    for (int r = 0; r < 2 * pairs; ++r) {
        QStringList texts;
        for (int i = 0; i < queriesPerKind; ++i)
            texts.append(words.at(common(random)).left(1));
        rounds.push_back(texts);
    }
    size_t next = 0;
    const Aims::Pairs figures = Aims::alternate(pairs, [&](bool measured) {
        const QStringList &texts = rounds[next++];
        if (!measured)
            return percentile(rawTimes(raw, texts), 0.95);
        std::vector<double> cpu;
        for (const QString &text : texts)
            cpu.push_back(measure(suggest, text).cpu);
        return percentile(cpu, 0.95);
    });
    Suggest::setSource(nullptr);
    return Aims::atMost("search suggestions, one letter typed: main-thread CPU p95 < 16 ms (anchor: the raw look-up's wall "
                        "time p95)",
                        figures, 16, "ms", true)
               ? 0
               : 1;
}
