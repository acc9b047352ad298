#include "settings/SettingsWindow.h"

#include "app/Prefs.h"
#include "model/Mailbox.h"

namespace SettingsWindow {

void filterLike(const Mail &mail)
{
    MailRule rule; // a new id; from, archive, no value
    rule.text = mail.fromEmail.toLower();
    auto &prefs = Prefs::shared();
    prefs.changeRules([&](MailRules &list) { list.append(rule); });
    // The window opens on the accounts tab when asked to show; the rules tab is set after
    // so the window ends up there.
    prefs.setSettingsTab(QStringLiteral("accounts"));
    Mailbox::shared().setShowAccounts(true);
    prefs.setSettingsTab(QStringLiteral("rules"));
}

} // namespace SettingsWindow
