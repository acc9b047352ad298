// `cmake --install` as a packager runs it, into a throwaway folder through DESTDIR: the tree
// it leaves passes the desktop's own validators, the desktop finds the entry when asked
// for the mail program, and launching the entry starts the installed program.
#include "BuildInfo.h"
#include "mailto/DefaultMail.h"
#include "platform/Async.h"
#include "support/Programs.h"
#include "support/ScopedEnv.h"
#include "system/Modules.h"
#include "views/kit/IconArt.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

struct Run {
    int status = -1;
    QString output; // standard output and error together
};

Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, QString::fromUtf8(process.readAll()) + process.errorString()};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// The value of `key` in the main group of a desktop entry.
QString entryValue(const QString &entry, const QString &key)
{
    QFile file(entry);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    }
    return {};
}

// The processes running the executable at `path`, from /proc.
QList<qint64> processesOf(const QString &path)
{
    QList<qint64> found;
    const QStringList ids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString &id : ids) {
        if (QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(id)) == path)
            found.append(id.toLongLong());
    }
    return found;
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

    QTemporaryDir destdir;
    QString prefix; // the installed /usr inside destdir
    QString id = QString::fromLatin1(BuildInfo::identifier);

    QString entry() const { return prefix + QStringLiteral("/share/applications/") + DefaultMail::desktopId(); }
    QString binary() const { return prefix + QStringLiteral("/bin/tidewick"); }

