#include "app/AppHooks.h"

#include "app/Migration.h"
#include "app/Prefs.h"
#include "model/Mailbox.h"
#include "platform/Defaults.h"

namespace AppHooks {

void runMigration(const QString &formerIdentifier)
{
    Migration::run(Defaults::standard(), formerIdentifier);
}

void setUpState()
{
    Mailbox::registerQml();
    Prefs::shared().installRules(Mailbox::shared());
}

void loadDemo()
{
    Mailbox::shared().loadDemo();
}

} // namespace AppHooks
