// The windowed mode as a user meets it: `tidewick --demo` on a real X display (Xvfb),
// its window, its menus, the tray icon with its menu and panel, and the hand-off of a
// second start.
#include "support/Ocr.h"
#include "support/Programs.h"
#include "support/XWindow.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

#include <algorithm>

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

using XWindow::run;

// Whether the X server lists a window titled Settings. The list is read while windows
// come and go, and a read can end early, so a caller waits until it has seen it once.
bool settingsListed()
{
    return run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}).contains(QLatin1String("\"Settings"));
}

// Whether the settings window and the main window are both on screen, the settings above:
// the X server's list of the root's children, as xwininfo prints it, runs from the top of
// the stack down.
bool settingsInFront()
{
    static const QRegularExpression line(QStringLiteral("(0x[0-9a-f]+) \"(Settings|Tidewick\": \\(\"tidewick)"));
    const XWindow::Output listed = XWindow::look(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    QStringList order; // "Settings" and "Tidewick", top first
    for (const QRegularExpressionMatch &found : line.globalMatch(listed.text)) {
        const XWindow::Output state = XWindow::look(QStringLiteral("xwininfo"), {QStringLiteral("-id"), found.captured(1)});
        if (state.xError || !state.text.contains(QLatin1String("IsViewable")))
            return false;
        order.append(found.captured(2).left(8));
    }
    return !listed.xError && order == QStringList{QStringLiteral("Settings"), QStringLiteral("Tidewick")};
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

// One item of the tray's menu as the host reads it over D-Bus.
struct MenuItem {
    int id = 0;
    QString label;
    bool enabled = true;
};

// The tray item's menu (com.canonical.dbusmenu on the item's service), from gdbus's print
// of GetLayout: every item with a label, in order.
QList<MenuItem> trayMenu(const QString &service)
{
    const QString path = run(QStringLiteral("gdbus"), {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), service,
                                                     QStringLiteral("--object-path"), QStringLiteral("/StatusNotifierItem"),
                                                     QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                                     QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")})
                             .section(u'\'', 1, 1);
    if (path.isEmpty())
        return {};
    const QString layout = run(QStringLiteral("gdbus"), {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), service,
                                                       QStringLiteral("--object-path"), path, QStringLiteral("--method"),
                                                       QStringLiteral("com.canonical.dbusmenu.GetLayout"), QStringLiteral("0"),
                                                       QStringLiteral("int32 -1"), QStringLiteral("[]")});
    static const QRegularExpression item(QStringLiteral("\\((\\d+), \\{([^{}]*)\\}"));
    static const QRegularExpression label(QStringLiteral("'label': <(['\"])(.*?)\\1>"));
    QList<MenuItem> items;
    for (const QRegularExpressionMatch &found : item.globalMatch(layout)) {
        const QRegularExpressionMatch named = label.match(found.captured(2));
        if (!named.hasMatch() || named.captured(2).isEmpty()) // the root and the separators
            continue;
        items.append({found.captured(1).toInt(), named.captured(2), !found.captured(2).contains(QLatin1String("'enabled': <false>"))});
    }
    return items;
}

QStringList labels(const QList<MenuItem> &items)
{
    QStringList list;
    for (const MenuItem &item : items)
        list.append(item.label);
    return list;
}

// Calls a method of the tray item or of its menu, with gdbus's own typing of the values.
void trayCall(const QString &service, const QString &path, const QString &method, const QStringList &values)
{
    run(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), service,
                                             QStringLiteral("--object-path"), path, QStringLiteral("--method"), method}
                                     + values);
}

// The visible top-level windows titled exactly "Tidewick", by geometry. A look that an X
// error cut short is taken again, so that no window is missed.
QList<QRect> visibleTidewick()
{
    static const QRegularExpression position(QStringLiteral("Position: (-?\\d+),(-?\\d+)"));
    static const QRegularExpression size(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
    QList<QRect> found;
    for (int attempt = 0; attempt < 20; ++attempt) {
        found.clear();
        const XWindow::Output listed = XWindow::look(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                               QStringLiteral("--name"), QStringLiteral("^Tidewick$")});
        bool whole = !listed.xError;
        for (const QString &id : listed.text.split(u'\n', Qt::SkipEmptyParts)) {
            const XWindow::Output text = XWindow::look(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id});
            whole = whole && !text.xError;
            const QRegularExpressionMatch at = position.match(text.text), extent = size.match(text.text);
            if (at.hasMatch() && extent.hasMatch())
                found.append(QRect(at.captured(1).toInt(), at.captured(2).toInt(), extent.captured(1).toInt(), extent.captured(2).toInt()));
        }
        if (whole)
            break;
        QTest::qWait(50);
    }
    return found;
}

