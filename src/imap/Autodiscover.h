#pragma once

#include "model/MailServers.h"

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>

#include <chrono>

// Finding an address's servers: a built-in preset for large providers, else the public
// autoconfiguration database, else a guess from the domain.
namespace Autodiscover {

// Microsoft's servers for Outlook accounts (signed in with XOAUTH2).
inline const QString outlookImapHost = QStringLiteral("outlook.office365.com");
inline const QString outlookSmtpHost = QStringLiteral("smtp.office365.com");

struct Lookup {
    // The database's base address; the domain is appended.
    QUrl database = QUrl(QStringLiteral("https://autoconfig.thunderbird.net/v1.1/"));
    // A slow answer is no answer: the guess is better than a form that hangs.
    std::chrono::milliseconds limit{8000};
};

// A DNS host name (ASCII labels) or an IP literal: nothing that could bend a URL
// ("/", "@", ":", blanks) or a command line.
bool isHost(const QString &host);

// "IMAP h:993 (SSL/TLS) · SMTP s:587 (STARTTLS)"
QString summary(const MailServers &servers);

// The built-in servers of a large provider's mail domain; nothing for other domains.
std::optional<MailServers> preset(const QString &domain);

// The servers named by an autoconfiguration document (version 1.1): the first IMAP
// server on SSL and the first SMTP server on SSL or STARTTLS, with %EMAILDOMAIN%
// filled in. Nothing when either is missing, a host is not a plain host name, or the
// document doesn't parse.
std::optional<MailServers> ispdb(const QByteArray &xml, const QString &domain);

// The last resort: imap.<domain>:993 and smtp.<domain>:587 with STARTTLS.
MailServers guess(const QString &domain);

// The servers for an address (its domain is the text after the last "@", lower-cased).
// Never fails: a database that errs, stalls past the limit or names nothing gives the guess.
QCoro::Task<MailServers> servers(QString address, Lookup lookup = {});

} // namespace Autodiscover
