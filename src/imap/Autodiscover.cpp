/*
 * Turns a mail address into IMAP and SMTP settings by trying three sources in turn and stopping at
 * the first that answers. servers() cuts out the domain and asks preset(), which needs no network,
 * then downloads a document and hands its bytes to ispdb(), and falls back to guess(). The domain
 * that goes into the request and the hosts that come out of the document both have to pass
 * isHost(). The functions share no changing state, and a result's source field tells which step
 * made it.
 */
#include "imap/Autodiscover.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QRegularExpression>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QXmlStreamReader>

namespace Autodiscover {

namespace {

// One row of the preset table. There is no field for the SMTP encryption because preset() derives
// it from smtpPort. help and helpLink may be null, and help is decoded as UTF-8 since its texts
// contain "›".
struct Provider {
    QStringList domains;
    const char *imap;
    const char *smtp;
    int smtpPort;
    const char *help;
    const char *helpLink;
};

const QList<Provider> &providers()
{
    // Built on the first call and kept for the life of the program. Domains must be written in
    // lower case, because preset() lowers its input and then compares exactly.
    static const QList<Provider> list = {
        {{"yahoo.com", "ymail.com", "rocketmail.com", "yahoo.co.uk", "yahoo.fr", "yahoo.de", "yahoo.it", "yahoo.es",
          "yahoo.ca", "yahoo.com.au", "yahoo.co.jp", "yahoo.com.br"},
         "imap.mail.yahoo.com", "smtp.mail.yahoo.com", 465,
         "Yahoo needs an app password: login.yahoo.com › Account Security › Generate app password.",
         "https://login.yahoo.com/account/security/app-passwords"},
        {{"aol.com", "aim.com"}, "imap.aol.com", "smtp.aol.com", 465,
         "AOL needs an app password: login.aol.com › Account Security › Generate app password.",
         "https://login.aol.com/account/security/app-passwords"},
        {{"fastmail.com", "fastmail.fm"}, "imap.fastmail.com", "smtp.fastmail.com", 465,
         "Fastmail needs an app password: Settings › Privacy & Security › Manage app passwords and access.",
         "https://app.fastmail.com/settings/security/apps"},
        {{"icloud.com", "me.com", "mac.com"}, "imap.mail.me.com", "smtp.mail.me.com", 587,
         "iCloud needs an app-specific password: appleid.apple.com › Sign-In and Security › App-Specific Passwords.",
         "https://appleid.apple.com/account/manage"},
        {{"zoho.com", "zohomail.com"}, "imap.zoho.com", "smtp.zoho.com", 465, nullptr, nullptr},
        {{"gmx.de", "gmx.net", "gmx.at", "gmx.ch"}, "imap.gmx.net", "mail.gmx.net", 587, nullptr, nullptr},
    };
    return list;
}

struct Server {
    QString host;
    int port = 0;
    QString socketType;
};

// Reads one incomingServer or outgoingServer element; the reader stands on its start.
Server readServer(QXmlStreamReader &xml)
{
    Server server;
    // Each branch consumes its whole child element, so the loop ends at the server element's own
    // end tag. Without the skip, the reader would step into an unknown child and stop at that
    // child's end instead.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("hostname"))
            server.host = xml.readElementText().trimmed();
        else if (xml.name() == QLatin1String("port"))
            server.port = xml.readElementText().trimmed().toInt();
        else if (xml.name() == QLatin1String("socketType"))
            server.socketType = xml.readElementText().trimmed();
        else
            xml.skipCurrentElement();
    }
    return server;
}

} // namespace

