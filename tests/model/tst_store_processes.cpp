#include "model/Store.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

// Two processes of the program (the window and the --mcp server) on one cache file at
// once: each waits for the other's write lock instead of failing, and no write is lost.
class TestStoreProcesses : public QObject {
    Q_OBJECT

private slots:
    void writersAndAReaderOnOneNewFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mail.sqlite"));
        const QString peer = qEnvironmentVariable("STORE_PEER");
        QVERIFY(!peer.isEmpty());

        constexpr int count = 1500;
        const QList<QStringList> runs = {
            {"write", path, "one", QString::number(count), "25"},
            {"write", path, "two", QString::number(count), "40"},
            {"read", path, "150"},
        };
        // All start before any has opened the file: creating the schema races too.
        std::vector<std::unique_ptr<QProcess>> processes;
        for (const QStringList &arguments : runs) {
            processes.push_back(std::make_unique<QProcess>());
            processes.back()->start(peer, arguments);
        }
        for (auto &process : processes) {
            QVERIFY(process->waitForFinished(120000));
            QVERIFY2(process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0,
                     process->readAllStandardError().constData());
        }

        Store store(path);
        QCOMPARE(store.all(10 * count).size(), 2 * count);
        QCOMPARE(store.search(QStringLiteral("harbour"), 10 * count).size(), 2 * count);
        QCOMPARE(store.search(QStringLiteral("one"), 10 * count).size(), count);
        // One body per batch, indexed because its row was already written.
        QCOMPARE(store.search(QStringLiteral("lantern"), 10 * count).size(), count / 25 + count / 40 + 1);
        for (int start = 0; start < count; start += 40)
            QCOMPARE(store.aiText(QStringLiteral("two|") + QString::number(start)), QStringLiteral("two"));
    }
};

QTEST_GUILESS_MAIN(TestStoreProcesses)
#include "tst_store_processes.moc"
