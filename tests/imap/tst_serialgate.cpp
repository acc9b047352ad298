// The per-account gate: order, results, failures and cancelled waiters.
#include "imap/SerialGate.h"
#include "platform/Clock.h"

#include <QTest>

using namespace std::chrono_literals;

// Runs coroutine jobs through a SerialGate and records when they enter and leave. Each test starts
// several jobs before awaiting the first, so that the later ones really queue, then checks order,
// results and that the gate ends idle. Pauses on the system clock keep a job inside while others
// wait.
class TestSerialGate : public QObject {
    Q_OBJECT

    static QCoro::Task<> pause(std::chrono::milliseconds ms) { co_await SystemClock().sleep(ms); }

private slots:
    void jobsNeverOverlapAndKeepTheirOrder()
    {
        SerialGate gate;
        QStringList events;
        int inside = 0, most = 0;
        // Makes a job that counts itself in and out. `name` and `ms` are captured by value because
        // the job may run long after this call has returned; the counters are shared by reference.
        auto job = [&](QString name, std::chrono::milliseconds ms) {
            return [&, name, ms]() -> QCoro::Task<QString> {
                // Two jobs inside at once would push `most` to 2.
                most = std::max(most, ++inside);
                events << name + QStringLiteral(" in");
                co_await pause(ms);
                events << name + QStringLiteral(" out");
                --inside;
                co_return name;
            };
        };
        auto all = [&]() -> QCoro::Task<QStringList> {
            // The first job takes longest: if they overlapped, b would be out after 1 ms, well
            // ahead of a at 30 ms.
            auto a = gate.run(job(QStringLiteral("a"), 30ms));
            auto b = gate.run(job(QStringLiteral("b"), 1ms));
            auto c = gate.run(job(QStringLiteral("c"), 10ms));
            QStringList results;
            results << co_await std::move(a) << co_await std::move(b) << co_await std::move(c);
            co_return results;
        };
        QCOMPARE(Async::wait(all()), (QStringList{"a", "b", "c"}));
        QCOMPARE(most, 1);
        QCOMPARE(events, (QStringList{"a in", "a out", "b in", "b out", "c in", "c out"}));
        QVERIFY(!gate.busy());
    }

    void aFailureReachesItsCallerOnly()
    {
        SerialGate gate;
        auto failing = []() -> QCoro::Task<int> {
            // The pause keeps the first job inside, so the second is already queued when the
            // exception is thrown.
            co_await pause(5ms);
            throw std::runtime_error("boom");
        };
        auto fine = []() -> QCoro::Task<int> { co_return 7; };
        auto both = [&]() -> QCoro::Task<int> {
            auto first = gate.run(failing);
            auto second = gate.run(fine);
            bool threw = false;
            try {
                co_await std::move(first);
            } catch (const std::runtime_error &) {
                threw = true;
            }
            // 7 needs both: the exception reached the first caller, and the gate still let the
            // second job through. Without the exception the result is -1.
            co_return threw ? co_await std::move(second) : -1;
        };
        QCOMPARE(Async::wait(both()), 7);
    }

    void aCancelledWaiterLeavesTheQueue()
    {
        SerialGate gate;
        Async::CancelToken token;
        bool secondRan = false, thirdRan = false, firstFinished = false, cancelled = false;
        int queuedBefore = 0;
        auto body = [&]() -> QCoro::Task<> {
            // Shares its token with the second job, so one cancel meets a job already inside and
            // one still waiting; the third has no token.
            auto first = gate.run([&]() -> QCoro::Task<> {
                co_await pause(30ms);
                firstFinished = true;
            }, token);
            auto second = gate.run([&]() -> QCoro::Task<> {
                secondRan = true;
                co_return;
            }, token);
            auto third = gate.run([&]() -> QCoro::Task<> {
                thirdRan = true;
                co_return;
            });
            // A QCoro task starts at once, so the first job is already inside its pause and only
            // the other two are counted.
            queuedBefore = gate.queued();
            token.cancel();
            try {
                co_await std::move(second);
            } catch (const Async::Cancelled &) {
                cancelled = true;
            }
            // The job already inside runs to its end despite the cancelled token, and the third
            // then gets its turn.
            co_await std::move(first);
            co_await std::move(third);
        };
        Async::wait(body());
        QCOMPARE(queuedBefore, 2);
        QVERIFY(cancelled);
        QVERIFY(firstFinished);
        QVERIFY(!secondRan);
        QVERIFY(thirdRan);
        QVERIFY(!gate.busy());
    }
};

QTEST_GUILESS_MAIN(TestSerialGate)
#include "tst_serialgate.moc"
