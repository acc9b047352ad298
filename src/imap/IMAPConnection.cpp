#include "imap/IMAPConnection.h"

#include "imap/Autodiscover.h"
#include "imap/IMAPArgs.h"
#include "imap/IMAPError.h"
#include "imap/Trust.h"

#include <QSslSocket>

IMAPConnection::IMAPConnection(QString host, int port, QObject *parent)
    : QObject(parent), m_host(std::move(host)), m_port(qBound(0, port, 65535))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        signal();
    });
}

IMAPConnection::~IMAPConnection()
{
    if (m_socket)
        m_socket->abort();
}

void IMAPConnection::setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds idle)
{
    m_connectTimeout = connect;
    m_idleTimeout = idle;
}

bool IMAPConnection::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_socket->isEncrypted();
}

void IMAPConnection::signal()
{
    m_event = true;
    if (auto h = std::exchange(m_waiter, {}))
        // Resume from the event loop, not from inside the socket's signal.
        QMetaObject::invokeMethod(this, [h] { h.resume(); }, Qt::QueuedConnection);
}

void IMAPConnection::write(const QByteArray &bytes)
{
    m_socket->write(bytes);
}

QCoro::Task<QString> IMAPConnection::open()
{
    if (m_socket)
        throw IMAPError::unexpected(QStringLiteral("the connection was opened twice"));
    if (!Autodiscover::isHost(m_host))
        throw IMAPError::unsafe(QStringLiteral("not a host name or address: ") + m_host);
    m_socket = new QSslSocket(this);
    m_socket->setSslConfiguration(Trust::configuration());
    connect(m_socket, &QSslSocket::readyRead, this, [this] {
        m_reader.feed(m_socket->readAll());
        if (m_timer.isActive())
            m_timer.start(); // progress resets the silence limit
        signal();
    });
    connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (m_socketError < 0) {
            m_socketError = int(error);
            m_errorText = m_socket->errorString();
        }
        signal();
    });
    connect(m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        // Never ignored: the handshake fails and errorOccurred follows.
        m_sslErrors = errors;
    });
    connect(m_socket, &QSslSocket::disconnected, this, [this] { signal(); });

    m_timedOut = false;
    m_timer.start(m_connectTimeout);
    m_socket->connectToHostEncrypted(m_host, quint16(m_port));
    IMAPLine line = co_await readLine();
    m_timer.stop();
    m_reader.replyDone();
    const QString greeting = QString::fromUtf8(line.front().bytes);
    if (!greeting.startsWith(QLatin1String("* OK")) && !greeting.startsWith(QLatin1String("* PREAUTH"))) {
        close();
        throw IMAPError::unexpected(QStringLiteral("greeting"));
    }
    co_return greeting;
}

QCoro::Task<IMAPLine> IMAPConnection::readLine()
{
    for (;;) {
        std::optional<IMAPLine> line;
        try {
            line = m_reader.next();
        } catch (...) {
            close();
            throw;
        }
        if (line)
            co_return std::move(*line);
        if (m_socketError >= 0) {
            const auto kind = QAbstractSocket::SocketError(m_socketError);
            QString text = m_errorText;
            for (const QSslError &e : std::as_const(m_sslErrors))
                text += QStringLiteral("; ") + e.errorString();
            close();
            if (kind == QAbstractSocket::RemoteHostClosedError)
                throw IMAPError::closed();
            throw SocketFailure(kind, text);
        }
        if (m_timedOut) {
            close();
            throw IMAPError::timeout();
        }
        if (!m_socket || m_socket->state() == QAbstractSocket::UnconnectedState)
            throw IMAPError::closed();
        co_await EventAwaiter{this};
    }
}

QCoro::Task<IMAPReply> IMAPConnection::run(QString command, std::optional<QByteArray> literal)
{
    // Refuse unsafe text before anything reaches the socket.
    const std::vector<QByteArray> chunks = IMAPArgs::wire(command, literal);
    if (m_busy || !m_owed.isEmpty())
        throw IMAPError::unexpected(QStringLiteral("a second command while one was running"));
    if (!isOpen())
        throw IMAPError::closed();
    struct Busy {
        bool &flag;
        ~Busy() { flag = false; }
    } busy{m_busy = true};

    const QByteArray tag = 'A' + QByteArray::number(++m_tag);
    m_timedOut = false;
    m_timer.start(m_idleTimeout);
    write(tag + ' ' + chunks[0] + "\r\n");
    co_return co_await collect(tag, chunks);
}

QByteArray IMAPConnection::send(const QString &command)
{
    const std::vector<QByteArray> chunks = IMAPArgs::wire(command, std::nullopt);
    if (chunks.size() != 1)
        throw IMAPError::unexpected(QStringLiteral("a literal in a pipelined command"));
    if (m_busy)
        throw IMAPError::unexpected(QStringLiteral("a second command while one was running"));
    if (!isOpen())
        throw IMAPError::closed();
    const QByteArray tag = 'A' + QByteArray::number(++m_tag);
    if (m_owed.isEmpty()) {
        m_timedOut = false;
        m_timer.start(m_idleTimeout);
    }
    m_owed.append(tag);
    write(tag + ' ' + chunks[0] + "\r\n");
    return tag;
}

QCoro::Task<IMAPReply> IMAPConnection::reply(QByteArray tag)
{
    if (m_busy || m_owed.isEmpty() || m_owed.front() != tag)
        throw IMAPError::unexpected(QStringLiteral("a reply collected out of order"));
    struct Busy {
        bool &flag;
        ~Busy() { flag = false; }
    } busy{m_busy = true};
    try {
        IMAPReply reply = co_await collect(tag, {});
        if (!m_owed.isEmpty())
            m_owed.removeFirst();
        if (!m_owed.isEmpty())
            m_timer.start(m_idleTimeout); // collect() stopped it; the next reply is owed
        co_return reply;
    } catch (...) {
        if (!m_owed.isEmpty())
            m_owed.removeFirst();
        if (!m_owed.isEmpty())
            close();
        throw;
    }
}

