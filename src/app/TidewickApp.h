#pragma once

#include "app/Shell.h"
#include "views/app/MenuCommands.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class MenuBarModel;
class QMenu;
class QQmlApplicationEngine;
class QQuickWindow;
class QSystemTrayIcon;

// The application object of the windowed mode: its start-up (demo mode or real mail,
// the AI task, the updater) and its three scenes: the main window with the menus, the
// settings window and the tray icon with its panel.
class TidewickApp : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool demo READ isDemo CONSTANT)
    // The main window's first frame is on screen: what it holds beyond its bare frame (the
    // views, the menus) is made from then, so the window maps before any of it.
    Q_PROPERTY(bool windowDrawn READ windowDrawn NOTIFY windowDrawnChanged)

public:
    // The start-up steps, in order; `arguments` are the process's. `shell` reaches the
    // subsystems built on the application and outlives it.
    TidewickApp(const QStringList &arguments, Shell &shell, QObject *parent = nullptr);
    ~TidewickApp() override;

    // "--demo" as one whole argument, anywhere after the program path.
    static bool wantsDemo(const QStringList &arguments);
    // Whether the program runs from a self-contained bundle (an AppImage) that the
    // updater may replace; a plain installed or built executable does not.
    static bool runsFromBundle();

    bool isDemo() const { return m_demo; }
    bool windowDrawn() const { return m_windowDrawn; }
    MenuCommands &commands() { return m_commands; }

    // Builds the scenes: the main window, and the tray icon while it is wanted.
    void show();
    QQuickWindow *mainWindow() const;
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    MenuBarModel *inbox() const { return m_inbox; }

    // The windowed mode from the process entry: one window process per session, the
    // scenes, the event loop. Returns the loop's status. `makeShell` runs only once this
    // process knows it is the window: a later start never opens the mail cache.
    static int run(int argc, char **argv, const std::function<std::unique_ptr<Shell>()> &makeShell);
    // The application object of the windowed mode while it runs, else null.
    static TidewickApp *running();

public slots:
    // Brings the main window forward, making it again when it was closed.
    void openMain();
    void openSettings();
    // Shows or removes the tray icon (the menu-bar extra preference).
    void showTrayIcon(bool shown);
    // The tray's row: reveals the message, then brings the window forward.
    void openMessage(const QString &id);
    // The tray's Compose: the window, then a new message as its menu starts one.
    void composeNew();
    // A later start handed its arguments over.
    void activate(const QStringList &arguments);

signals:
    void aboutRequested();
    void windowDrawnChanged();

private:
    // The window of a QML file, made on first use into `slot`; null when it fails to load.
    QQuickWindow *window(QPointer<QQuickWindow> &slot, const QString &file);
    void toggleTrayPanel();
    // The icon, its menu and whether closing the window ends the process, after a change
    // of the unread mail or of the tray.
    void updateTray();
    void perform(const QString &id, MenuCommands::Target target);
    void setWindowDrawn(bool drawn);
    // The views' first frame, with the list in it.
    void viewsDrawn();

    Shell &m_shell;
    bool m_demo = false;
    bool m_windowDrawn = false;
    bool m_viewsLoading = false;
    bool m_iconsShown = false;
    MenuCommands m_commands;
    QQmlApplicationEngine *m_engine = nullptr;
    QPointer<QQuickWindow> m_main;
    QPointer<QQuickWindow> m_settings;
    // The settings were asked for while the main window was being made (a first start
    // asks as the main view completes): they open once it is up, in front of it.
    bool m_settingsWaiting = false;
    QPointer<QQuickWindow> m_trayPanel;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_trayMenu = nullptr;
    MenuBarModel *m_inbox = nullptr;
};
