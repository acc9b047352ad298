// The writes of a fetch: told in the order made once committed, in slices, never after a
// failed one; and the back-pressure that holds the reading of replies.
#include "imap/PendingWrites.h"

#include "platform/Async.h"

#include <QPromise>
#include <QTest>

#include <memory>
#include <time.h>
#include <stdexcept>

namespace {

// A write the test commits or fails when it likes.
struct Write {
    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
    Write() { promise->start(); }
    QFuture<void> future() const { return promise->future(); }
    void commit() { promise->finish(); }
    void fail()
    {
        promise->setException(std::make_exception_ptr(std::runtime_error("disk full")));
        promise->finish();
    }
};

QList<Mail> rows(int count, const QString &prefix)
{
    QList<Mail> made;
    for (int i = 0; i < count; ++i) {
        Mail mail;
        mail.gid = QStringLiteral("%1%2|INBOX").arg(prefix).arg(i);
        made << mail;
    }
    return made;
}

// Runs the event loop until `done` or a few seconds have passed.
void settle(const std::function<bool()> &done = [] { return false; })
{
    (void)QTest::qWaitFor(done, 200);
}

} // namespace

class TestPendingWrites : public QObject {
    Q_OBJECT

    // What was told, in order: "batch N", "rows <first gid> xN", "snippets N", "shown N".
    QStringList told;

    std::unique_ptr<PendingWrites> made(qsizetype slice = 250)
    {
        told.clear();
        auto writes = std::make_unique<PendingWrites>(slice);
        connect(writes.get(), &PendingWrites::batchCommitted, this, [this](qsizetype b) { told << QStringLiteral("batch %1").arg(b); });
        connect(writes.get(), &PendingWrites::rowsCommitted, this, [this](const QList<Mail> &r) {
            told << QStringLiteral("rows %1 x%2").arg(r.front().gid.section(u'|', 0, 0)).arg(r.size());
        });
        connect(writes.get(), &PendingWrites::snippetsCommitted, this,
                [this](const QList<std::pair<QString, QString>> &s) { told << QStringLiteral("snippets %1").arg(s.size()); });
        connect(writes.get(), &PendingWrites::shown, this, [this](int n) { told << QStringLiteral("shown %1").arg(n); });
        return writes;
    }

private slots:
    // A later write committed first waits for the earlier one: the window hears them in
    // the order the replies came, each batch's progress before its rows.
    void toldInTheOrderMade()
    {
        auto writes = made();
        Write first, second;
        writes->add({first.future(), {}, rows(2, "a"), {}, 2, 0});
        writes->add({second.future(), {}, rows(1, "b"), {{"b0|INBOX", "hi"}}, 3, 1});
        // Nothing written: told in its turn, after the others.
        writes->add({{}, {}, {}, {}, -1, -1});
        second.commit();
        settle();
        QVERIFY(told.isEmpty());
        first.commit();
        Async::wait(writes->drained(0, 0));
        QCOMPARE(told, (QStringList{"batch 0", "rows a0 x2", "shown 2", "batch 1", "rows b0 x1", "snippets 1", "shown 3"}));
    }

    // A large write is told a slice at a time; its snippets and count after the last slice.
    void aLargeWriteIsToldInSlices()
    {
        auto writes = made(250);
        Write write;
        writes->add({write.future(), {}, rows(600, "r"), {{"r0|INBOX", "x"}}, 600, -1});
        write.commit();
        Async::wait(writes->drained(0, 0));
        QCOMPARE(told, (QStringList{"rows r0 x250", "rows r250 x250", "rows r500 x100", "snippets 1", "shown 600"}));
    }

    // With a step budget, slices grow while steps cost little of this thread's time (at
    // most twice the last, up to the largest), and fall back as soon as one costs more.
    void slicesFollowTheStepBudget()
    {
        auto writes = made(100);
        writes->setStepBudget(std::chrono::milliseconds(20), 800);
        // Burns this thread's time (not the clock's: a busy machine takes longer, not more).
        const auto threadMs = [] {
            timespec now{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
        };
        int steps = 0;
        connect(writes.get(), &PendingWrites::rowsCommitted, this, [&] {
            if (++steps < 4)
                return;
            for (const double start = threadMs(); threadMs() - start < 200;) {
            }
        });
        Write write;
        writes->add({write.future(), {}, rows(1700, "r"), {}, -1, -1});
        write.commit();
        Async::wait(writes->drained(0, 0));
        QCOMPARE(told, (QStringList{"rows r0 x100", "rows r100 x200", "rows r300 x400", "rows r700 x800", "rows r1500 x100",
                                    "rows r1600 x100"}));
        QCOMPARE(writes->slice(), 100);
    }

    // A failed write is kept; nothing of it or after it is told, and its batch is not
    // reported stored (the position must not pass rows that are not there). A failed rows'
    // write counts though the snippets' write after it went through.
    void nothingIsToldAfterAFailure_data()
    {
        QTest::addColumn<bool>("rowsFail"); // else the entry's last write fails
        QTest::newRow("the last write") << false;
        QTest::newRow("the rows' write, the snippets' went through") << true;
    }
    void nothingIsToldAfterAFailure()
    {
        QFETCH(bool, rowsFail);
        auto writes = made();
        Write ok, rowsWrite, last, after;
        writes->add({ok.future(), {}, rows(1, "a"), {}, 1, 0});
        writes->add({last.future(), rowsWrite.future(), rows(1, "b"), {{"b0|INBOX", "x"}}, 2, 1});
        writes->add({after.future(), {}, rows(1, "c"), {}, 3, 2});
        ok.commit();
        if (rowsFail) {
            rowsWrite.fail();
            last.commit();
        } else {
            rowsWrite.commit();
            last.fail();
        }
        after.commit();
        Async::wait(writes->drained(0, 0));
        QVERIFY(writes->failure());
        QCOMPARE(told, (QStringList{"batch 0", "rows a0 x1", "shown 1"}));
    }

    // The reading waits while more than `unwritten` writes are uncommitted, and while more
    // than `untold` committed ones are not told yet.
    void drainedHoldsTheReading()
    {
        auto writes = made();
        Write a, b, c;
        for (Write *w : {&a, &b, &c})
            writes->add({w->future(), {}, rows(1, "r"), {}, -1, -1});
        // Named lambdas: a coroutine's frame refers to its lambda, which must outlive it.
        bool through = false;
        const auto wait = [&]() -> QCoro::Task<> {
            co_await writes->drained(1, 8);
            through = true;
        };
        auto waiting = wait();
        settle();
        QVERIFY(!through);
        c.commit(); // two still wait
        settle();
        QVERIFY(!through);
        a.commit();
        settle([&] { return through; });
        QVERIFY(through);

        // Committed and untold: held until told down to `untold`.
        b.commit();
        bool allTold = false;
        const auto tell = [&]() -> QCoro::Task<> {
            co_await writes->drained(0, 0);
            allTold = true;
        };
        auto telling = tell();
        settle([&] { return allTold; });
        QVERIFY(allTold);
        QCOMPARE(told.size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestPendingWrites)
#include "tst_pendingwrites.moc"
