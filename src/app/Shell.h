#pragma once

#include "views/app/MenuCommands.h"

#include <QString>
#include <QStringList>

// What the windowed application asks of the subsystems built on it (the sync engine, the
// mail actions, timed mail). The composition root on the executable's side implements it
// and hands it to TidewickApp::run, so the window cannot start without one.
class Shell {
public:
    virtual ~Shell() = default;

    // Connects the subsystems to each other (the composition root). Runs once the
    // application object exists, since their network managers and timers need it, and
    // before anything starts.
    virtual void wire() = 0;
    // Sync::start on the shared engine, with everything it calls installed.
    virtual void startSync() = 0;
    // AI::Layer::start: the background task of the AI layer.
    virtual void startAI() = 0;
    // Arguments that a second start handed over (for example a mailto link).
    virtual void openArguments(const QStringList &arguments) = 0;
    // The app-wide state the menu commands' enable rules read.
    virtual MenuCommands::State menuState() = 0;
    // Connects the changes of that state to the menus' rebinding.
    virtual void watchState(MenuCommands &commands) = 0;
    // Runs a menu command of the mail window on the target the menu chose.
    virtual void perform(const QString &id, MenuCommands::Target target) = 0;
    // The main window is about to be made, and has drawn its first frame: what it would
    // wait for (the message body's web engine) starts after that frame.
    virtual void windowOpening() = 0;
    virtual void windowDrawn() = 0;
};
