// The windowed mode as a user meets it: `tidewick --demo` on a real X display (Xvfb),
// its window, its menus, the tray icon's registration and the hand-off of a second start.
#include "support/Programs.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

namespace {

// A tray host as desktops run it: the watcher that tray icons register with.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return registered; }
    QStringList registered;

public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString &service) { registered.append(service); }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString &) {}
};

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The geometry of the top-level window named exactly "Tidewick" that belongs to the
// program, from the X server's own list.
QRect windowGeometry()
{
    static const QRegularExpression line(QStringLiteral("\"Tidewick\": \\(\"tidewick\" \"Tidewick\"\\)\\s+(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)"));
    const QRegularExpressionMatch match = line.match(run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}));
    if (!match.hasMatch())
        return {};
    return QRect(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(), match.captured(2).toInt());
}

// Whether the X server lists a window titled Settings. The list is read while windows
// come and go, and a read can end early, so a caller waits until it has seen it once.
bool settingsListed()
{
    return run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}).contains(QLatin1String("\"Settings"));
}

// Horizontal runs of dark pixels in the menu bar's band: one per menu title.
QList<std::pair<int, int>> titleRuns(const QImage &shot, const QRect &window)
{
    QList<std::pair<int, int>> runs;
    int start = -1, gap = 0;
    for (int x = window.left(); x < window.right(); ++x) {
        bool ink = false;
        for (int y = window.top() + 4; y < window.top() + 28 && !ink; ++y)
            ink = qGray(shot.pixel(x, y)) < 110;
        if (ink) {
            if (start < 0)
                start = x;
            gap = 0;
        } else if (start >= 0 && ++gap > 6) { // wider than the space between two letters
            runs.append({start, x - gap});
            start = -1;
        }
    }
    return runs;
}

} // namespace

class TestWindow : public QObject {
    Q_OBJECT

    QProcess app;
    Watcher watcher;

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display");
        TIDEWICK_NEEDS("xwininfo", "x11-utils");
        TIDEWICK_NEEDS("xdotool", "xdotool");
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                   QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllProperties));
        QVERIFY(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(qEnvironmentVariable("TIDEWICK_BINARY"), {QStringLiteral("--demo")});
        QVERIFY(app.waitForStarted());
    }

    void cleanupTestCase()
    {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            app.waitForFinished(10000);
        }
    }

    void trayIconRegistersWithTheHost()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.registered.isEmpty(), 20000);
    }

    void windowOpensAtItsDefaultSizeWithItsMenus()
    {
        QRect window;
        QTRY_VERIFY_WITH_TIMEOUT((window = windowGeometry()).isValid(), 20000);
        QCOMPARE(window.size(), QSize(1380, 860));

        // Wait until the window has drawn its menu bar, then open the third menu (Message).
        QImage before;
        QList<std::pair<int, int>> runs;
        QTRY_VERIFY_WITH_TIMEOUT((before = QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                                  runs = titleRuns(before, window), runs.size() >= 6),
                                 20000);

        const QPoint message((runs[2].first + runs[2].second) / 2, window.top() + 16);
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(message.x()), QString::number(message.y()),
                                        QStringLiteral("click"), QStringLiteral("1")});
        // The open menu covers the area below its title.
        const QRect below(message.x() - 10, window.top() + 60, 200, 300);
        QImage after;
        QTRY_VERIFY_WITH_TIMEOUT((after = QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                                  after.copy(below) != before.copy(below)),
                                 10000);
        const QString shot = QCoreApplication::applicationDirPath() + QStringLiteral("/tidewick-window.png");
        QVERIFY(after.copy(window).save(shot));
        qInfo("screenshot: %s", qPrintable(shot));

        // With the menu closed, a shortcut still runs its command: Ctrl+, opens Settings.
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        // An open menu takes the keyboard: the shortcut goes only after the menu is gone.
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(below) != after.copy(below), 10000);
        QVERIFY(!settingsListed());
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+comma")});
        bool seen = false;
        QTRY_VERIFY_WITH_TIMEOUT(seen = seen || settingsListed(), 10000);
    }

    void secondStartHandsOverAndLeaves()
    {
        QProcess second;
        second.start(qEnvironmentVariable("TIDEWICK_BINARY"), {QStringLiteral("mailto:someone@example.org")});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(app.state(), QProcess::Running);
        // The command-line modes always run on their own, beside the window.
        QProcess probe;
        probe.start(qEnvironmentVariable("TIDEWICK_BINARY"), {QStringLiteral("--draft-test")});
        QVERIFY(probe.waitForFinished(20000));
        QCOMPARE(probe.readAllStandardOutput(), QByteArray("no account\n"));
    }

    // Logout or kill ends the event loop, so the program's own ending runs.
    void terminationEndsTheLoop()
    {
        QCOMPARE(app.state(), QProcess::Running);
        app.terminate();
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }

    // Without an account, a start outside the demo opens the settings by itself.
    void firstStartOpensTheSettings()
    {
        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(qEnvironmentVariable("TIDEWICK_BINARY"), QStringList());
        QVERIFY(first.waitForStarted());
        bool seen = false;
        QTRY_VERIFY_WITH_TIMEOUT(seen = seen || settingsListed(), 20000);
        // Keep answering the bus while it ends: it may still be registering its tray
        // icon with this process's watcher.
        first.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning, 10000);
    }
};

int main(int argc, char **argv)
{
    // Without a display the test has nothing to look at; it skips instead of failing.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window.moc"
