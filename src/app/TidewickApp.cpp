#include "app/TidewickApp.h"

#include "BuildInfo.h"
#include "app/AppHooks.h"
#include "views/kit/IconArt.h"
#include "views/kit/Kit.h"
#include "prefs/Prefs.h"
#include "updates/AppUpdater.h"
#include "mailbox/Mailbox.h"
#include "views/app/MenuBarModel.h"
#include "platform/Paths.h"
#include "platform/SingleInstance.h"
#include "platform/Termination.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>

#include <cstdio>
#include <utility>

namespace {

void bringForward(QWindow *window)
{
    window->show();
    window->raise();
    window->requestActivate();
}

QIcon appIcon()
{
    QIcon icon;
    for (int pixels : {16, 32, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(IconArt::tile(pixels)));
    return icon;
}

} // namespace

namespace {
TidewickApp *current = nullptr;
} // namespace

TidewickApp *TidewickApp::running()
{
    return current;
}

TidewickApp::TidewickApp(const QStringList &arguments, Shell &shell, QObject *parent) : QObject(parent), m_shell(shell)
{
    current = this;
    m_demo = wantsDemo(arguments);
    AppHooks::setUpState();
    if (m_demo)
        AppHooks::loadDemo();
    else
        m_shell.startSync();
    m_shell.startAI();
    if (runsFromBundle() && !m_demo)
        AppUpdater::start();
    m_commands.perform = [this](const QString &id, MenuCommands::Target target) { perform(id, target); };
    m_commands.stateSource = [this] { return m_shell.menuState(); };
    m_shell.watchState(m_commands);
}

TidewickApp::~TidewickApp()
{
    if (current == this)
        current = nullptr;
    // The windows made from the engine's components go before the engine.
    delete m_tray;
    delete m_trayMenu;
    delete m_trayPanel;
    delete m_settings;
    delete m_engine;
}

bool TidewickApp::wantsDemo(const QStringList &arguments)
{
    return arguments.indexOf(QStringLiteral("--demo"), 1) >= 1;
}

bool TidewickApp::runsFromBundle()
{
    return !qEnvironmentVariableIsEmpty("APPIMAGE");
}

void TidewickApp::show()
{
    AppHooks::followAppearance();
    m_engine = new QQmlApplicationEngine;
    // The view libraries' modules live in the resources under their URI paths.
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->rootContext()->setContextProperty(QStringLiteral("tidewick"), this);
    m_engine->rootContext()->setContextProperty(QStringLiteral("commands"), &m_commands);
    m_inbox = new MenuBarModel(Mailbox::shared(), this);
    connect(m_inbox, &MenuBarModel::changed, this, &TidewickApp::updateTray);
    m_engine->rootContext()->setContextProperty(QStringLiteral("inbox"), m_inbox);
    // Building the menus makes the updater when the start-up did not.
    m_engine->rootContext()->setContextProperty(QStringLiteral("updater"), &AppUpdater::shared());
    connect(&AppUpdater::shared(), &AppUpdater::canCheckChanged, &m_commands, &MenuCommands::stateChanged);
    openMain();
}

void TidewickApp::viewsDrawn()
{
    m_shell.windowDrawn();
    if (std::exchange(m_iconsShown, true))
        return;
    // The icons are drawn once the views with the list are on screen: the window needs
    // neither to show the mail.
    QGuiApplication::setWindowIcon(appIcon());
    showTrayIcon(Prefs::shared().menuBarExtra());
    // Turning the preference on or off elsewhere shows or removes the icon at once. (A tray
    // icon here cannot be removed by the user, so nothing writes the preference back.)
    connect(&Prefs::shared(), &Prefs::menuBarExtraChanged, this, [this] { showTrayIcon(Prefs::shared().menuBarExtra()); });
}

QQuickWindow *TidewickApp::mainWindow() const
{
    return m_main;
}

void TidewickApp::openMain()
{
    if (!m_main) {
        // The bare window maps first, then the views with the list are made and drawn; the
        // body view starts after.
        m_shell.windowOpening();
        setWindowDrawn(false);
        m_engine->load(QUrl(QStringLiteral("qrc:/Tidewick/App/Main.qml")));
        // The engine installs a file selector with its first load, which then looks on the
        // disk for folders of variants ("+name") at every URL a view resolves, each icon of
        // the stock controls among them; Tidewick has no variants.
        for (QQmlAbstractUrlInterceptor *interceptor : m_engine->urlInterceptors())
            m_engine->removeUrlInterceptor(interceptor);
        // The views' types load on the engine's loader thread while the bare window maps and
        // draws its first frame, so the loader that makes the views finds them ready instead
        // of waiting for them then.
        if (!std::exchange(m_viewsLoading, true))
            new QQmlComponent(m_engine, QUrl(QStringLiteral("qrc:/Tidewick/App/RootView.qml")), QQmlComponent::Asynchronous,
                              m_engine);
        const QList<QObject *> roots = m_engine->rootObjects();
        for (QObject *root : roots)
            if (root->objectName() == QLatin1String("main"))
                m_main = qobject_cast<QQuickWindow *>(root);
        if (!m_main) {
            m_shell.windowDrawn();
            return;
        }
        // The bare window's first frame makes the views; their first frame, with the list
        // in it, starts the body view.
        connect(
            m_main, &QQuickWindow::frameSwapped, this,
            [this] {
                connect(m_main, &QQuickWindow::frameSwapped, this, &TidewickApp::viewsDrawn, Qt::SingleShotConnection);
                setWindowDrawn(true);
                m_main->update();
            },
            Qt::SingleShotConnection);
    }
    bringForward(m_main);
    // Raised after the main window, so they are not left behind it.
    if (std::exchange(m_settingsWaiting, false))
        openSettings();
}

QQuickWindow *TidewickApp::window(QPointer<QQuickWindow> &slot, const QString &file)
{
    if (!slot) {
        QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/Tidewick/App/") + file));
        slot = qobject_cast<QQuickWindow *>(component.create(m_engine->rootContext()));
        if (slot)
            slot->QObject::setParent(this);
    }
    return slot;
}

void TidewickApp::setWindowDrawn(bool drawn)
{
    if (std::exchange(m_windowDrawn, drawn) != drawn)
        emit windowDrawnChanged();
}

void TidewickApp::openSettings()
{
    if (!m_main) {
        m_settingsWaiting = true;
        return;
    }
    if (QQuickWindow *settings = window(m_settings, QStringLiteral("SettingsWindow.qml")))
        bringForward(settings);
}

void TidewickApp::showTrayIcon(bool shown)
{
    if (!shown) {
        delete m_tray;
        m_tray = nullptr;
        updateTray();
        return;
    }
    if (m_tray)
        return;
    m_tray = new QSystemTrayIcon;
    m_tray->setToolTip(QStringLiteral("Tidewick"));
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            toggleTrayPanel();
    });
    // Many hosts show only the item's menu, and none can place a panel by the tray on
    // Wayland: the menu carries what the panel shows.
    if (!m_trayMenu)
        m_trayMenu = new QMenu;
    m_tray->setContextMenu(m_trayMenu);
    updateTray();
    m_tray->show();
}

