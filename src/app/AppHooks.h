#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Calls from the application shell into subsystems below it (preferences, the mailbox).
// Calls into subsystems built on the shell go through Shell (app/Shell.h), which the
// composition root implements.
namespace AppHooks {

// Migration::run: copies the former identifier's settings once.
void runMigration(const QString &formerIdentifier);

// Makes the app-wide state visible to the views and ties the preference rules to it.
void setUpState();
// Follows the desktop's appearance (light or dark, contrast, motion) and applies the
// stored theme over it; needs the GUI application.
void followAppearance();
// Mailbox::loadDemo: the demo accounts and mail; no sync starts.
void loadDemo();

} // namespace AppHooks
