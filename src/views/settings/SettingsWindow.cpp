#include "views/settings/SettingsWindow.h"

#include "prefs/Prefs.h"
#include "mailbox/Mailbox.h"

namespace SettingsWindow {

void filterLike(const Mail &mail)
{
    MailRule rule; // a new id; from, archive, no value
    rule.text = mail.fromEmail.toLower();
    auto &prefs = Prefs::shared();
    prefs.changeRules([&](MailRules &list) { list.append(rule); });
    // The tab passes through accounts as the request to show the settings is raised, and
    // ends on the rules, where the new rule waits to be refined.
    prefs.setSettingsTab(QStringLiteral("accounts"));
    Mailbox::shared().setShowAccounts(true);
    prefs.setSettingsTab(QStringLiteral("rules"));
}

} // namespace SettingsWindow
