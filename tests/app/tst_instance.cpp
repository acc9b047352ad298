// One window per data folder: a second start on the same folder without a session bus is
// refused with a message and an exit status, another profile runs beside it, and the
// lock of a window that was killed does not keep the next start out.
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

class TestInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    std::vector<std::unique_ptr<QProcess>> m_started;

    QString dataHome(const QString &profile) const { return m_root.filePath(profile + QStringLiteral("/data")); }
    QString lockFile(const QString &profile) const
    {
        return dataHome(profile) + QStringLiteral("/Tidewick/instance.lock");
    }

    // The program on the profile's own folders, with no session bus to talk to.
    QProcess &start(const QString &profile)
    {
        auto &process = *m_started.emplace_back(std::make_unique<QProcess>());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const char *kind : {"data", "config", "cache"}) {
            const QString folder = m_root.filePath(profile + QLatin1Char('/') + QLatin1String(kind));
            QDir().mkpath(folder);
            env.insert(QStringLiteral("XDG_%1_HOME").arg(QString::fromLatin1(kind).toUpper()), folder);
        }
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("TIDEWICK_BINARY"), {QStringLiteral("--demo")});
        return process;
    }

    // The process id the lock file names (its first line).
    qint64 lockHolder(const QString &profile) const
    {
        QFile file(lockFile(profile));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return file.readLine().trimmed().toLongLong();
    }

private slots:
    void cleanup()
    {
        for (auto &process : m_started) {
            process->kill();
            process->waitForFinished(10000);
        }
        m_started.clear();
    }

    void secondStartOnOneFolderIsRefused()
    {
        QProcess &first = start(QStringLiteral("one"));
        QVERIFY(first.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(lockHolder(QStringLiteral("one")), first.processId(), 60000);

        QProcess &second = start(QStringLiteral("one"));
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QVERIFY2(second.readAllStandardError().contains("already running with the data folder"), "no message");
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(lockHolder(QStringLiteral("one")), first.processId());
    }

    void profilesRunSideBySide()
    {
        QProcess &one = start(QStringLiteral("one"));
        QProcess &two = start(QStringLiteral("two"));
        QTRY_COMPARE_WITH_TIMEOUT(lockHolder(QStringLiteral("one")), one.processId(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(lockHolder(QStringLiteral("two")), two.processId(), 60000);
        QCOMPARE(one.state(), QProcess::Running);
        QCOMPARE(two.state(), QProcess::Running);
    }

    // kill -9 leaves the lock file behind; the next start takes it over.
    void killedWindowLeavesNoLockBehind()
    {
        QProcess &first = start(QStringLiteral("one"));
        QTRY_COMPARE_WITH_TIMEOUT(lockHolder(QStringLiteral("one")), first.processId(), 60000);
        first.kill();
        QVERIFY(first.waitForFinished(10000));
        QVERIFY(QFile::exists(lockFile(QStringLiteral("one"))));

        QProcess &again = start(QStringLiteral("one"));
        QTRY_COMPARE_WITH_TIMEOUT(lockHolder(QStringLiteral("one")), again.processId(), 60000);
        QCOMPARE(again.state(), QProcess::Running);
    }

    // With a bus, each data folder owns a name of its own; one folder always the same.
    void busNamePerDataFolder()
    {
        const QString id = QStringLiteral("app.tidewick.Tidewick");
        const QString one = dataHome(QStringLiteral("one")) + QStringLiteral("/Tidewick");
        QVERIFY(QDir().mkpath(one));
        const QString name = SingleInstance::serviceName(id, one);
        QVERIFY(name.startsWith(id + QLatin1Char('.')));
        QCOMPARE(SingleInstance::serviceName(id, one + QStringLiteral("/../Tidewick/")), name);
        QVERIFY(SingleInstance::serviceName(id, dataHome(QStringLiteral("two")) + QStringLiteral("/Tidewick")) != name);
        // A bus name element must not begin with a digit.
        QVERIFY(name.section(QLatin1Char('.'), -1).front().isLetter());
    }
};

QTEST_GUILESS_MAIN(TestInstance)
#include "tst_instance.moc"
