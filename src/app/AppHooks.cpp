#include "app/AppHooks.h"

// Empty until the preferences, sync, AI, demo mailbox, MCP and mailto subsystems exist.
namespace AppHooks {

void runMigration(const QString &) {}

bool serveMCP()
{
    return false;
}

void loadDemo() {}

void startSync() {}

void startAI() {}

bool menuBarExtra()
{
    return true;
}

void setMenuBarExtra(bool) {}

void openArguments(const QStringList &) {}

} // namespace AppHooks

void AppHooks::performCommand(const QString &, int) {}