void TidewickApp::updateTray()
{
    // While a host shows the icon, the window can come back from it.
    QGuiApplication::setQuitOnLastWindowClosed(!(m_tray && QSystemTrayIcon::isSystemTrayAvailable()));
    if (!m_tray || !m_inbox)
        return;
    const MenuBarModel::Summary &summary = m_inbox->summary();
    m_tray->setIcon(MenuBarLabel::icon(summary.count));
    m_tray->setToolTip(summary.count > 0 ? QStringLiteral("Tidewick: %1 unread").arg(summary.count) : QStringLiteral("Tidewick"));
    m_trayMenu->clear();
    m_trayMenu->addAction(MenuBarModel::countLine(summary.count))->setEnabled(false);
    m_trayMenu->addSeparator();
    for (const MenuBarModel::Row &row : summary.rows)
        connect(m_trayMenu->addAction(MenuBarModel::rowLine(row)), &QAction::triggered, this,
                [this, id = row.id] { openMessage(id); });
    if (summary.rows.isEmpty())
        m_trayMenu->addAction(QStringLiteral("Nothing new"))->setEnabled(false);
    m_trayMenu->addSeparator();
    connect(m_trayMenu->addAction(QStringLiteral("Compose")), &QAction::triggered, this, &TidewickApp::composeNew);
    connect(m_trayMenu->addAction(QStringLiteral("Open Tidewick")), &QAction::triggered, this, &TidewickApp::openMain);
}

