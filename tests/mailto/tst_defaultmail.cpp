// Becoming the desktop's mail application through a desktop entry and xdg-mime, in the
// throwaway home of the test run (never the user's own files).
#include "mailto/DefaultMail.h"

#include "platform/Async.h"
#include "support/Programs.h"
#include "support/ScopedEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString xdgMime(const QStringList &arguments)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("xdg-mime"), arguments);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString applications() { return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation); }

// Another entry, registered for mail links, that runs `program`.
void registerEntry(const QString &name, const QString &program)
{
    QDir().mkpath(applications());
    QFile entry(applications() + u'/' + name);
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write(DefaultMail::desktopEntry(program).toUtf8());
    entry.close();
    xdgMime({QStringLiteral("default"), name, QStringLiteral("x-scheme-handler/mailto")});
}

} // namespace

class TestDefaultMail : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The run's own throwaway folders (scripts/isolated), never a real home.
        QVERIFY(QDir::homePath().contains(QLatin1String("tidewick-test-")));
        TIDEWICK_NEEDS("xdg-mime", "xdg-utils");
    }

    void notDefaultUntilMade_data()
    {
        QTest::addColumn<QString>("registered"); // entry name, "" for none
        QTest::addColumn<QString>("program");
        QTest::newRow("nothing registered") << "" << "";
        QTest::newRow("another mail app") << "othermail.desktop" << "/usr/bin/true";
        QTest::newRow("this entry, another copy") << DefaultMail::desktopId() << "copy";
    }
    void notDefaultUntilMade()
    {
        QFETCH(QString, registered);
        QFETCH(QString, program);
        // The desktop only names an entry whose program is there.
        QTemporaryDir dir;
        if (program == QLatin1String("copy")) {
            program = dir.filePath(QStringLiteral("tidewick"));
            QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        }
        if (!registered.isEmpty())
            registerEntry(registered, program);
        QVERIFY(!DefaultMail::isDefault());
    }

    void makeNamesOurEntry()
    {
        QCOMPARE(Async::wait(DefaultMail::make()), QStringLiteral("Done: email links open in Tidewick."));
        QCOMPARE(xdgMime({QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")}),
                 DefaultMail::desktopId());
        QVERIFY(DefaultMail::isDefault());
        QFile entry(applications() + u'/' + DefaultMail::desktopId());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        QVERIFY(text.contains(QLatin1String("x-scheme-handler/mailto;")));
        QVERIFY(text.contains(QLatin1String("x-scheme-handler/vidizarirodo;")));
    }

    // An installation's entry (it runs the program by its name on the PATH) is named when
    // that name leads to this executable, and an entry of ours from a run elsewhere, which
    // would hide it, goes; otherwise ours is written, with this executable's path.
    void installedEntryPreferred_data()
    {
        QTest::addColumn<bool>("onPath"); // the installed name leads to this executable, or to another copy
        QTest::newRow("this program installed") << true;
        QTest::newRow("another copy installed") << false;
    }
    void installedEntryPreferred()
    {
        QFETCH(bool, onPath);
        QTemporaryDir prefix;
        const QString bin = prefix.filePath(QStringLiteral("bin")), share = prefix.filePath(QStringLiteral("share"));
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(share + QStringLiteral("/applications")));
        const QString program = bin + QStringLiteral("/tidewick");
        QVERIFY(onPath ? QFile::link(QCoreApplication::applicationFilePath(), program)
                       : QFile::copy(QCoreApplication::applicationFilePath(), program));
        const QString installed = share + QStringLiteral("/applications/") + DefaultMail::desktopId();
        QFile entry(installed);
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write(DefaultMail::desktopEntry(QStringLiteral("tidewick")).toUtf8());
        entry.close();
        const QString own = applications() + u'/' + DefaultMail::desktopId();
        QDir().mkpath(applications());
        QFile stale(own);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write(DefaultMail::desktopEntry(QStringLiteral("/gone/tidewick")).toUtf8());
        stale.close();

        const ScopedEnv env{{"PATH", ScopedEnv::prepended("PATH", bin)},
                            {"XDG_DATA_DIRS", ScopedEnv::prepended("XDG_DATA_DIRS", share, QStringLiteral("/usr/local/share:/usr/share"))}};
        QCOMPARE(Async::wait(DefaultMail::make()), QStringLiteral("Done: email links open in Tidewick."));
        QVERIFY(DefaultMail::isDefault());
        QCOMPARE(QStandardPaths::locate(QStandardPaths::ApplicationsLocation, DefaultMail::desktopId()), onPath ? installed : own);
        QCOMPARE(QFile::exists(own), !onPath);
        QFile::remove(own);
    }

    // A plain path is written bare (as xdg-mime reads it), any other quoted.
    void entryQuotesThePath()
    {
        QVERIFY(DefaultMail::desktopEntry(QStringLiteral("/usr/bin/tidewick")).contains(QLatin1String("\nExec=/usr/bin/tidewick %u\n")));
        QVERIFY(DefaultMail::desktopEntry(QStringLiteral("/opt/My \"Apps\"/tidewick"))
                    .contains(QLatin1String("\nExec=\"/opt/My \\\\\"Apps\\\\\"/tidewick\" %u\n")));
    }

    // The desktop can't be changed: the reason is shown and nothing claims success.
    void refusedChange()
    {
        registerEntry(QStringLiteral("othermail.desktop"), QStringLiteral("/usr/bin/true"));
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir empty;
        qputenv("PATH", empty.path().toUtf8());
        const QString said = Async::wait(DefaultMail::make());
        qputenv("PATH", path);
        QVERIFY2(said.startsWith(QLatin1String("Couldn't change it: ")), qPrintable(said));
        QVERIFY(!DefaultMail::isDefault());
    }
};

QTEST_MAIN(TestDefaultMail)
#include "tst_defaultmail.moc"
