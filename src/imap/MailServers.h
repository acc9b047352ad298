#pragma once

#include <QHostAddress>
#include <QRegularExpression>
#include <QString>

#include <optional>

// An account's servers. IMAP always uses TLS from the start; SMTP uses it from the
// start when smtpTLS is set (port 465), else STARTTLS. Header-only, so the account
// record can carry one without linking the mail client.
struct MailServers {
    QString imapHost;
    int imapPort = 993;
    QString smtpHost;
    int smtpPort = 587;
    bool smtpTLS = false;
    // "preset", "ispdb" or "guess" from the look-up; the forms add "saved" and "manual".
    QString source;
    std::optional<QString> help;
    std::optional<QString> helpLink;

    bool operator==(const MailServers &) const = default;

    // "IMAP h:993 (SSL/TLS) · SMTP s:587 (STARTTLS)"
    QString summary() const
    {
        return QStringLiteral("IMAP %1:%2 (SSL/TLS) · SMTP %3:%4 (%5)")
            .arg(imapHost)
            .arg(imapPort)
            .arg(smtpHost)
            .arg(smtpPort)
            .arg(smtpTLS ? QStringLiteral("SSL/TLS") : QStringLiteral("STARTTLS"));
    }

    // A DNS host name (ASCII labels) or an IP literal: nothing that could bend a URL
    // ("/", "@", ":", spaces) or a command line.
    static bool isHost(const QString &host)
    {
        static const QRegularExpression name(QStringLiteral(
            "^(?=.{1,253}\\.?$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
            "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
        if (host.isEmpty())
            return false;
        QHostAddress address;
        if (address.setAddress(host))
            return true;
        return name.match(host).hasMatch();
    }
};