private slots:
    void initTestCase()
    {
        QVERIFY(QDir::homePath().contains(QLatin1String("tidewick-test-")));
        TIDEWICK_NEEDS("desktop-file-validate", "desktop-file-utils");
        TIDEWICK_NEEDS("appstreamcli", "appstream");
        TIDEWICK_NEEDS("xdg-mime", "xdg-utils");
        TIDEWICK_NEEDS("gio", "libglib2.0-bin");
        QVERIFY(destdir.isValid());
        prefix = destdir.path() + QStringLiteral("/usr");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), destdir.path());
        const Run install = run(qEnvironmentVariable("TIDEWICK_CMAKE"),
                                {QStringLiteral("--install"), qEnvironmentVariable("TIDEWICK_BUILD_DIR"),
                                 QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                environment);
        QVERIFY2(install.status == 0, qPrintable(install.output));
    }

    void cleanup()
    {
        // A failed check leaves nothing running.
        for (const qint64 pid : processesOf(binary()))
            ::kill(pid_t(pid), SIGKILL);
    }

    void treeHoldsTheProgram_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        QTest::newRow("program") << "bin/tidewick" << true;
        QTest::newRow("desktop entry") << "share/applications/" + DefaultMail::desktopId() << false;
        QTest::newRow("metadata") << "share/metainfo/" + id + ".metainfo.xml" << false;
    }
    void treeHoldsTheProgram()
    {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo file(prefix + u'/' + path);
        QVERIFY2(file.isFile(), qPrintable(file.filePath()));
        QCOMPARE(file.isExecutable(), executable);
    }

    // The installed program loads its modules from the tree, not from this build.
    void programFindsItsModules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("web") << "web";
        QTest::newRow("paper") << "paper";
    }
    void programFindsItsModules()
    {
        QFETCH(QString, name);
        const QString module = Modules::path(prefix + QStringLiteral("/bin"), name);
        QVERIFY2(module.startsWith(prefix + u'/'), qPrintable(module));
        QVERIFY2(QFileInfo(module).isFile(), qPrintable(module));
    }

    // The desktop's validators pass the entry and the metadata without a warning.
    void validatorsPass_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments"); // "@" stands for the installed /usr
        QTest::newRow("desktop entry") << "desktop-file-validate" << QStringList{"@/share/applications/" + DefaultMail::desktopId()};
        QTest::newRow("metadata") << "appstreamcli" << QStringList{"validate", "--no-net", "@/share/metainfo/" + id + ".metainfo.xml"};
        // The metadata's launchable is the installed entry, and both agree.
        QTest::newRow("metadata with the tree") << "appstreamcli" << QStringList{"validate-tree", "--no-net", "@"};
    }
    void validatorsPass()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        for (QString &argument : arguments)
            argument.replace(u'@', prefix);
        const Run check = run(program, arguments);
        QVERIFY2(check.status == 0, qPrintable(check.output));
        QVERIFY2(!check.output.contains(QLatin1String("warning"), Qt::CaseInsensitive), qPrintable(check.output));
    }

    // Each size of the icon renderer lies in its theme folder, a PNG of that folder's
    // size ("16x16@2" holds 32 pixels), named as the entry's Icon key says.
    void iconsArePngsOfTheirFolderSize()
    {
        const QString icon = entryValue(entry(), QStringLiteral("Icon"));
        QCOMPARE(icon, id);
        static const QRegularExpression folderName(QStringLiteral("^(\\d+)x(\\d+)(@2)?$"));
        QSet<QString> folders;
        const QDir theme(prefix + QStringLiteral("/share/icons/hicolor"));
        QDirIterator files(theme.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QStringList parts = theme.relativeFilePath(path).split(u'/'); // size, kind, file
            QCOMPARE(parts.size(), 3);
            QCOMPARE(parts[1], QStringLiteral("apps"));
            QCOMPARE(parts[2], icon + QStringLiteral(".png"));
            const QString &folder = parts[0];
            const QRegularExpressionMatch size = folderName.match(folder);
            QVERIFY2(size.hasMatch(), qPrintable(folder));
            QFile bytes(path);
            QVERIFY(bytes.open(QIODevice::ReadOnly));
            QVERIFY2(bytes.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8), qPrintable(path));
            const int scale = size.captured(3).isEmpty() ? 1 : 2;
            QCOMPARE(QImage(path, "PNG").size(), QSize(size.captured(1).toInt() * scale, size.captured(2).toInt() * scale));
            folders.insert(folder);
        }
        QCOMPARE(folders.size(), IconArt::sizes().size());
    }

    // What the program runs to make itself the default names the installed entry and
    // writes none of its own. This process stands in for the installed program: the
    // name the entry runs leads here on the PATH.
    void defaultNamesTheInstalledEntry()
    {
        QTemporaryDir standIn;
        QVERIFY(QFile::link(QCoreApplication::applicationFilePath(), standIn.filePath(QStringLiteral("tidewick"))));
        const ScopedEnv env{{"PATH", ScopedEnv::prepended("PATH", standIn.path())},
                            {"XDG_DATA_DIRS", ScopedEnv::prepended("XDG_DATA_DIRS", prefix + QStringLiteral("/share"),
                                                                   QStringLiteral("/usr/local/share:/usr/share"))}};
        QCOMPARE(Async::wait(DefaultMail::make()), QStringLiteral("Done: email links open in Tidewick."));
        const Run query = run(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
        QCOMPARE(query.output.trimmed(), DefaultMail::desktopId());
        QCOMPARE(QStandardPaths::locate(QStandardPaths::ApplicationsLocation, DefaultMail::desktopId()), entry());
        QVERIFY(DefaultMail::isDefault());
    }

    // Launching the entry as a desktop does starts the installed program, whose window
    // carries the class the entry names.
    void launchStartsTheInstalledProgram()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display");
        TIDEWICK_NEEDS("xwininfo", "x11-utils");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), prefix + QStringLiteral("/bin:") + environment.value(QStringLiteral("PATH")));
        // The program inherits gio's output: into this test's, not a pipe that closes when
        // gio has gone.
        QProcess launch;
        launch.setProcessEnvironment(environment);
        launch.setProcessChannelMode(QProcess::ForwardedChannels);
        launch.start(QStringLiteral("gio"), {QStringLiteral("launch"), entry()});
        QVERIFY(launch.waitForFinished(60000));
        QCOMPARE(launch.exitCode(), 0);

        QList<qint64> started;
        QTRY_VERIFY_WITH_TIMEOUT(!(started = processesOf(binary())).isEmpty(), 30000);
        const QString windowClass = QStringLiteral("(\"tidewick\" \"%1\")").arg(entryValue(entry(), QStringLiteral("StartupWMClass")));
        bool seen = false;
        QTRY_VERIFY_WITH_TIMEOUT(seen = seen || run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}).output.contains(windowClass), 30000);
        for (const qint64 pid : started)
            ::kill(pid_t(pid), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(processesOf(binary()).isEmpty(), 20000);
    }
};

int main(int argc, char **argv)
{
    // Without a display the launch has no window to look at; it skips instead of failing.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestInstall test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_install.moc"
