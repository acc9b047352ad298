#include "imap/SMTP.h"

#include "imap/Autodiscover.h"
#include "imap/IMAPError.h"
#include "imap/Trust.h"
#include "platform/Connection.h"
#include "platform/Paths.h"

#include <QCoroProcess>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SMTP {

namespace {

const QString lineBreakText = QStringLiteral("An address contains a line break, so the message was not sent.");

bool holdsLineBreak(const QString &value)
{
    for (QChar c : value) {
        switch (c.unicode()) {
        case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        case 0x00: // would cut the value short
            return true;
        default:
            break;
        }
    }
    return false;
}

// local@domain with nothing SMTP or curl would read as syntax: no blanks, controls,
// angle brackets or quotes, one "@", a domain that is a host name once in ASCII.
bool isAddress(const QString &address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at <= 0 || at == address.size() - 1 || address.count(QLatin1Char('@')) != 1)
        return false;
    for (QChar c : address)
        if (c.isSpace() || c.category() == QChar::Other_Control || c == QLatin1Char('<') || c == QLatin1Char('>')
            || c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char(','))
            return false;
    const QString domain = QString::fromLatin1(QUrl::toAce(address.mid(at + 1)));
    return Autodiscover::isHost(domain);
}

QString line(const char *key, const QString &value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QString::fromLatin1(key) + QStringLiteral(" = \"") + escaped + QStringLiteral("\"\n");
}

// curl's exit codes that mean the server was never reached.
constexpr int couldntResolve = 6;
constexpr int couldntConnect = 7;
constexpr int operationTimedOut = 28;
// ... and those that mean the connection was lost or went quiet.
constexpr int gotNothing = 52;
constexpr int sendError = 55;
constexpr int receiveError = 56;

} // namespace

QString greetingName()
{
    const QString host = QSysInfo::machineHostName();
    return Autodiscover::isHost(host) && !host.contains(QLatin1Char(':')) ? host : QStringLiteral("localhost");
}

Options &Options::standard()
{
    static Options options;
    return options;
}

std::chrono::seconds Options::maxTime(qint64 size) const
{
    return least + std::chrono::seconds(bytesPerSecond > 0 ? size / bytesPerSecond : 0);
}

Exchange exchange(const QByteArray &verbose)
{
    Exchange seen;
    QStringList errors;
    for (const QByteArray &raw : verbose.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("< ")) {
            // The server's last word counts: a command refused along the way that curl
            // worked around (EHLO before HELO) is not a refusal of the message.
            seen.dataAccepted = seen.dataAccepted || line.startsWith("< 354");
            seen.refused = line.size() >= 3 && (line[2] == '4' || line[2] == '5');
        } else if (line.startsWith("curl: ")) {
            errors << QString::fromUtf8(line);
        }
    }
    seen.error = errors.join(QLatin1Char(' '));
    return seen;
}

QString config(const MailServers &servers, const QString &user, const Secret &secret, const QString &from,
               const QStringList &to, const QString &file, std::chrono::seconds connect, std::chrono::seconds maxTime)
{
    for (const QString &value : QStringList{servers.smtpHost, user, secret.value, from, file} + to)
        if (holdsLineBreak(value))
            throw IMAPError::unsafe(lineBreakText);
    if (!Autodiscover::isHost(servers.smtpHost) || servers.smtpPort < 1 || servers.smtpPort > 65535)
        throw IMAPError::unsafe(QStringLiteral("The outgoing server's name is not a valid host name, so the message was not sent."));
    for (const QString &address : QStringList{from} + to)
        if (!isAddress(address))
            throw IMAPError::unsafe(QStringLiteral("“") + address
                                    + QStringLiteral("” is not a valid address, so the message was not sent."));

    // An IPv6 address goes in brackets, or its colons would read as the port's.
    const QString urlHost = servers.smtpHost.contains(QLatin1Char(':'))
        ? QLatin1Char('[') + servers.smtpHost + QLatin1Char(']')
        : servers.smtpHost;
    const QString hostPort = urlHost + QLatin1Char(':') + QString::number(servers.smtpPort);
    QString text;
    if (servers.smtpTLS) {
        text += line("url", QStringLiteral("smtps://") + hostPort);
    } else {
        text += line("url", QStringLiteral("smtp://") + hostPort);
        text += QStringLiteral("ssl-reqd\n");
    }
    if (secret.kind == Secret::Kind::Password) {
        text += line("user", user + QLatin1Char(':') + secret.value);
    } else {
        text += line("user", user);
        text += line("oauth2-bearer", secret.value);
        text += line("login-options", QStringLiteral("AUTH=XOAUTH2"));
    }
    text += line("mail-from", from);
    for (const QString &rcpt : to)
        text += line("mail-rcpt", rcpt);
    text += line("upload-file", file);
    // A dead server must not hang a send: give up on connecting after `connect`, and on a
    // transfer that moves less than a byte a second for a minute. A server that takes
    // the message and never answers moves nothing the speed check sees, so the whole
    // transfer has a cap too, sized by the caller from the message.
    text += line("connect-timeout", QString::number(connect.count()));
    text += line("speed-limit", QStringLiteral("1"));
    text += line("speed-time", QStringLiteral("60"));
    if (maxTime.count() > 0)
        text += line("max-time", QString::number(maxTime.count()));
    text += QStringLiteral("silent\n");
    text += QStringLiteral("show-error\n");
    // The conversation on standard error tells how far the exchange got (exchange()).
    text += QStringLiteral("verbose\n");
    return text;
}

