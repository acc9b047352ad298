#pragma once

// A private Dovecot for the IMAP benchmarks, on the loopback port TIDEWICK_BENCH_PORT or a
// free one, with the engine's trust in its certificate. Messages go straight into the
// maildir: appending thousands over IMAP would take longer than what is measured. Run as
// root: the server needs it.
#include "imap/IMAPConnection.h"
#include "imap/IMAPParse.h"
#include "imap/IMAPSync.h"
#include "imap/Trust.h"
#include "model/Account.h"
#include "platform/Async.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>

#include <cstdio>

// What the engine asks of the program: only the password.
struct PasswordOnly : IMAPSync::Requests {
    explicit PasswordOnly(QString password) : m_password(std::move(password)) {}
    // Converted here: QCoro's co_return moves from an lvalue it has to convert, and the
    // second sign-in (a reconnect, a second connection) got an empty password.
    QCoro::Task<std::optional<QString>> password(QString) override { co_return std::optional(m_password); }
    QCoro::Task<> storePassword(QString, QString) override { co_return; }
    void deleteSecrets(const QString &) override {}
    void registerAccount(const QString &, const MailServers &, std::optional<QString>) override {}

private:
    QString m_password;
};

// The mailbox of the private Dovecot on `port` as an account of ours.
inline Account benchAccount(int port)
{
    Account made;
    made.email = QStringLiteral("tester@example.test");
    made.kind = QStringLiteral("imap");
    made.imapHost = QStringLiteral("127.0.0.1");
    made.imapPort = port;
    return made;
}

class BenchDovecot {
public:
    QString folder;
    QString password;
    int port = 0;

    // False when the server did not start (the reason is on stderr). With `sdbox` the
    // server keeps its mail as sdbox instead of a maildir (deliverCorpus fills it).
    bool start(bool sdbox = false)
    {
        // A port given in the environment, so that a bench can run beside other work that
        // holds ports of its own; else any free one.
        port = qEnvironmentVariableIntValue("TIDEWICK_BENCH_PORT");
        if (port <= 0) {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
            probe.close();
        }
        QProcess start;
        if (sdbox) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("TIDEWICK_DOVECOT_MAIL"), QStringLiteral("sdbox"));
            start.setProcessEnvironment(environment);
            m_sdbox = true;
        }
        start.start(script(), {QStringLiteral("start"), QString::number(port)});
        start.waitForFinished(60000);
        folder = QString::fromUtf8(start.readAllStandardOutput()).trimmed();
        if (start.exitCode() != 0 || folder.isEmpty()) {
            std::fprintf(stderr, "dovecot did not start: %s\n", start.readAllStandardError().constData());
            return false;
        }
        QDir().mkpath(QFileInfo(Trust::extraFile()).absolutePath());
        QFile::copy(folder + QStringLiteral("/ca.pem"), Trust::extraFile());
        QFile pw(folder + QStringLiteral("/password"));
        pw.open(QIODevice::ReadOnly);
        password = QString::fromUtf8(pw.readAll());
        return true;
    }

    // The server's mailbox as an account of ours.
    Account account() const { return benchAccount(port); }

    // Puts one raw message into the inbox, unread.
    void deliver(const QString &name, const QByteArray &raw) const
    {
        const QString newDir = folder + QStringLiteral("/mail/tester/new");
        QDir().mkpath(newDir);
        QFile f(newDir + QLatin1Char('/') + name + QStringLiteral(":2,"));
        f.open(QIODevice::WriteOnly);
        f.write(raw);
    }

    // After delivering: the server runs as nobody.
    void handOver() const { own(folder + QStringLiteral("/mail")); }

    // Gives a folder to the mail user (nobody), who reads and indexes it.
    static bool own(const QString &path)
    {
        return QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"), path}) == 0;
    }

    // The inbox filled with `count` messages of bench/make_corpus.py, unread; handed over.
    bool deliverCorpus(int count) const
    {
        const QString corpus = folder + QStringLiteral("/corpus");
        if (QProcess::execute(QStringLiteral("python3"), {QStringLiteral(TIDEWICK_SOURCE_DIR "/bench/make_corpus.py"),
                                                          corpus, QString::number(count)})
            != 0) {
            std::fprintf(stderr, "make_corpus.py failed\n");
            return false;
        }
        const QDir cur(corpus + QStringLiteral("/cur"));
        for (const QString &name : cur.entryList(QDir::Files))
            QFile::rename(cur.filePath(name), cur.filePath(name.section(QLatin1Char(':'), 0, 0) + QStringLiteral(":2,")));
        if (m_sdbox) {
            handOver();
            // The import runs as the mail user, who writes the source maildir's index files.
            if (!own(corpus)) {
                std::fprintf(stderr, "could not give the corpus to the mail user\n");
                return false;
            }
            // The server's own tool files them; in the user's name, as the server would.
            const int status = QProcess::execute(
                QStringLiteral("doveadm"), {QStringLiteral("-c"), folder + QStringLiteral("/dovecot.conf"),
                                            QStringLiteral("import"), QStringLiteral("-u"), QStringLiteral("tester"),
                                            QStringLiteral("maildir:") + corpus, QString(), QStringLiteral("all")});
            if (status != 0) {
                std::fprintf(stderr, "doveadm import failed\n");
                return false;
            }
        } else {
            const QString newDir = folder + QStringLiteral("/mail/tester/new");
            QDir().mkpath(newDir);
            for (const QString &name : cur.entryList(QDir::Files))
                QFile::rename(cur.filePath(name), newDir + QLatin1Char('/') + name);
            handOver();
        }
        // A failed or partial filing must not produce figures.
        const qint64 listed = inboxCount();
        if (listed != count) {
            std::fprintf(stderr, "the server's inbox holds %lld messages, not %d\n", static_cast<long long>(listed), count);
            return false;
        }
        return true;
    }

    // How many messages the server's inbox holds (its SELECT); -1 when it can't be read.
    qint64 inboxCount() const
    {
        try {
            IMAPConnection connection(QStringLiteral("127.0.0.1"), port);
            Async::wait(connection.open());
            Async::wait(connection.login(QStringLiteral("tester"), password));
            for (const auto &tokens : IMAPParse::untagged(Async::wait(connection.run(QStringLiteral("SELECT INBOX")))))
                if (tokens.size() >= 2 && tokens[1].text().value_or(QString()).toUpper() == QLatin1String("EXISTS"))
                    return tokens[0].text().value_or(QString()).toLongLong();
        } catch (const std::exception &failure) {
            std::fprintf(stderr, "could not read the server's inbox: %s\n", failure.what());
        }
        return -1;
    }

    void stop() const { QProcess::execute(script(), {QStringLiteral("stop"), folder}); }

    static QString script() { return QStringLiteral(TIDEWICK_SOURCE_DIR "/tests/imap/dovecot-fixture"); }

private:
    bool m_sdbox = false;
};