// The words tesseract reads in a part of the screen. The picture is made plain for it:
// light text on ink (the Compose button: the rows mostly dark) turned dark on light,
// then every pixel black or white, so grey text reads too (the reading enlarges it).
QString ocr(const QRect &area, const QString &name)
{
    const QImage grabbed = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(area);
    // Kept as drawn beside what OCR reads, to tell a drawing fault from a reading one.
    grabbed.save(QCoreApplication::applicationDirPath() + u'/' + name + QStringLiteral("-drawn.png"));
    QImage image = grabbed.convertToFormat(QImage::Format_Grayscale8);
    // The ink button: rows that are a quarter dark, and within them the columns mostly
    // dark, letter gaps bridged, from the first such column on.
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        int dark = 0;
        for (int x = 0; x < image.width(); ++x)
            dark += line[x] < 80;
        if (dark >= image.width() / 4)
            rows.append(y);
    }
    QRect ink;
    int gap = 0;
    for (int x = 0; x < image.width() && !rows.isEmpty(); ++x) {
        int dark = 0;
        for (int y : rows)
            dark += image.constScanLine(y)[x] < 80;
        if (dark * 10 >= rows.size() * 6) {
            ink |= QRect(x, rows.first(), 1, rows.last() - rows.first() + 1);
            gap = 0;
        } else if (ink.isValid() && ++gap > 30) {
            break;
        }
    }
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const int gray = ink.contains(x, y) ? 255 - line[x] : line[x];
            line[x] = gray < 200 ? 0 : 255;
        }
    }
    const QString shot = QCoreApplication::applicationDirPath() + u'/' + name + QStringLiteral(".png");
    qInfo("screenshot: %s", qPrintable(shot));
    const std::optional<QString> read = ocrText(image, shot, {QStringLiteral("--psm"), QStringLiteral("6")});
    return read.value_or(QString()).simplified();
}

} // namespace

class TestWindow : public QObject {
    Q_OBJECT

    QProcess app;
    Watcher watcher;
    // The tray item's bus name and its menu as first read.
    QString service;
    QList<MenuItem> menu;

    QString menuPath() const
    {
        return run(QStringLiteral("gdbus"), {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), service,
                                             QStringLiteral("--object-path"), QStringLiteral("/StatusNotifierItem"),
                                             QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                             QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")})
            .section(u'\'', 1, 1);
    }
    // A click on the menu item labelled `label` (the first one when several are).
    void click(const QString &label)
    {
        const QList<MenuItem> items = trayMenu(service);
        for (const MenuItem &item : items)
            if (item.label == label) {
                trayCall(service, menuPath(), QStringLiteral("com.canonical.dbusmenu.Event"),
                         {QString::number(item.id), QStringLiteral("clicked"), QStringLiteral("<0>"), QStringLiteral("0")});
                return;
            }
        QFAIL(qPrintable(QStringLiteral("no menu item ") + label));
    }
    // Brings the main window forward from the tray's menu, picks every inbox row and
    // marks them read, or unread when all were read.
    void markAllInTheInbox()
    {
        click(QStringLiteral("Open Tidewick"));
        QTRY_VERIFY_WITH_TIMEOUT(visibleTidewick().size() == 1, 40000);
        QTest::qWait(500); // the window takes the keyboard once shown
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+u")});
    }
    // The tray panel opened over D-Bus beside the pointer, read by OCR until every text of
    // `expected` is read (the panel takes its full size and its rows as it is laid out) or
    // the time is up.
    QString panelText(const QString &name, const QStringList &expected)
    {
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1500"), QStringLiteral("200")});
        trayCall(service, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem.Activate"),
                 {QStringLiteral("1500"), QStringLiteral("200")});
        QString text;
        (void)QTest::qWaitFor(
            [&] {
                const QList<QRect> shown = visibleTidewick();
                if (shown.size() == 1)
                    text = ocr(shown.first(), name);
                return std::all_of(expected.cbegin(), expected.cend(), [&](const QString &one) { return text.contains(one, Qt::CaseInsensitive); });
            },
            30000);
        // A second activation hides it again.
        trayCall(service, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem.Activate"),
                 {QStringLiteral("1500"), QStringLiteral("200")});
        (void)QTest::qWaitFor([&] { return visibleTidewick().isEmpty(); }, 10000);
        return text;
    }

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
        service = watcher.registered.last();
    }