QCoro::Task<IMAPReply> IMAPConnection::collect(QByteArray tag, std::vector<QByteArray> chunks)
{
    size_t sent = 1;
    IMAPReply reply;
    for (;;) {
        IMAPLine line = co_await readLine();
        const QByteArray &first = line.front().bytes;
        if (first.startsWith('+')) {
            // The server is ready for the next literal; a challenge we have no answer
            // for (a failed AUTHENTICATE) gets the empty response that ends it.
            write(sent < chunks.size() ? chunks[sent++] + "\r\n" : QByteArray("\r\n"));
            continue;
        }
        if (first.startsWith(tag + ' ')) {
            m_timer.stop();
            m_reader.replyDone();
            const QByteArray rest = first.mid(tag.size() + 1);
            const qsizetype space = rest.indexOf(' ');
            const QByteArray status = (space < 0 ? rest : rest.left(space)).toUpper();
            if (status == "OK") {
                m_lastStatus = QString::fromUtf8(space < 0 ? QByteArray() : rest.mid(space + 1));
                co_return reply;
            }
            throw IMAPError::refused(QString::fromUtf8(space < 0 ? QByteArray() : rest.mid(space + 1)));
        }
        reply.push_back(std::move(line));
    }
}

void IMAPConnection::close()
{
    m_owed.clear();
    m_timer.stop();
    if (m_socket)
        m_socket->abort();
    signal();
}

QCoro::Task<> IMAPConnection::login(const QString &user, const QString &password)
{
    co_await run(QStringLiteral("LOGIN ") + IMAPArgs::quote(user) + QLatin1Char(' ') + IMAPArgs::quote(password));
}

QCoro::Task<> IMAPConnection::authenticate(const QString &user, const QString &token)
{
    co_await run(QStringLiteral("AUTHENTICATE XOAUTH2 ") + xoauth2(user, token));
}

QCoro::Task<QSet<QString>> IMAPConnection::capabilities()
{
    const IMAPReply reply = co_await run(QStringLiteral("CAPABILITY"));
    QSet<QString> result;
    for (const auto &tokens : IMAPParse::untagged(reply)) {
        if (tokens.empty() || tokens.front().text().value_or(QString()).toUpper() != QLatin1String("CAPABILITY"))
            continue;
        for (size_t i = 1; i < tokens.size(); ++i)
            if (auto word = tokens[i].text())
                result.insert(word->toUpper());
    }
    co_return result;
}

QCoro::Task<std::vector<std::pair<QString, QSet<QString>>>> IMAPConnection::list()
{
    const IMAPReply reply = co_await run(QStringLiteral("LIST \"\" \"*\""));
    std::vector<std::pair<QString, QSet<QString>>> folders;
    for (const auto &tokens : IMAPParse::untagged(reply)) {
        if (tokens.size() < 4 || tokens[0].text().value_or(QString()).toUpper() != QLatin1String("LIST"))
            continue;
        const auto name = tokens[3].text();
        if (!name)
            continue;
        QSet<QString> flags;
        for (const IMAPToken &flag : tokens[1].items())
            flags.insert(flag.text().value_or(QString()).toLower());
        folders.emplace_back(*name, flags);
    }
    co_return folders;
}

QStringList IMAPConnection::moveCommands(const std::vector<quint32> &uids, const QString &folder,
                                         const QSet<QString> &capabilities)
{
    QStringList numbers;
    for (quint32 uid : uids)
        numbers << QString::number(uid);
    const QString set = numbers.join(QLatin1Char(','));
    const QString target = IMAPArgs::quote(folder);
    if (capabilities.contains(QStringLiteral("MOVE")))
        return {QStringLiteral("UID MOVE ") + set + QLatin1Char(' ') + target};
    return {QStringLiteral("UID COPY ") + set + QLatin1Char(' ') + target,
            QStringLiteral("UID STORE ") + set + QStringLiteral(" +FLAGS.SILENT (\\Deleted)"),
            capabilities.contains(QStringLiteral("UIDPLUS")) ? QStringLiteral("UID EXPUNGE ") + set
                                                             : QStringLiteral("EXPUNGE")};
}

std::vector<quint32> IMAPConnection::uidSet(const QString &text)
{
    // A range this long is no real COPYUID answer; expanding it would only eat memory.
    constexpr quint64 longestRange = 1'000'000;
    std::vector<quint32> uids;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(QLatin1Char(':'));
        bool ok1 = false, ok2 = false;
        if (ends.size() == 1) {
            const quint32 uid = ends[0].toUInt(&ok1);
            if (ok1)
                uids.push_back(uid);
        } else if (ends.size() == 2) {
            quint32 a = ends[0].toUInt(&ok1), b = ends[1].toUInt(&ok2);
            if (!ok1 || !ok2)
                continue;
            if (a > b)
                std::swap(a, b);
            if (quint64(b) - a >= longestRange)
                continue;
            for (quint64 u = a; u <= b; ++u)
                uids.push_back(quint32(u));
        }
    }
    return uids;
}

QString IMAPConnection::xoauth2(const QString &user, const QString &token)
{
    const QByteArray raw = "user=" + user.toUtf8() + "\x01" "auth=Bearer " + token.toUtf8() + "\x01\x01";
    return QString::fromLatin1(raw.toBase64());
}