void TidewickApp::openMessage(const QString &id)
{
    Mailbox::shared().reveal(id);
    openMain();
}

void TidewickApp::composeNew()
{
    openMain();
    m_shell.perform(QStringLiteral("compose"), MenuCommands::Target::App);
}

void TidewickApp::toggleTrayPanel()
{
    if (!window(m_trayPanel, QStringLiteral("MenuBarPanel.qml")))
        return;
    if (m_trayPanel->isVisible()) {
        m_trayPanel->hide();
        return;
    }
    // Beside the pointer, kept on the screen the tray is on.
    const QPoint at = QCursor::pos();
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    if (QScreen *screen = QGuiApplication::screenAt(at))
        area = screen->availableGeometry();
    const QSize size = m_trayPanel->size();
    m_trayPanel->setPosition(std::clamp(at.x() - size.width() / 2, area.left(), std::max(area.left(), area.right() - size.width())),
                             std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    m_trayPanel->show();
    m_trayPanel->requestActivate();
}

void TidewickApp::activate(const QStringList &arguments)
{
    openMain();
    m_shell.openArguments(arguments);
}

void TidewickApp::perform(const QString &id, MenuCommands::Target target)
{
    if (id == QLatin1String("settings"))
        openSettings();
    else if (id == QLatin1String("close")) {
        if (QWindow *window = QGuiApplication::focusWindow())
            window->close();
    } else if (id == QLatin1String("quit"))
        QCoreApplication::quit();
    else if (id == QLatin1String("about"))
        emit aboutRequested();
    else
        m_shell.perform(id, target);
}

int TidewickApp::run(int argc, char **argv, const std::function<std::unique_ptr<Shell>()> &makeShell)
{
    // Widgets only for the tray icon; every window is Qt Quick.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tidewick"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tidewick"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(BuildInfo::version));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(BuildInfo::identifier));
    Kit::prepareWindows();
    const QStringList arguments = QCoreApplication::arguments();

    const QString folder = Paths::dataDir();
    SingleInstance instance(QString::fromLatin1(BuildInfo::identifier), folder);
    const bool named = instance.claim();
    if (!named && instance.handOff(arguments) == SingleInstance::HandOff::Taken)
        return 0;
    // Without a bus (or with a window on another bus, or one that does not answer) the
    // folder's lock still keeps a second process off the same cache and timers.
    if (!instance.lockFolder()) {
        const QString shown = QDir::toNativeSeparators(folder);
        std::fprintf(stderr, "Tidewick is already running with the data folder %s.\n", qPrintable(shown));
        // A link is never dropped: kept in the folder, the window opens it when it can.
        if (SingleInstance::carriesLinks(arguments)) {
            const QString links = arguments.mid(1).join(QLatin1Char(' '));
            if (instance.keep(arguments))
                std::fprintf(stderr, "It did not take %s now; it is kept in %s and opens in its window as soon as it can.\n",
                             qPrintable(links), qPrintable(QDir::toNativeSeparators(instance.keptFolder())));
            else
                std::fprintf(stderr, "It did not take %s, and it could not be kept in %s: open it again.\n", qPrintable(links),
                             qPrintable(QDir::toNativeSeparators(instance.keptFolder())));
        }
        return 1;
    }
    // The window that held the name has gone since: later starts find this one.
    if (!named)
        instance.claim();

    Termination::quitOnSignals();
    const std::unique_ptr<Shell> owned = makeShell();
    Shell &shell = *owned;
    shell.wire();
    TidewickApp tidewick(arguments, shell);
    connect(&instance, &SingleInstance::activated, &tidewick, &TidewickApp::activate);
    tidewick.show();
    if (!tidewick.mainWindow())
        return 1;
    // A link the first start was given is opened like one a later start hands over.
    shell.openArguments(arguments);
    // Then what later starts handed over meanwhile or kept in the folder.
    instance.ready();
    return app.exec();
}
