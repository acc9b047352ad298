#pragma once

#include "model/Account.h"
#include "model/MailServers.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>

// The decisions of the account forms, apart from their views: what a status line says,
// which domain an address looks up, whether the typed servers make a usable set, what a
// password may hold, and how the identity maps are written.
namespace AccountSetup {

// The number of account colours.
inline constexpr int tints = 8;
// The longest sender name or Reply-To kept, in characters as the user sees them.
inline constexpr int identityLimit = 120;

// An account's status line: its last sync failure, else "Synced " and how long ago, else
// "Syncing…".
QString status(const Account &account, const QMap<QString, QString> &errors, const QMap<QString, QDateTime> &lastSync,
               const QDateTime &now);

// The sentence shown instead of removing at once.
QString removeQuestion(const Account &account);

// The shortcut hint of the row at `index` (0-based): "Ctrl+1" to "Ctrl+9", then nothing.
QString shortcutHint(int index);

// The colour index of a tint: taken modulo the palette, never negative.
int tintIndex(int tint);

// Trimmed of spaces and tabs at both ends, lower-cased: the address an account is kept under.
QString address(const QString &typed);

// The domain of a typed address: the text after its last "@" (ignoring empty pieces),
// lower-cased and trimmed; empty unless the address has an "@" and the domain holds a
// dot that does not end it.
QString domain(const QString &email);

// A port as typed: an optional sign and digits only, within 1 to 65535.
std::optional<int> port(const QString &typed);

// The servers the Advanced fields describe, or none when a host is empty or not a host
// name, or a port is not a port. `source` is where the shown set came from.
struct Fields {
    QString imapHost;
    QString imapPort;
    QString smtpHost;
    QString smtpPort;
    bool smtpTLS = false;

    bool operator==(const Fields &) const = default;
};
std::optional<MailServers> current(const Fields &fields, const std::optional<MailServers> &found);
// What is wrong with a host the user typed, in one sentence; none when it is fine or empty.
std::optional<QString> hostProblem(const Fields &fields);

// Where the shown servers came from, in words: the look-up's (or the saved) set while the
// fields hold what it filled in, the user's own once `byHand` (a host, port or the
// security was typed or changed after it, or nothing was found).
QString sourceText(const std::optional<MailServers> &found, bool byHand);

// Advice for domains that have their own way of adding; empty for the others.
QString hint(const QString &domain);

// The SMTP port after the security changed: the other mode's usual port follows it.
QString followPort(bool smtpTLS, const QString &port);

// iCloud's servers and the advice that goes with them.
MailServers icloudServers();
// An app-specific password as typed, without its spaces (dashes stay).
QString icloudPassword(const QString &typed);

// Why a password can't be used (it holds a line break or another control character),
// in one sentence; none when it is fine.
std::optional<QString> passwordProblem(const QString &password);

// Writes one address's entry of an identity map: removed when the text is empty once
// line breaks are taken off its ends, else the first `identityLimit` characters as typed.
void writeEntry(QMap<QString, QString> &map, const QString &address, const QString &text);

} // namespace AccountSetup
