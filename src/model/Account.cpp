/*
 * Turns a stored mail account into what the rest of the program needs: complete server settings,
 * display names, JSON and a hash. The display provider is worked out from the filled-in settings,
 * so an IMAP account without a host is judged by the default one. Reading and writing JSON share
 * one field table, which keeps the two directions in step.
 */
#include "model/Account.h"

#include "model/Address.h"
#include "model/Json.h"

#include <QHashFunctions>

MailServers Account::servers() const
{
    MailServers servers;
    servers.imapHost = imapHost.value_or(MailServers::icloudImapHost);
    servers.imapPort = imapPort.value_or(993);
    servers.smtpHost = smtpHost.value_or(MailServers::icloudSmtpHost);
    servers.smtpPort = smtpPort.value_or(587);
    // Needs the port settled above: with no stored choice, 465 gives true and the default 587
    // gives false.
    servers.smtpTLS = smtpTLS.value_or(servers.smtpPort == 465);
    servers.source = QStringLiteral("guess");
    return servers;
}

QString Account::provider() const
{
    // Tested before the sign-in kind, so "xoauth2" counts only on an IMAP account.
    if (!isImap())
        return QStringLiteral("Gmail");
    if (isOutlook())
        return QStringLiteral("Outlook");
    const QString host = servers().imapHost;
    if (host.endsWith(MailServers::icloudDomain))
        return QStringLiteral("iCloud");
    const QStringList labels = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // "imap.mail.example.com" has four labels, so mid(2) leaves "example.com"; qMax keeps a
    // one-label host whole.
    return labels.mid(qMax(0, int(labels.size()) - 2)).join(QLatin1Char('.'));
}

QString Account::shortName() const
{
    // A blank name counts as none, but a usable one is returned untrimmed.
    if (name && !Address::trimmed(*name).isEmpty())
        return *name;
    const QStringList atPieces = email.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    const QString domain = atPieces.isEmpty() ? email : atPieces.last();
    const QString first = domain.split(QLatin1Char('.'), Qt::SkipEmptyParts).value(0);
    return first.isEmpty() ? email : first;
}

namespace {
// A member missing here is neither saved nor loaded, though the defaulted operator== still
// compares it.
const auto fields = std::make_tuple(
    Json::field("email", &Account::email),
    Json::field("tint", &Account::tint),
    Json::field("name", &Account::name),
    Json::field("kind", &Account::kind),
    Json::field("imapHost", &Account::imapHost),
    Json::field("smtpHost", &Account::smtpHost),
    Json::field("imapPort", &Account::imapPort),
    Json::field("smtpPort", &Account::smtpPort),
    Json::field("smtpTLS", &Account::smtpTLS),
    Json::field("auth", &Account::auth));
} // namespace

QJsonObject Account::toJson() const
{
    return Json::encode(*this, fields);
}

std::optional<Account> Account::fromJson(const QJsonValue &value)
{
    return Json::decode<Account>(value, fields);
}

namespace {

// An absent value hashes apart from every present one, as it compares apart.
template <typename T>
std::pair<bool, T> present(const std::optional<T> &value)
{
    // The flag tells an absent port, {false, 0}, from a stored 0, {true, 0}.
    return {value.has_value(), value.value_or(T())};
}

} // namespace

size_t qHash(const Account &a, size_t seed)
{
    return qHashMulti(seed, a.email, a.tint, present(a.name), present(a.kind), present(a.imapHost), present(a.smtpHost),
                      present(a.imapPort), present(a.smtpPort), present(a.smtpTLS), present(a.auth));
}
