#include "app/SyncStart.h"

#include "actions/Wiring.h"
#include "imap/IMAPSync.h"
#include "platform/Async.h"
#include "platform/Keychain.h"
#include "sync/Sync.h"

namespace SyncStart {

namespace {

QString keyOf(const QString &address) { return QStringLiteral("imap:") + address; }

} // namespace

void run()
{
    auto &imap = IMAPSync::shared();
    // The IMAP engine asks for a password when it opens a connection and expects the
    // answer at once; the key chain answers over D-Bus, so wait for it here.
    imap.hooks.password = [](const QString &address) -> std::optional<QString> {
        auto asking = Keychain::get(keyOf(address), Keychain::gmailService);
        return Async::wait(std::move(asking));
    };
    imap.hooks.storePassword = [](const QString &address, const QString &password) {
        auto storing = Keychain::set(password, keyOf(address), Keychain::gmailService);
        Async::wait(std::move(storing));
    };
    Actions::connect(Sync::shared());
    Sync::shared().start();
}

} // namespace SyncStart
