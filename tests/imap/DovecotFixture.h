#pragma once

// Starts and stops the private Dovecot of the dovecot-fixture script for one test.

#include "imap/IMAPArgs.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPSync.h"
#include "imap/Trust.h"
#include "model/Account.h"
#include "platform/Async.h"
#include "support/Programs.h"
#include "support/TestRequests.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <deque>
#include <memory>
#include <utility>

// The composition root's wiring of the engines (app/Root.h); only tests that link the
// application library call engine().
class Mailbox;
class Sync;
namespace Root {
void wireEngine(Sync &sync, IMAPSync &imap);
IMAPSync::Requests &imapRequests(Sync &sync);
}

struct DovecotFixture {
    QString folder;
    int port = 0;
    QString user = QStringLiteral("tester");
    QString password;
    // The IMAP engine's requests, answered as the key chain would: this server's password.
    TestRequests requests = [this] {
        TestRequests answering;
        answering.onPassword = [this](const QString &) { return std::optional<QString>(password); };
        return answering;
    }();

    static QString script()
    {
        return qEnvironmentVariable("TIDEWICK_SOURCE_DIR") + QStringLiteral("/tests/imap/dovecot-fixture");
    }

    static int freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // The folders the user has at the start: INBOX, Sent, Trash, Archive and Junk, or
    // INBOX alone (a fresh account on many servers).
    enum class Folders { Usual, InboxOnly };

    // Starts Dovecot on `wantedPort` (a free one when 0); `capability`, when not empty,
    // replaces what the server announces. Returns false with the script's output shown.
    bool start(int wantedPort = 0, const QString &capability = {}, Folders folders = Folders::Usual)
    {
        port = wantedPort ? wantedPort : freePort();
        QProcess p;
        QStringList args{QStringLiteral("start"), QString::number(port)};
        if (!capability.isEmpty())
            args << capability;
        if (folders == Folders::InboxOnly) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TIDEWICK_DOVECOT_FOLDERS"), QStringLiteral("inbox"));
            p.setProcessEnvironment(env);
        }
        p.start(script(), args);
        p.waitForFinished(60000);
        if (p.exitCode() != 0) {
            qWarning().noquote() << p.readAllStandardError();
            return false;
        }
        folder = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        QFile pw(folder + QStringLiteral("/password"));
        pw.open(QIODevice::ReadOnly);
        password = QString::fromUtf8(pw.readAll());
        return true;
    }

    void stop()
    {
        if (folder.isEmpty())
            return;
        QProcess::execute(script(), {QStringLiteral("stop"), folder});
        folder.clear();
    }

    // Kills the server at once (its mail stays), or starts it again.
    // Starts the SMTP sink with implicit TLS on this server's certificate, taking
    // `address` with the server's password and writing what it receives under `out`.
    // `more` goes to the sink as it is (--stall, --port). Its port; 0 when it did not start.
    int startSink(QProcess &sink, const QString &out, const QString &address, const QStringList &more = {}) const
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
        return Programs::line(sink).toInt();
    }
    // startSink() for `account`, which then sends through it: false when it did not start.
    bool sendThroughSink(Account &account, QProcess &sink, const QString &out) const
    {
        account.smtpHost = QStringLiteral("127.0.0.1");
        account.smtpPort = startSink(sink, out, account.email);
        account.smtpTLS = true;
        return account.smtpPort > 0;
    }
    void kill() const { QProcess::execute(script(), {QStringLiteral("kill"), folder}); }
    bool restart() const { return QProcess::execute(script(), {QStringLiteral("restart"), folder}) == 0; }

    // Makes our connections trust `pem` (a file of the fixture) through the settings,
    // instead of or besides what they trusted so far.
    void trust(const QString &pem, bool besides = false) const
    {
        QDir().mkpath(QFileInfo(Trust::extraFile()).absolutePath());
        QFile from(folder + QLatin1Char('/') + pem);
        QFile to(Trust::extraFile());
        from.open(QIODevice::ReadOnly);
        to.open(besides ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate);
        to.write(from.readAll());
    }

    // The fixture's mailbox as an account of ours.
    Account account() const
    {
        Account made;
        made.email = QStringLiteral("tester@example.test");
        made.kind = QStringLiteral("imap");
        made.imapHost = QStringLiteral("127.0.0.1");
        made.imapPort = port;
        return made;
    }

    // A connection of the test's own, signed in, to set up and read the server's side.
    std::unique_ptr<IMAPConnection> signedIn() const
    {
        auto connection = std::make_unique<IMAPConnection>(QStringLiteral("127.0.0.1"), port);
        Async::wait(connection->open());
        Async::wait(connection->login(user, password));
        return connection;
    }

    // The program's engines on this server: a sync engine on the cache file `cache` and an
    // IMAP engine, wired as the window wires them, signing in with the fixture's password.
    // (A template only so that tests without the sync engine need not include it.)
    template <typename Engine = Sync>
    std::pair<std::unique_ptr<Engine>, std::unique_ptr<IMAPSync>> engine(Mailbox &box, const QString &cache) const
    {
        auto sync = std::make_unique<Engine>(box, cache);
        // This server's password; the rest as the program answers it.
        auto &answering = *engineRequests.emplace_back(std::make_unique<TestRequests>(requests));
        answering.behind = &Root::imapRequests(*sync);
        auto imap = std::make_unique<IMAPSync>(answering);
        Root::wireEngine(*sync, *imap);
        return {std::move(sync), std::move(imap)};
    }
    mutable std::deque<std::unique_ptr<TestRequests>> engineRequests;

    // The folders an account of ours finds beside the inbox, and any `more`, made on the server.
    static void makeFolders(IMAPConnection &connection, const QStringList &more = {})
    {
        for (const QString &folder : QStringList{QStringLiteral("Sent"), QStringLiteral("Trash"), QStringLiteral("Archive"),
                                                 QStringLiteral("Junk")} + more)
            Async::wait(connection.run(QStringLiteral("CREATE ") + IMAPArgs::quote(folder)));
    }

    // From now on the server keeps the commands of each new session (the sessions
    // already open stay unrecorded); what it kept before is dropped.
    void recordCommands() const
    {
        const QString dir = folder + QStringLiteral("/rawlog");
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::Permissions(0x7777));
    }
    // The commands the recorded sessions sent, in no set order across sessions.
    QStringList commands() const
    {
        QStringList lines;
        const QDir dir(folder + QStringLiteral("/rawlog"));
        for (const QString &name : dir.entryList({QStringLiteral("*.in")}, QDir::Files)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                lines << QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        }
        return lines;
    }

    QString log() const
    {
        QFile f(folder + QStringLiteral("/dovecot.log"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
};
