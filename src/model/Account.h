#pragma once

#include "model/MailServers.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One mail account. Stored in the account list (a JSON array under "accounts").
struct Account {
    QString email; // also the identity
    int tint = 0;  // index into the account colour palette (taken modulo its size)
    std::optional<QString> name;
    std::optional<QString> kind; // "imap"; absent (or anything else) for Gmail
    std::optional<QString> imapHost;
    std::optional<QString> smtpHost;
    std::optional<int> imapPort;
    std::optional<int> smtpPort;
    std::optional<bool> smtpTLS;
    std::optional<QString> auth; // "xoauth2" for a Microsoft sign-in

    QString id() const { return email; }
    bool isImap() const { return kind == QStringLiteral("imap"); }
    bool isOutlook() const { return auth == QStringLiteral("xoauth2"); }
    // The server settings with defaults filled in (iCloud hosts, 993, 587).
    MailServers servers() const;
    // "Gmail", "Outlook", "iCloud" or the last two labels of the IMAP host.
    QString provider() const;
    // A short name for chips: the given name, else the first label of the domain.
    QString shortName() const;

    QJsonObject toJson() const;
    static std::optional<Account> fromJson(const QJsonValue &value);

    bool operator==(const Account &) const = default;
};

size_t qHash(const Account &account, size_t seed = 0);
