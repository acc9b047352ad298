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
    servers.smtpTLS = smtpTLS.value_or(servers.smtpPort == 465);
    servers.source = QStringLiteral("guess");
    return servers;
}

QString Account::provider() const
{
    if (!isImap())
        return QStringLiteral("Gmail");
    if (isOutlook())
        return QStringLiteral("Outlook");
    const QString host = servers().imapHost;
    if (host.endsWith(MailServers::icloudDomain))
        return QStringLiteral("iCloud");
    const QStringList labels = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return labels.mid(qMax(0, int(labels.size()) - 2)).join(QLatin1Char('.'));
}

QString Account::shortName() const
{
    if (name && !Address::trimmed(*name).isEmpty())
        return *name;
    const QStringList atPieces = email.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    const QString domain = atPieces.isEmpty() ? email : atPieces.last();
    const QString first = domain.split(QLatin1Char('.'), Qt::SkipEmptyParts).value(0);
    return first.isEmpty() ? email : first;
}

QJsonObject Account::toJson() const
{
    QJsonObject object;
    Json::write(object, QStringLiteral("email"), email);
    Json::write(object, QStringLiteral("tint"), tint);
    Json::write(object, QStringLiteral("name"), name);
    Json::write(object, QStringLiteral("kind"), kind);
    Json::write(object, QStringLiteral("imapHost"), imapHost);
    Json::write(object, QStringLiteral("smtpHost"), smtpHost);
    Json::write(object, QStringLiteral("imapPort"), imapPort);
    Json::write(object, QStringLiteral("smtpPort"), smtpPort);
    Json::write(object, QStringLiteral("smtpTLS"), smtpTLS);
    Json::write(object, QStringLiteral("auth"), auth);
    return object;
}

std::optional<Account> Account::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    Account a;
    const bool ok = Json::read(o, QStringLiteral("email"), a.email)
        && Json::read(o, QStringLiteral("tint"), a.tint)
        && Json::read(o, QStringLiteral("name"), a.name)
        && Json::read(o, QStringLiteral("kind"), a.kind)
        && Json::read(o, QStringLiteral("imapHost"), a.imapHost)
        && Json::read(o, QStringLiteral("smtpHost"), a.smtpHost)
        && Json::read(o, QStringLiteral("imapPort"), a.imapPort)
        && Json::read(o, QStringLiteral("smtpPort"), a.smtpPort)
        && Json::read(o, QStringLiteral("smtpTLS"), a.smtpTLS)
        && Json::read(o, QStringLiteral("auth"), a.auth);
    if (!ok)
        return std::nullopt;
    return a;
}

size_t qHash(const Account &a, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, a.email);
    seed = combine(seed, a.tint);
    for (const auto *text : {&a.name, &a.kind, &a.imapHost, &a.smtpHost, &a.auth})
        seed = combine(seed, text->value_or(QStringLiteral("\x01")));
    for (const auto *number : {&a.imapPort, &a.smtpPort})
        seed = combine(seed, number->value_or(-1));
    seed = combine(seed, a.smtpTLS ? int(*a.smtpTLS) : -1);
    return seed;
}