    void windowOpensAtItsDefaultSizeWithItsMenus()
    {
        const QRect window = XWindow::waitForWindow(20000);
        QVERIFY(window.isValid());
        QCOMPARE(window.size(), QSize(1380, 860));

        // Wait until the window has drawn its menu bar, then open the third menu (Message).
        QImage before;
        QList<std::pair<int, int>> runs;
        QTRY_VERIFY_WITH_TIMEOUT((before = QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                                  runs = titleRuns(before, window), runs.size() >= 6),
                                 40000);

        // Help's first item opens the About dialog (made when first asked for); Escape closes it.
        const QPoint help((runs.last().first + runs.last().second) / 2, window.top() + 16);
        const QImage closed = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(help.x()), QString::number(help.y()),
                                        QStringLiteral("click"), QStringLiteral("1")});
        // The open menu's first item lies a row below the bar.
        const QPoint about(runs.last().first + 30, window.top() + 40);
        const QRect aboutItem(runs.last().first, window.top() + 30, 120, 20);
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(aboutItem) != closed.copy(aboutItem), 10000);
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(about.x()), QString::number(about.y()),
                                        QStringLiteral("click"), QStringLiteral("1")});
        const QString aboutShot = QCoreApplication::applicationDirPath() + QStringLiteral("/tidewick-about.png");
        QString read;
        QTRY_VERIFY_WITH_TIMEOUT((read = ocrText(QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(window), aboutShot).value_or(QString()),
                                  read.contains(QLatin1String("About Tidewick")) && read.contains(QLatin1String("OK"))
                                      && !read.contains(QLatin1String("Check for Updates"))),
                                 30000);
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(!ocrText(QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(window), aboutShot)
                                      .value_or(QStringLiteral("About Tidewick"))
                                      .contains(QLatin1String("About Tidewick")),
                                 30000);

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

    // The web engine, Qt's print support and PDF reader, and OpenSSL stay out of the start:
    // the program does not link them. Its modules load the first three when first needed:
    // the web module once the window is up, for the message the reader shows.
    void theWebEngineLoadsAfterTheWindow()
    {
        const QString needed = run(QStringLiteral("ldd"), {qEnvironmentVariable("TIDEWICK_BINARY")});
        QVERIFY2(needed.contains(QLatin1String("libQt6Quick")), qPrintable(needed));
        for (const char *library : {"WebEngine", "libQt6PrintSupport", "libQt6Pdf", "libcrypto.so", "libssl.so"})
            QVERIFY2(!needed.contains(QLatin1String(library)), library);
        const auto mapped = [this] {
            QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
            return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(mapped().contains("libtidewick_web.so") && mapped().contains("libQt6WebEngineCore"), 30000);
    }

    // Every inbox message read (the demo's few unread ones marked read with the rest):
    // the menu and the panel say so. With a host showing the icon, closing the window
    // keeps the program.
    void trayWithNothingUnread()
    {
        TIDEWICK_NEEDS("gdbus", "libglib2.0-bin");
        TIDEWICK_NEEDS("tesseract", "tesseract-ocr");
        markAllInTheInbox();
        QTRY_COMPARE_WITH_TIMEOUT(labels(trayMenu(service)),
                                  (QStringList{QStringLiteral("All read"), QStringLiteral("Nothing new"), QStringLiteral("Compose"),
                                               QStringLiteral("Open Tidewick")}),
                                  20000);
        QVERIFY(!trayMenu(service).first().enabled);
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+w")});
        QTRY_VERIFY_WITH_TIMEOUT(visibleTidewick().isEmpty(), 40000);
        QTest::qWait(1000);
        QCOMPARE(app.state(), QProcess::Running);
        const QStringList texts{QStringLiteral("Inbox"), QStringLiteral("All read"), QStringLiteral("Nothing new"), QStringLiteral("Compose"),
                               QStringLiteral("Open Tidewick")};
        const QString text = panelText(QStringLiteral("tidewick-tray-panel-read"), texts);
        for (const QString &expected : texts)
            QVERIFY2(text.contains(expected, Qt::CaseInsensitive), qPrintable(expected + QStringLiteral(" / ") + text));
    }

    // Every inbox message unread again: the menu, for hosts that show only the menu, holds
    // the count, the five newest, Compose and Open Tidewick.
    void trayMenuShowsTheInbox()
    {
        markAllInTheInbox();
        QTRY_COMPARE_WITH_TIMEOUT((menu = trayMenu(service)).size(), 8, 20000);
        const QStringList texts = labels(menu);
        QVERIFY2(QRegularExpression(QStringLiteral("^Inbox · [5-9] unread$")).match(texts.first()).hasMatch(),
                 qPrintable(texts.join(QStringLiteral(" | "))));
        QVERIFY(!menu.first().enabled);
        for (int row = 1; row <= 5; ++row)
            QVERIFY2(texts[row].contains(QLatin1String(": ")) && menu[row].enabled, qPrintable(texts[row]));
        QCOMPARE(texts.mid(6), (QStringList{QStringLiteral("Compose"), QStringLiteral("Open Tidewick")}));
    }

    void trayPanelShowsTheInbox()
    {
        QVERIFY(menu.size() == 8);
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+w")});
        QTRY_VERIFY_WITH_TIMEOUT(visibleTidewick().isEmpty(), 40000);
        const QString count = labels(menu).first().section(QStringLiteral(" · "), 1); // "8 unread"
        const QStringList texts{QStringLiteral("Inbox"), count, QStringLiteral("Compose"), QStringLiteral("Open Tidewick"),
                                menu.at(1).label.section(QStringLiteral(": "), 0, 0)};
        const QString text = panelText(QStringLiteral("tidewick-tray-panel"), texts);
        for (const QString &expected : texts)
            QVERIFY2(text.contains(expected, Qt::CaseInsensitive), qPrintable(expected + QStringLiteral(" / ") + text));
    }

    // With the window closed, a row of the menu brings it back on that message.
    void trayRowRevealsItsMessage()
    {
        QVERIFY(menu.size() == 8 && visibleTidewick().isEmpty());
        const QString row = menu.at(3).label;
        click(row);
        QList<QRect> shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = visibleTidewick()).size() == 1, 40000);
        QTest::qWait(1500); // the reader draws the message
        // The reader, right of the list, shows the message's subject. At the default size the
        // list ends at about a third of the window: the crop takes the reader whole.
        const QRect window = shown.first();
        const int left = window.width() * 3 / 8;
        const QRect reader(window.left() + left, window.top() + 40, window.width() - left, 400);
        const QString text = ocr(reader, QStringLiteral("tidewick-tray-reveal"));
        QStringList words = row.section(QStringLiteral(": "), 1).split(u' ', Qt::SkipEmptyParts);
        words.removeIf([](const QString &word) { return word.size() < 5; });
        QVERIFY(!words.isEmpty());
        QVERIFY2(std::any_of(words.cbegin(), words.cend(), [&](const QString &word) { return text.contains(word); }),
                 qPrintable(row + QStringLiteral(" / ") + text));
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

    // Without an account, a start outside the demo opens the settings by itself, in front
    // of the main window and with the keys.
    void firstStartOpensTheSettings()
    {
        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(qEnvironmentVariable("TIDEWICK_BINARY"), QStringList());
        QVERIFY(first.waitForStarted());
        bool seen = false;
        QTRY_VERIFY_WITH_TIMEOUT(seen = seen || settingsListed(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(settingsInFront(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")})
                                     .startsWith(QLatin1String("Settings")),
                                 20000);
        // Keep answering the bus while it ends: it may still be registering its tray
        // icon with this process's watcher.
        first.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning, 10000);
    }

    // The panel at the largest text size still holds its texts.
    void trayPanelAtLargeText()
    {
        TIDEWICK_NEEDS("tesseract", "tesseract-ocr");
        const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/tidewick");
        QVERIFY(QDir().mkpath(folder));
        QFile settings(folder + QStringLiteral("/app.tidewick.Tidewick.json"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("{\"textScale\": 1.4}");
        settings.close();
        const qsizetype before = watcher.registered.size();
        QProcess large;
        const auto ended = qScopeGuard([&] {
            large.terminate();
            large.waitForFinished(10000);
            settings.remove();
        });
        large.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        large.start(qEnvironmentVariable("TIDEWICK_BINARY"), {QStringLiteral("--demo")});
        QVERIFY(large.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(watcher.registered.size() > before, 20000);
        service = watcher.registered.last();
        QTRY_VERIFY_WITH_TIMEOUT(visibleTidewick().size() == 1, 40000);
        QTRY_VERIFY_WITH_TIMEOUT(!trayMenu(service).isEmpty(), 20000);
        QTest::qWait(500);
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+w")});
        QTRY_VERIFY_WITH_TIMEOUT(visibleTidewick().isEmpty(), 40000);
        const QStringList texts{QStringLiteral("Inbox"), QStringLiteral("unread"), QStringLiteral("Compose"), QStringLiteral("Open Tidewick")};
        const QString text = panelText(QStringLiteral("tidewick-tray-panel-large"), texts);
        for (const QString &expected : texts)
            QVERIFY2(text.contains(expected, Qt::CaseInsensitive), qPrintable(expected + QStringLiteral(" / ") + text));
    }

    // With no tray host, closing the window ends the program as before.
    void withoutAHostClosingEnds()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        QProcess alone;
        alone.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        alone.start(qEnvironmentVariable("TIDEWICK_BINARY"), {QStringLiteral("--demo")});
        QVERIFY(alone.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(visibleTidewick().size() == 1, 40000);
        QTest::qWait(1000);
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+w")});
        QTRY_VERIFY_WITH_TIMEOUT(alone.state() == QProcess::NotRunning, 20000);
        QCOMPARE(alone.exitStatus(), QProcess::NormalExit);
        QCOMPARE(alone.exitCode(), 0);
        QVERIFY(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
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
