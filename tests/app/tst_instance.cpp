// One window per data folder: a second start on the same folder without a session bus is
// refused with a message and an exit status, another profile runs beside it, and the
// lock of a window that was killed does not keep the next start out. On a bus, a link a
// later start brings reaches the window while it is busy, and is never lost.
#include "platform/SingleInstance.h"

#include "support/Programs.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <csignal>

class TestInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    std::vector<std::unique_ptr<QProcess>> m_started;

    QString dataHome(const QString &profile) const { return m_root.filePath(profile + QStringLiteral("/data")); }
    QString lockFile(const QString &profile) const
    {
        return dataHome(profile) + QStringLiteral("/Tidewick/instance.lock");
    }

    // The program on the profile's own folders, with no session bus to talk to unless
    // `bus` is given.
    QProcess &start(const QString &profile, const QStringList &more = {}, const QString &bus = {})
    {
        auto &process = *m_started.emplace_back(std::make_unique<QProcess>());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.isEmpty() ? QStringLiteral("unix:path=/nonexistent/bus") : bus);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const char *kind : {"data", "config", "cache"}) {
            const QString folder = m_root.filePath(profile + QLatin1Char('/') + QLatin1String(kind));
            QDir().mkpath(folder);
            env.insert(QStringLiteral("XDG_%1_HOME").arg(QString::fromLatin1(kind).toUpper()), folder);
        }
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("TIDEWICK_BINARY"), QStringList{QStringLiteral("--demo")} + more);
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

    // How many of the profile's saved drafts carry `subject`.
    int savedDrafts(const QString &profile, const QString &subject) const
    {
        int found = 0;
        QDir folder(m_root.filePath(profile + QStringLiteral("/config/tidewick")));
        for (const QString &name : folder.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // The drafts are one JSON text, kept as bytes (base64 under "data").
            const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("drafts")).toObject();
            const QByteArray text = QByteArray::fromBase64(stored.value(QStringLiteral("data")).toString().toLatin1());
            const QJsonObject drafts = QJsonDocument::fromJson(text).object();
            for (const QJsonValue &draft : drafts)
                found += draft.toObject().value(QStringLiteral("subject")).toString() == subject ? 1 : 0;
        }
        return found;
    }

    // A link for the window: a message to Ann with `subject`.
    static QString link(const QString &subject)
    {
        return QStringLiteral("mailto:ann@example.test?subject=%1&body=Hello").arg(QString::fromLatin1(QUrl::toPercentEncoding(subject)));
    }

private slots:
    void cleanup()
    {
        for (auto &process : m_started) {
            ::kill(pid_t(process->processId()), SIGCONT);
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

    // A later start with a link while the window is busy: another writer holds the mail
    // cache, or the whole window process is stopped (no thread of it answers). The later
    // start never opens the cache, so it never fails on it; it hands the link over, or,
    // when the window does not answer within its bound, says so and keeps the link, which
    // the window opens once it runs again. Either way the link opens once.
    void linkReachesABusyWindow_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("cache held by another writer") << false;
        QTest::newRow("window stopped") << true;
    }
    void linkReachesABusyWindow()
    {
        QFETCH(bool, stopped);
        TIDEWICK_NEEDS("dbus-daemon", "dbus-daemon");
        TIDEWICK_NEEDS("sqlite3", "sqlite3");
        QProcess bus;
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY(bus.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine(), 20000);
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        const QString profile = QString::fromLatin1(stopped ? "stopped" : "held");

        QProcess &first = start(profile, {}, address);
        QTRY_COMPARE_WITH_TIMEOUT(lockHolder(profile), first.processId(), 60000);
        const QString cache = dataHome(profile) + QStringLiteral("/Tidewick/mail.sqlite");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(cache), 60000);

        // A write transaction held open by another process for as long as the later start runs.
        QProcess writer;
        writer.start(QStringLiteral("sqlite3"), {cache});
        QVERIFY(writer.waitForStarted());
        writer.write(".timeout 30000\nBEGIN EXCLUSIVE;\nCREATE TABLE IF NOT EXISTS held(x);\nINSERT INTO held VALUES (1);\n.print held\n");
        QCOMPARE(Programs::line(writer), "held");
        if (stopped)
            QCOMPARE(::kill(pid_t(first.processId()), SIGSTOP), 0);

        QProcess &second = start(profile, {link(QStringLiteral("Handed over"))}, address);
        QVERIFY(second.waitForFinished(120000));
        const QByteArray said = second.readAllStandardError();
        QVERIFY2(second.exitStatus() == QProcess::NormalExit, said.constData());
        QVERIFY2(!said.contains("mail cache"), said.constData());
        QCOMPARE(second.exitCode(), stopped ? 1 : 0);
        const QDir kept(dataHome(profile) + QStringLiteral("/Tidewick/handed-over"));
        if (stopped) {
            // Not taken in time: said, and kept for the window.
            QVERIFY2(said.contains("is kept in"), said.constData());
            QCOMPARE(kept.entryList(QDir::Files).size(), 1);
        }
        writer.closeWriteChannel();
        QVERIFY(writer.waitForFinished(10000));
        if (stopped)
            QCOMPARE(::kill(pid_t(first.processId()), SIGCONT), 0);
        QTRY_COMPARE_WITH_TIMEOUT(kept.entryList(QDir::Files).size(), 0, 60000);
        QCOMPARE(first.state(), QProcess::Running);

        // Each link opened closes the one before into the saved drafts: once "After" is
        // saved, every link handed over before it has opened.
        for (const QString &subject : {QStringLiteral("After"), QStringLiteral("Last")}) {
            QProcess &next = start(profile, {link(subject)}, address);
            QVERIFY(next.waitForFinished(120000));
            QCOMPARE(next.exitCode(), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(savedDrafts(profile, QStringLiteral("After")), 1, 60000);
        QCOMPARE(savedDrafts(profile, QStringLiteral("Handed over")), 1);

        cleanup();
        bus.terminate();
        bus.waitForFinished(5000);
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
