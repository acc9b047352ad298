#include "DovecotFixture.h"

QString DovecotFixture::script()
{
    return qEnvironmentVariable("TIDEWICK_SOURCE_DIR") + QStringLiteral("/tests/imap/dovecot-fixture");
}

int DovecotFixture::freePort()
{
    // Port 0 lets the system choose. The probe closes on return, so the number is free again but
    // not reserved.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool DovecotFixture::start(int wantedPort, const QString &capability, Folders folders, Namespace space)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (folders == Folders::InboxOnly)
        env.insert(QStringLiteral("TIDEWICK_DOVECOT_FOLDERS"), QStringLiteral("inbox"));
    if (space == Namespace::UnderInbox)
        env.insert(QStringLiteral("TIDEWICK_DOVECOT_NAMESPACE"), QStringLiteral("inbox"));
    QProcess p;
    // A free port is free only until someone takes it: between our probe and Dovecot's
    // bind, another test's server (ctest runs them side by side) may have. Then another.
    for (int attempt = 1;; ++attempt) {
        // A wanted port gets one attempt; otherwise every attempt probes afresh, since the last
        // number has just proved taken.
        port = wantedPort ? wantedPort : freePort();
        QStringList args{QStringLiteral("start"), QString::number(port)};
        if (!capability.isEmpty())
            args << capability;
        p.setProcessEnvironment(env);
        p.start(script(), args);
        p.waitForFinished(60000);
        if (p.exitCode() == 0)
            break;
        const QByteArray error = p.readAllStandardError();
        // Only a clash over a port we picked is worth repeating: attempts 1 to 4 go round again,
        // the fifth gives up. Other errors would recur, so they end it at once.
        if (wantedPort || attempt == 5 || !error.contains("Address already in use")) {
            qWarning().noquote() << error;
            return false;
        }
    }
    // The script prints the server's directory; its line end must go, or the paths built on
    // `folder` would break.
    folder = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    QFile pw(folder + QStringLiteral("/password"));
    pw.open(QIODevice::ReadOnly);
    // Taken untrimmed, so a line end in the file would become part of the password.
    password = QString::fromUtf8(pw.readAll());
    return true;
}

void DovecotFixture::stop()
{
    // An empty `folder` means not started or already stopped, which makes a second stop()
    // harmless.
    if (folder.isEmpty())
        return;
    QProcess::execute(script(), {QStringLiteral("stop"), folder});
    folder.clear();
}

bool DovecotFixture::sendThroughSink(Account &account, QProcess &sink, const QString &out) const
{
    account.smtpHost = QStringLiteral("127.0.0.1");
    // The sink accepts the account's own address as its user, so `email` must be set before this
    // call.
    account.smtpPort = startSink(sink, out, account.email);
    account.smtpTLS = true;
    return account.smtpPort > 0;
}

int DovecotFixture::startSink(QProcess &sink, const QString &out, const QString &address, const QStringList &more) const
{
    // The sink is a Python script; what is sent to it goes through curl.
    for (const QByteArray &missing : {Programs::missing("python3", "python3"), Programs::missing("/usr/bin/curl", "curl")}) {
        if (!missing.isEmpty()) {
            qWarning("%s", missing.constData());
            return 0;
        }
    }
    sink.start(qEnvironmentVariable("TIDEWICK_SOURCE_DIR") + QStringLiteral("/tests/imap/smtp-sink"),
               QStringList{"--tls", "implicit", "--cert", folder + "/server.crt", "--key", folder + "/server.key", "--out", out,
                           "--user", address, "--password", password}
                   + more);
    // toInt() gives 0 for text that is no number, so a sink that reports no port counts as not
    // started.
    return Programs::line(sink).toInt();
}
// Unlike stop(), this keeps `folder`, which restart() needs to find the same server.
void DovecotFixture::kill() const { QProcess::execute(script(), {QStringLiteral("kill"), folder}); }

bool DovecotFixture::restart() const
{
    return QProcess::execute(script(), {QStringLiteral("restart"), folder}) == 0;
}

void DovecotFixture::trust(const QString &pem, bool besides) const
{
    // Opening a file for writing doesn't create its directory.
    QDir().mkpath(QFileInfo(Trust::extraFile()).absolutePath());
    QFile from(folder + QLatin1Char('/') + pem);
    QFile to(Trust::extraFile());
    from.open(QIODevice::ReadOnly);
    to.open(besides ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate);
    to.write(from.readAll());
}

Account DovecotFixture::account() const
{
    Account made;
    made.email = QStringLiteral("tester@example.test");
    made.kind = QStringLiteral("imap");
    made.imapHost = QStringLiteral("127.0.0.1");
    made.imapPort = port;
    return made;
}

std::unique_ptr<IMAPConnection> DovecotFixture::signedIn() const
{
    auto connection = std::make_unique<IMAPConnection>(QStringLiteral("127.0.0.1"), port);
    // The connection must be open before the login is sent, hence two separate waits.
    Async::wait(connection->open());
    Async::wait(connection->login(user, password));
    return connection;
}

void DovecotFixture::makeFolders(IMAPConnection &connection, const QStringList &more)
{
    for (const QString &folder : QStringList{QStringLiteral("Sent"), QStringLiteral("Trash"), QStringLiteral("Archive"),
                                             QStringLiteral("Junk")} + more)
        Async::wait(connection.run(QStringLiteral("CREATE ") + IMAPArgs::quote(folder)));
}

void DovecotFixture::recordCommands() const
{
    const QString dir = folder + QStringLiteral("/rawlog");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    // Read, write and execute for everybody, so that a server process running as another user can
    // create its files here.
    QFile::setPermissions(dir, QFileDevice::Permissions(0x7777));
}

QStringList DovecotFixture::commands() const
{
    QStringList lines;
    const QDir dir(folder + QStringLiteral("/rawlog"));
    // Each file is cut at its CRLFs, and the empty part after the last one is skipped: "a
    // NOOP\r\nb LOGOUT\r\n" gives two lines.
    for (const QString &name : dir.entryList({QStringLiteral("*.in")}, QDir::Files)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            lines << QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    return lines;
}

QString DovecotFixture::log() const
{
    QFile f(folder + QStringLiteral("/dovecot.log"));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}