bool isHost(const QString &host)
{
    // The lookahead caps the whole name at 253 characters, not counting a final dot. A label has 1
    // to 63 characters (1 + 61 + 1) and starts and ends with a letter or digit: "a-b.example"
    // matches, "-a.example" does not.
    static const QRegularExpression name(QStringLiteral(
        "^(?=.{1,253}\\.?$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
        "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    if (host.isEmpty())
        return false;
    // An address, but never with a scope id: "fe80::1%@evil.example" parses as one, and in a
    // URL curl would take everything after the "@" as the host.
    for (const QChar c : host) {
        // isLetterOrNumber() also accepts letters outside ASCII, hence the second test.
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('.') && c != QLatin1Char('-')
            && c != QLatin1Char(':'))
            return false;
    }
    QHostAddress address;
    // A colon is only valid inside an IPv6 literal, so "host:993" ends here as refused and never
    // reaches the name pattern.
    if (host.contains(QLatin1Char(':')))
        return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv6Protocol
            && address.scopeId().isEmpty();
    if (address.setAddress(host))
        return true;
    return name.match(host).hasMatch();
}

QString summary(const MailServers &servers)
{
    return QStringLiteral("IMAP %1:%2 (SSL/TLS) · SMTP %3:%4 (%5)")
        .arg(servers.imapHost)
        .arg(servers.imapPort)
        .arg(servers.smtpHost)
        .arg(servers.smtpPort)
        .arg(servers.smtpTLS ? QStringLiteral("SSL/TLS") : QStringLiteral("STARTTLS"));
}

std::optional<MailServers> preset(const QString &domain)
{
    // Subdomains don't match: "Yahoo.com" finds its row, "mail.yahoo.com" finds none.
    const QString d = domain.toLower();
    for (const Provider &p : providers()) {
        if (!p.domains.contains(d))
            continue;
        MailServers s;
        s.imapHost = QString::fromLatin1(p.imap);
        s.imapPort = 993;
        s.smtpHost = QString::fromLatin1(p.smtp);
        s.smtpPort = p.smtpPort;
        // Port 465 speaks TLS from the first byte, while 587 starts in plain text and upgrades
        // with STARTTLS. The iCloud row, on 587, therefore gets false.
        s.smtpTLS = p.smtpPort == 465;
        s.source = QStringLiteral("preset");
        if (p.help)
            s.help = QString::fromUtf8(p.help);
        if (p.helpLink)
            s.helpLink = QString::fromLatin1(p.helpLink);
        return s;
    }
    return std::nullopt;
}

std::optional<MailServers> ispdb(const QByteArray &bytes, const QString &domain)
{
    QXmlStreamReader xml(bytes);
    std::optional<Server> imap, smtp;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const bool incoming = xml.name() == QLatin1String("incomingServer");
        const bool outgoing = xml.name() == QLatin1String("outgoingServer");
        if (!incoming && !outgoing)
            continue;
        // Read before readServer(), which moves the reader on to the element's end, where these
        // attributes are gone.
        const QString type = xml.attributes().value(QLatin1String("type")).toString();
        const Server server = readServer(xml);
        // The !imap test keeps the first match, so the document's order decides between several
        // suitable servers.
        if (incoming && type == QLatin1String("imap") && !imap && server.socketType == QLatin1String("SSL")
            && !server.host.isEmpty())
            imap = server;
        if (outgoing && type == QLatin1String("smtp") && !smtp && !server.host.isEmpty()
            && (server.socketType == QLatin1String("SSL") || server.socketType == QLatin1String("STARTTLS")))
            smtp = server;
    }
    // Checked only after the loop, so a document that breaks off is refused even if both servers
    // were already read.
    if (xml.hasError() || !imap || !smtp)
        return std::nullopt;
    const auto fill = [&](QString host) { return host.replace(QLatin1String("%EMAILDOMAIN%"), domain); };
    MailServers s;
    s.imapHost = fill(imap->host);
    // A missing or non-numeric port was read as 0 and, like one above 65535, gives way to the
    // default.
    s.imapPort = imap->port > 0 && imap->port <= 65535 ? imap->port : 993;
    s.smtpTLS = smtp->socketType == QLatin1String("SSL");
    s.smtpHost = fill(smtp->host);
    // Needs smtpTLS set first: without a usable port, SSL gives 465 and STARTTLS gives 587.
    s.smtpPort = smtp->port > 0 && smtp->port <= 65535 ? smtp->port : (s.smtpTLS ? 465 : 587);
    s.source = QStringLiteral("ispdb");
    // The document comes from the network: a host that is no plain host name is refused.
    if (!isHost(s.imapHost) || !isHost(s.smtpHost))
        return std::nullopt;
    return s;
}

MailServers guess(const QString &domain)
{
    MailServers s;
    s.imapHost = QStringLiteral("imap.") + domain;
    s.imapPort = 993;
    s.smtpHost = QStringLiteral("smtp.") + domain;
    s.smtpPort = 587;
    s.smtpTLS = false;
    s.source = QStringLiteral("guess");
    return s;
}

// Both parameters are taken by value, so the coroutine owns them while it is suspended.
QCoro::Task<MailServers> servers(QString address, Lookup lookup)
{
    // Without an "@", lastIndexOf() gives -1, the cut starts at 0 and the whole text counts as the
    // domain.
    const QString domain = address.mid(address.lastIndexOf(QLatin1Char('@')) + 1).toLower();
    if (auto found = preset(domain))
        co_return *found;
    if (isHost(domain)) {
        QNetworkAccessManager network;
        // resolved() replaces whatever follows the last slash of the base, so the base address
        // must end in one. Encoding turns the colons of an IPv6 domain into %3A, which keeps it a
        // relative path rather than a scheme.
        QNetworkRequest request(lookup.database.resolved(QUrl(QString::fromLatin1(QUrl::toPercentEncoding(domain)))));
        request.setTransferTimeout(int(lookup.limit.count()));
        // Redirects are followed, but not from https down to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = network.get(request);
        // The transfer timeout counts silence only; this bounds the whole look-up.
        QTimer::singleShot(lookup.limit, reply, &QNetworkReply::abort);
        // An abort by the timer also finishes the reply, so this wait ends in either case.
        co_await qCoro(reply).waitForFinished();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The status can be 200 although the transfer failed later. The body is then left empty,
        // ispdb() finds no document in it and the guess is used.
        const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
        reply->deleteLater();
        if (status == 200)
            if (auto found = ispdb(body, domain))
                co_return *found;
    }
    co_return guess(domain);
}

} // namespace Autodiscover
