#include "app/AppHooks.h"

#include "app/Migration.h"
#include "app/Prefs.h"
#include "model/Mailbox.h"
#include "model/QueryFilter.h"
#include "platform/Appearance.h"
#include "platform/Defaults.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QPalette>

// The hooks into subsystems that do not exist yet (AI, MCP, mailto)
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

void setUpState()
{
    Mailbox::registerQml();
    Mailbox::shared().hooks.search = &QueryFilter::make;
    Prefs::shared().installRules(Mailbox::shared());
    Mailbox::shared().hooks.applyTheme = [] { Themes::apply(Mailbox::shared().theme()); };
}

void followAppearance()
{
    const bool paletteDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    Appearance::shared().start(QDBusConnection::sessionBus(), paletteDark);
    Themes::apply(Mailbox::shared().theme());
}

void loadDemo()
{
    Mailbox::shared().loadDemo();
}

namespace {
std::function<void()> syncStarter;
}

void setSyncStarter(std::function<void()> starter)
{
    syncStarter = std::move(starter);
}

void startSync()
{
    if (syncStarter)
        syncStarter();
}

void startAI() {}

void openArguments(const QStringList &) {}

} // namespace AppHooks

void AppHooks::performCommand(const QString &, int) {}
