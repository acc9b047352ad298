#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Calls from the application shell into other subsystems. Those into subsystems built
// later are named functions with an empty body until their subsystem exists; the shell
// around them already runs in the order it must.
namespace AppHooks {

// Migration.run(into:from:): copies the former identifier's settings once.
void runMigration(const QString &formerIdentifier);

// MCP.serve(): sets the server up and returns true when it now owns the process (its
// reader of standard input ends it). False while there is no server.
bool serveMCP();

// Makes the app-wide state visible to the views and ties the preference rules to it.
void setUpState();
// Follows the desktop's appearance (light or dark, contrast, motion) and applies the
// stored theme over it; needs the GUI application.
void followAppearance();
// Mailbox.loadDemo(): the demo accounts and mail; no sync starts.
void loadDemo();
// Sync.start() on Sync.shared.
void startSync();
// The sync engine and the mail actions are libraries built on this one, so the executable
// hands their start to the shell here.
void setSyncStarter(std::function<void()> starter);
// AI.start() on AI.shared: the background task of the AI layer.
void startAI();

// Arguments that a second start handed over (for example a mailto link).
void openArguments(const QStringList &arguments);

} // namespace AppHooks

namespace AppHooks {
// Runs a menu command of the mail window (compose, reply, archive, places, accounts…) on
// the target the menu chose (a MenuCommands::Target as a number).
void performCommand(const QString &id, int target);
} // namespace AppHooks
