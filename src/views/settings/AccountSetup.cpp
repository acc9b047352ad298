/*
 * Turns what is typed in the account forms into checked values, and account state into the
 * sentences the settings show. Apart from writeEntry(), which edits the map it is given, the
 * functions return their result and change none of their arguments. Hosts are trimmed the same way
 * in current() and hostProblem(), so the message and the refusal concern the same text.
 */
#include "views/settings/AccountSetup.h"

#include "imap/Autodiscover.h"
#include "model/Address.h"
#include "views/settings/RelativeTime.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace AccountSetup {

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

QString status(const Account &account, const QMap<QString, QString> &errors, const QMap<QString, QDateTime> &lastSync,
               const QDateTime &now)
{
    // An error outranks the last sync time, so an account that synced earlier but now fails shows
    // the failure.
    if (const auto error = errors.constFind(account.email); error != errors.constEnd())
        return *error;
    if (const auto synced = lastSync.constFind(account.email); synced != lastSync.constEnd())
        return QStringLiteral("Synced ") + RelativeTime::phrase(*synced, now);
    return QStringLiteral("Syncing…");
}

QString removeQuestion(const Account &account)
{
    return QStringLiteral("Remove from Tidewick? Your mail stays in ") + account.provider()
           + QStringLiteral("; this signs Tidewick out and clears its copy on this computer.");
}

QString shortcutHint(int index)
{
    // The index counts from zero and the shortcut from one: 0 gives Ctrl+1, 8 gives Ctrl+9, and 9
    // or a negative index gives no hint.
    return index >= 0 && index < 9 ? QStringLiteral("Ctrl+") + QString::number(index + 1) : QString();
}

// In C++ the remainder keeps the sign of the left operand, so -1 % tints is -1; adding tints and
// reducing again gives tints - 1, a valid index.
int tintIndex(int tint) { return ((tint % tints) + tints) % tints; }

QString address(const QString &typed) { return Address::trimmed(typed).toLower(); }

QString domain(const QString &email)
{
    if (!email.contains(QLatin1Char('@')))
        return {};
    const QStringList pieces = email.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    const QString piece = pieces.isEmpty() ? QString() : Address::trimmed(pieces.last().toLower());
    if (!piece.contains(QLatin1Char('.')) || piece.endsWith(QLatin1Char('.')))
        return {};
    return piece;
}

std::optional<int> port(const QString &typed)
{
    // The pattern admits a sign but no spaces, which toLongLong() would let pass. "+993" becomes
    // 993; "-5" matches and then fails the range; a number too long for 64 bits fails through ok.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(typed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = typed.toLongLong(&ok);
    if (!ok || value < 1 || value > 65535)
        return std::nullopt;
    return int(value);
}

std::optional<MailServers> current(const Fields &fields, const std::optional<MailServers> &found)
{
    const QString imapHost = Address::trimmed(fields.imapHost);
    const QString smtpHost = Address::trimmed(fields.smtpHost);
    const auto imapPort = port(fields.imapPort);
    const auto smtpPort = port(fields.smtpPort);
    // A host reaches the connection and curl's configuration as typed: only a real host
    // name or address gets that far.
    if (!Autodiscover::isHost(imapHost) || !Autodiscover::isHost(smtpHost) || !imapPort || !smtpPort)
        return std::nullopt;
    MailServers servers;
    servers.imapHost = imapHost;
    servers.imapPort = *imapPort;
    servers.smtpHost = smtpHost;
    servers.smtpPort = *smtpPort;
    servers.smtpTLS = fields.smtpTLS;
    // The source of the found servers is kept even when the fields were edited since; "manual" is
    // used only when nothing was found.
    servers.source = found ? found->source : QStringLiteral("manual");
    return servers;
}

std::optional<QString> hostProblem(const Fields &fields)
{
    for (const QString &typed : {fields.imapHost, fields.smtpHost}) {
        const QString host = Address::trimmed(typed);
        // An empty host is no problem to report, as the form may be half filled, though current()
        // still yields no servers for it. The IMAP host is looked at first, and only the first
        // problem is returned.
        if (!host.isEmpty() && !Autodiscover::isHost(host))
            return QStringLiteral("“") + host
                   + QStringLiteral("” isn't a server name: use letters, digits, dots and dashes, or an IP address.");
    }
    return std::nullopt;
}

QString sourceText(const std::optional<MailServers> &found, bool byHand)
{
    const QString guessed = QStringLiteral("Guessed from the domain. If signing in fails, check them under Advanced.");
    // Entry by hand wins over any found source; a source not named below reads as guessed.
    if (byHand)
        return QStringLiteral("Entered by hand");
    if (!found)
        return guessed;
    if (found->source == QLatin1String("preset"))
        return QStringLiteral("Known provider");
    if (found->source == QLatin1String("ispdb"))
        return QStringLiteral("Found in Mozilla's mail server list");
    if (found->source == QLatin1String("saved"))
        return QStringLiteral("This account's servers");
    return guessed;
}

QString hint(const QString &domain)
{
    static const QStringList microsoft{QStringLiteral("outlook.com"), QStringLiteral("hotmail.com"),
                                       QStringLiteral("live.com"), QStringLiteral("msn.com")};
    static const QStringList google{QStringLiteral("gmail.com"), QStringLiteral("googlemail.com")};
    // The match is exact and case-sensitive, so it expects the lower-case form that domain()
    // returns.
    if (microsoft.contains(domain))
        return QStringLiteral("Outlook.com doesn't take passwords from other apps any more: use Add Outlook instead.");
    if (google.contains(domain))
        return QStringLiteral("For Gmail, use Add Gmail: it signs in with Google and syncs labels.");
    return {};
}

QString followPort(bool smtpTLS, const QString &port)
{
    // Only the usual port of the other mode is swapped: with TLS on, 587 becomes 465, while a
    // custom port such as 2525 stays.
    if (smtpTLS && port == QLatin1String("587"))
        return QStringLiteral("465");
    if (!smtpTLS && port == QLatin1String("465"))
        return QStringLiteral("587");
    return port;
}

// Relies on Autodiscover having a preset for icloud.com, since the result is dereferenced
// directly.
MailServers icloudServers() { return *Autodiscover::preset(QStringLiteral("icloud.com")); }

QString icloudPassword(const QString &typed)
{
    QString password = typed;
    // Only the plain space is removed, so "abcd efgh" becomes "abcdefgh".
    password.remove(QLatin1Char(' '));
    return password;
}

std::optional<QString> passwordProblem(const QString &password)
{
    for (const QChar c : password)
        if (isLineBreak(c) || c.category() == QChar::Other_Control)
            return QStringLiteral("The password holds a line break or another invisible control character. "
                                  "Paste or type it again without them.");
    return std::nullopt;
}

void writeEntry(QMap<QString, QString> &map, const QString &address, const QString &text)
{
    // The trimmed range only decides whether anything is left: text made up of line breaks removes
    // the entry, while other text is stored with its outer breaks.
    qsizetype start = 0, end = text.size();
    while (start < end && isLineBreak(text[start]))
        ++start;
    while (end > start && isLineBreak(text[end - 1]))
        --end;
    if (start == end) {
        map.remove(address);
        return;
    }
    // The limit counts graphemes, not UTF-16 units, so the cut can't split an emoji or a letter
    // from its combining accent. Text with fewer graphemes than the limit keeps its full length.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype cut = text.size();
    while (graphemes.toNextBoundary() != -1) {
        if (++count == identityLimit) {
            cut = graphemes.position();
            break;
        }
    }
    map.insert(address, text.left(cut));
}

} // namespace AccountSetup