QCoro::Task<> send(MailServers servers, QString user, Secret secret, QString from, QStringList to,
                   QByteArray message, Options options)
{
    if (to.isEmpty())
        throw IMAPError::unexpected(QStringLiteral("no recipient"));
    // The message goes through a pipe only we can open, in a folder of its own that is
    // removed when this ends. curl greets the server (EHLO) with the URL's path, and with
    // no path it appends the uploaded file's name: the pipe is named as the greeting
    // should read, this computer's host name.
    // curl reads the message only once the server has answered DATA, and nothing is
    // written into the pipe before that answer is seen and beforeData has run: what the
    // caller stores there is stored before a byte of the message can reach the server.
    QTemporaryDir folder(QDir(Paths::tempDir()).filePath(QStringLiteral("tidewick-send-XXXXXX")));
    const QString pipePath = folder.filePath(greetingName());
    const QByteArray pipeName = QFile::encodeName(pipePath);
    if (!folder.isValid() || ::mkfifo(pipeName.constData(), 0600) != 0)
        throw IMAPError::unexpected(QStringLiteral("the message could not be written for sending"));
    // Open for reading too, so that neither this end nor curl's waits for the other.
    int pipe = ::open(pipeName.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (pipe < 0)
        throw IMAPError::unexpected(QStringLiteral("the message could not be written for sending"));
    const auto closePipe = [&pipe] {
        if (pipe >= 0)
            ::close(std::exchange(pipe, -1)); // curl reads the message's end
    };
    const auto closeAtEnd = qScopeGuard(closePipe);
    QString text = config(servers, user, secret, from, to, pipePath, options.connect, options.maxTime(message.size()));

    // Extra authorities from the settings join the system's in a bundle of our own
    // (curl's cacert replaces the default list rather than adding to it).
    QTemporaryFile bundle(QDir(Paths::tempDir()).filePath(QStringLiteral("tidewick-ca-XXXXXX.pem")));
    const auto extra = Trust::extraCertificates();
    if (!extra.isEmpty()) {
        if (!bundle.open())
            throw IMAPError::unexpected(QStringLiteral("the certificate list could not be written"));
        for (const auto &cert : QSslConfiguration::systemCaCertificates() + extra)
            bundle.write(cert.toPem());
        bundle.flush();
        text += line("cacert", bundle.fileName());
    }

    QProcess curl;
    curl.setProgram(options.curl);
    // curl ends with us: a send left running after the program was killed could deliver
    // a message the next start, finding no copy in Sent, sends again.
    curl.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    curl.setArguments({QStringLiteral("-q"), QStringLiteral("--config"), QStringLiteral("-")});
    curl.start();
    if (!co_await qCoro(curl).waitForStarted())
        throw IMAPError::unexpected(QStringLiteral("curl could not be started: ") + curl.errorString());
    curl.write(text.toUtf8());
    curl.closeWriteChannel();

    QSocketNotifier writable(pipe, QSocketNotifier::Write);
    writable.setEnabled(false);
    qsizetype written = 0;
    const auto writeMessage = [&] {
        while (pipe >= 0 && written < message.size()) {
            const ssize_t n = ::write(pipe, message.constData() + written, size_t(message.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return; // the rest once curl has read some
            if (n < 0)
                break; // curl sees the message end early; its exchange says what came of it
            written += n;
        }
        writable.setEnabled(false);
        closePipe();
    };
    QObject::connect(&writable, &QSocketNotifier::activated, &curl, writeMessage);
    QByteArray verbose;
    bool dataAnswered = false;
    QObject::connect(&curl, &QProcess::readyReadStandardError, &curl, [&] {
        verbose += curl.readAllStandardError();
        if (dataAnswered || !exchange(verbose.left(verbose.lastIndexOf('\n') + 1)).dataAccepted)
            return;
        dataAnswered = true;
        if (options.beforeData)
            options.beforeData();
        writable.setEnabled(true);
        writeMessage();
    });
    // curl keeps its max-time everywhere but in the wait for the server's answer to the
    // final dot, where its own two-minute reply limit rules: past the limit (and a moment
    // for curl to end by itself) the send is ended here.
    const std::chrono::seconds limit = options.maxTime(message.size());
    bool overdue = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &curl, [&] {
        overdue = true;
        curl.kill();
    });
    if (limit.count() > 0)
        watchdog.start(limit + std::chrono::seconds(2));
    co_await qCoro(curl).waitForFinished(std::chrono::milliseconds(-1));
    watchdog.stop();
    verbose += curl.readAllStandardError();
    const Exchange seen = exchange(verbose);
    const QString said = seen.error;
    if (overdue) {
        if (seen.dataAccepted)
            throw IMAPError::timeout(); // the message went out; its answer never came
        throw Connection::Failure(Connection::Kind::unreached, QStringLiteral("the server did not answer in time"));
    }
    if (curl.exitStatus() != QProcess::NormalExit)
        throw IMAPError::unexpected(QStringLiteral("curl stopped: ") + said);
    switch (curl.exitCode()) {
    case 0:
        co_return;
    case couldntResolve:
        throw SocketFailure(QAbstractSocket::HostNotFoundError, said);
    case couldntConnect:
        throw SocketFailure(QAbstractSocket::ConnectionRefusedError, said);
    default:
        break;
    }
    if (seen.refused)
        throw IMAPError::refused(said.isEmpty() ? QStringLiteral("curl ended with status %1").arg(curl.exitCode()) : said);
    if (seen.dataAccepted)
        throw IMAPError::timeout(); // the message went out; its answer never came
    switch (curl.exitCode()) {
    case operationTimedOut:
    case gotNothing:
    case sendError:
    case receiveError:
        // Lost before the message data: the server holds nothing of it.
        throw Connection::Failure(Connection::Kind::unreached, said);
    default:
        throw IMAPError::refused(said.isEmpty() ? QStringLiteral("curl ended with status %1").arg(curl.exitCode()) : said);
    }
}

} // namespace SMTP
