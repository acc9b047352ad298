#include "app/AppHooks.h"

#include "app/Migration.h"
#include "platform/Defaults.h"

// The hooks into subsystems that do not exist yet (sync, AI, demo mailbox, MCP, mailto)
// stay empty until they do.
namespace AppHooks {

void runMigration(const QString &formerIdentifier)
{
    Migration::run(Defaults::standard(), formerIdentifier);
}

bool serveMCP()
{
    return false;
}

void loadDemo() {}

void startSync() {}

void startAI() {}

void openArguments(const QStringList &) {}

} // namespace AppHooks

void AppHooks::performCommand(const QString &, int) {}
