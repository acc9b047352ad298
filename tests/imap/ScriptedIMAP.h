#pragma once

// An IMAP server that plays a transcript, for replies a real server won't give on demand.

#include "imap/Trust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

// The transcript is a list of lines: "S: text" the server sends, "C: text" the server
// expects next from the client. In a C line "$" stands for the client's tag; in an S line
// "$" is the tag of the client's last line. "S: <close>" hangs up; "S: <bytewise>" sends
// every later byte in a write of its own, so replies arrive cut at every point. The
// server speaks TLS with a throwaway authority that our connections are told to trust.
class ScriptedIMAP : public QObject {
public:
    // Makes the authority and listens on a free loopback port; false with a reason in
    // `departures` when it can't.
    bool start(QStringList script)
    {
        m_script = std::move(script);
        const QTemporaryDir &certs = authority();
        if (!QFile::exists(certs.filePath(QStringLiteral("server.key")))) {
            departures << QStringLiteral("could not make the test authority (test-ca)");
            return false;
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate::fromPath(certs.filePath(QStringLiteral("server.crt"))).value(0));
        QFile key(certs.filePath(QStringLiteral("server.key")));
        key.open(QIODevice::ReadOnly);
        tls.setPrivateKey(QSslKey(&key, QSsl::Ec));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(tls);
        connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
            m_socket = qobject_cast<QSslSocket *>(m_server.nextPendingConnection());
            connect(m_socket, &QSslSocket::readyRead, this, &ScriptedIMAP::read);
            play();
        });
        // Trusted through the settings, as a user's own authority would be.
        QDir().mkpath(QFileInfo(Trust::extraFile()).absolutePath());
        QFile::remove(Trust::extraFile());
        QFile::copy(certs.filePath(QStringLiteral("ca.pem")), Trust::extraFile());
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    int port() const { return m_server.serverPort(); }
    // Every line of the transcript was played.
    bool finished() const { return m_at == m_script.size(); }
    // Where the client did not follow the transcript.
    QStringList departures;

private:
    // One authority for all the servers of a test run: making keys is slow.
    static const QTemporaryDir &authority()
    {
        static QTemporaryDir made;
        static const bool once = made.isValid()
            && QProcess::execute(qEnvironmentVariable("TIDEWICK_SOURCE_DIR") + QStringLiteral("/tests/imap/test-ca"), {made.path()}) == 0;
        Q_UNUSED(once);
        return made;
    }

    void play()
    {
        while (m_socket && m_at < m_script.size() && m_script[m_at].startsWith(QLatin1String("S: "))) {
            const QString line = m_script[m_at++].mid(3);
            if (line == QLatin1String("<close>")) {
                m_socket->disconnectFromHost();
                return;
            }
            if (line == QLatin1String("<bytewise>")) {
                m_bytewise = true;
                continue;
            }
            QByteArray bytes = QString(line).replace(QLatin1Char('$'), m_tag).toUtf8() + "\r\n";
            if (!m_bytewise) {
                m_socket->write(bytes);
                continue;
            }
            for (char byte : bytes) {
                m_socket->write(&byte, 1);
                m_socket->flush();
            }
        }
    }
    void read()
    {
        while (m_socket->canReadLine()) {
            const QString line = QString::fromUtf8(m_socket->readLine()).chopped(2);
            if (m_at >= m_script.size() || !m_script[m_at].startsWith(QLatin1String("C: "))) {
                departures << QStringLiteral("unexpected: ") + line;
                continue;
            }
            const QString expected = m_script[m_at++].mid(3);
            if (expected.startsWith(QLatin1String("$ ")))
                m_tag = line.section(QLatin1Char(' '), 0, 0);
            if (QString(expected).replace(QLatin1Char('$'), m_tag) != line)
                departures << QStringLiteral("expected \"%1\", got \"%2\"").arg(expected, line);
            play();
        }
    }

    QStringList m_script;
    qsizetype m_at = 0;
    QString m_tag;
    bool m_bytewise = false;
    QSslServer m_server;
    QSslSocket *m_socket = nullptr;
};
