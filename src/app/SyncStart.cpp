/*
 * Installs the callbacks that the shared IMAP and sync engines use, then either starts syncing or
 * hands over to the MCP server. Both paths set the password hooks and connect the mail actions
 * before that last step. The hooks capture nothing and look up the shared objects when called.
 */
#include "app/SyncStart.h"

#include "actions/Wiring.h"
#include "app/Prefs.h"
#include "imap/IMAPSync.h"
#include "mcp/MCP.h"
#include "model/Mailbox.h"
#include "platform/Keychain.h"
#include "sync/Offline.h"
#include "sync/Sync.h"

namespace SyncStart {

namespace {

// Reading and storing share this key; changing the prefix would orphan passwords already saved.
QString keyOf(const QString &address) { return QStringLiteral("imap:") + address; }

void installPasswords()
{
    auto &imap = IMAPSync::shared();
    imap.hooks.password = [](QString address) { return Keychain::get(keyOf(address), Keychain::gmailService); };
    imap.hooks.storePassword = [](QString address, QString password) {
        return Keychain::set(std::move(password), keyOf(address), Keychain::gmailService);
    };
}

} // namespace

void run()
{
    installPasswords();
    // The day limit and clock are read at each call, so a changed preference counts at the next
    // prune.
    Sync::shared().hooks.pruneOffline = [] {
        Offline::prune(Sync::shared(), Prefs::shared().cacheDays(), QDateTime::currentDateTimeUtc());
    };
    // Rich text: every message goes out with its HTML alternative and inline images.
    Sync::shared().hooks.htmlParts = [](const Draft &draft) {
        const Draft::HtmlParts parts = draft.htmlParts();
        QList<MIME::Inline> inlines;
        for (const Draft::InlineImage &image : parts.inlines)
            inlines.append({image.cid, image.type, image.data});
        return std::pair{parts.html, inlines};
    };
    Actions::connect(Sync::shared());
    Sync::shared().start();
}

void serveMCP(const QStringList &arguments)
{
    installPasswords();
    Actions::connect(Sync::shared());
    // Unlike run(), this path does not itself call Sync::start.
    MCP::serve(MCP::Server{&Mailbox::shared(), &Sync::shared(), false}, arguments);
}

} // namespace SyncStart
