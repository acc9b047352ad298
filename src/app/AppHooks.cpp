/*
 * Passes the shell's start-up steps on to the shared preferences, mailbox and appearance objects,
 * keeping no state of its own.
 */
#include "app/AppHooks.h"

#include "prefs/Migration.h"
#include "prefs/Prefs.h"
#include "mailbox/Mailbox.h"
#include "platform/Appearance.h"
#include "platform/Defaults.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QPalette>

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

void followAppearance()
{
    // Lightness runs from 0 to 255, so a window colour of 40 counts as dark and one of 240 as
    // light.
    const bool paletteDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    Appearance::shared().start(QDBusConnection::sessionBus(), paletteDark);
    Themes::apply(Mailbox::shared().theme());
}

void loadDemo()
{
    Mailbox::shared().loadDemo();
}

} // namespace AppHooks
