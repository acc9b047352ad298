#pragma once

#include <QString>

#include <optional>

// An account's server settings: where the IMAP engine connects and sends.
struct MailServers {
    QString imapHost;
    int imapPort = 993;
    QString smtpHost;
    int smtpPort = 587;
    bool smtpTLS = false; // true: TLS on connect; false: STARTTLS
    QString source;       // where the settings came from ("guess", "preset", ...)
    std::optional<QString> help;
    std::optional<QString> helpLink;

    bool operator==(const MailServers &) const = default;

    // iCloud's mail servers: the defaults of an IMAP account that stored no host.
    static inline const QString icloudImapHost = QStringLiteral("imap.mail.me.com");
    static inline const QString icloudSmtpHost = QStringLiteral("smtp.mail.me.com");
    static inline const QString icloudDomain = QStringLiteral("mail.me.com");
};
