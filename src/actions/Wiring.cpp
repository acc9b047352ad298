/*
 * Joins the mail actions, the sync engine and the notifications by filling their hook tables, so
 * each side calls the other through a stored function. The actions' hooks forward to the engine;
 * the engine's hooks lead to the preferences, the notifications and keepWaiting. Connecting only
 * assigns hooks, and a second call replaces them.
 */
#include "actions/Wiring.h"

#include "actions/Actions.h"
#include "actions/Notify.h"
#include "app/Prefs.h"
#include "model/Mailbox.h"
#include "model/Store.h"
#include "sync/Sync.h"

namespace Actions {

void connect(Sync &sync)
{
    auto &actionHooks = hooks();
    // The lambdas copy this pointer and stay in the hook table after the call, so the engine must
    // live as long as a hook can run.
    Sync *engine = &sync;
    actionHooks.modify = [engine](Mail mail, Labels add, Labels remove) { return engine->modify(mail, add, remove); };
    actionHooks.untrash = [engine](Mail mail) { return engine->untrash(mail); };
    actionHooks.send = [engine](Draft draft) { return engine->send(draft); };
    actionHooks.deleteDraft = [engine](QString address, QString id) { return engine->deleteDraft(address, id); };
    actionHooks.labels = [engine](QString address) { return engine->labels(address); };
    actionHooks.openLabel = [engine](MailLabel label) { return engine->open(label); };
    actionHooks.emptyTrash = [engine](QString address) { return engine->emptyTrash(address); };
    actionHooks.search = [engine](QString query, QStringList accounts) { return engine->search(query, accounts); };
    actionHooks.saveDraft = [engine](Draft draft) { return engine->saveDraft(draft); };
    actionHooks.isIMAP = [engine](const QString &address) { return engine->isIMAP(address); };
    // The list is replaced from the cache first, so that reselect runs against the new mails.
    actionHooks.reload = [engine] {
        engine->mailbox().setMails(engine->store().all(Sync::published));
        engine->mailbox().reselect();
    };
    // The From name and Reply-To the user set per account.
    sync.hooks.sendAsName = [] { return Prefs::shared().sendAsName(); };
    sync.hooks.replyToAddress = [] { return Prefs::shared().replyToAddress(); };
    sync.hooks.keepWaiting = &keepWaiting;
    sync.hooks.notifySetup = [] { Notify::setup(); };
    sync.hooks.incoming = &Notify::incoming;
    sync.mailbox().hooks.badgeUpdate = &Notify::updateBadge;
}

} // namespace Actions
