/*
 * Runs an IMAP session across two threads. The owner's side checks and tags commands and waits for
 * them in coroutines; the wire writes them on its own thread, answers continuation requests and
 * gathers incoming lines for the oldest command owed. Both sides talk through queued calls, and a
 * finished reply crosses back as one outcome, kept by tag until collect() takes it. open() has to
 * succeed before any command, and after close() or a connection failure no further command runs.
 */
#include "imap/IMAPConnection.h"

#include "imap/Autodiscover.h"
#include "imap/IMAPArgs.h"
#include "imap/IMAPError.h"
#include "imap/Trust.h"

#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <deque>

namespace {

// The status line's verdict: the word after the tag, upper-cased, and the text after it.
std::pair<QByteArray, QByteArray> verdict(const QByteArray &status)
{
    // "OK [COPYUID 1 5 9] Done" splits into "OK" and "[COPYUID 1 5 9] Done"; a status without a
    // space is all verdict, with empty text.
    const qsizetype space = status.indexOf(' ');
    return {(space < 0 ? status : status.left(space)).toUpper(), space < 0 ? QByteArray() : status.mid(space + 1)};
}

} // namespace

// The network side of one connection, on the connection's own thread: the socket, the
// reply reader and the time limits. It writes the commands it is handed, answers the
// server's continuation requests with their literals, and gathers each command's lines;
// a command's lines cross to the owner only when its tagged status has come.
class IMAPWire : public QObject {
public:
    struct Command {
        QByteArray tag; // empty for the greeting
        std::vector<QByteArray> chunks;
        // Index of the next chunk to write. It starts at 1 because command() writes chunk 0
        // together with the tag.
        size_t sent = 1;
        IMAPReply reply;
    };

    explicit IMAPWire(IMAPConnection *owner) : m_owner(owner), m_timer(this) // a child: it moves with the wire
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { fail(std::make_exception_ptr(IMAPError::timeout())); });
    }

    void open(const QString &host, quint16 port, const QSslConfiguration &configuration, std::chrono::milliseconds limit)
    {
        // Made here and not in the constructor: this runs on the wire's thread, and a socket has
        // to live on the thread that uses it.
        m_socket = new QSslSocket(this);
        m_socket->setSslConfiguration(configuration);
        connect(m_socket, &QSslSocket::readyRead, this, [this] {
            m_reader.feed(m_socket->readAll());
            // Only a running timer is restarted, with its last interval, so bytes that come while
            // no reply is owed start no time limit.
            if (m_timer.isActive())
                m_timer.start(); // progress resets the silence limit
            drain();
        });
        connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            QString text = m_socket->errorString();
            for (const QSslError &e : std::as_const(m_sslErrors))
                text += QStringLiteral("; ") + e.errorString();
            drain(); // what arrived before the error still counts
            if (error == QAbstractSocket::RemoteHostClosedError)
                fail(std::make_exception_ptr(IMAPError::closed()));
            else
                fail(std::make_exception_ptr(SocketFailure(error, text)));
        });
        connect(m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
            // Never ignored: the handshake fails and errorOccurred follows.
            m_sslErrors = errors;
        });
        // A hang-up can be reported here and through errorOccurred; fail() acts on the first
        // report only.
        connect(m_socket, &QSslSocket::disconnected, this, [this] {
            drain();
            fail(std::make_exception_ptr(IMAPError::closed()));
        });
        // The greeting is awaited like a command, under an empty tag. It has to be queued before
        // any bytes arrive, or take() would file the greeting under m_early.
        m_pending.push_back({});
        m_timer.start(limit);
        m_socket->connectToHostEncrypted(host, port);
    }

    void command(QByteArray tag, std::vector<QByteArray> chunks, std::chrono::milliseconds limit)
    {
        // The owner may have queued this command before it heard that the connection ended, so the
        // tag still gets an outcome.
        if (m_failed || !m_socket) {
            post(tag, {{}, {}, std::make_exception_ptr(IMAPError::closed())});
            return;
        }
        // With replies already owed the timer is running for them; restarting it for each new
        // command would let steady sending hide a silent server.
        if (m_pending.empty())
            m_timer.start(limit);
        m_limit = limit;
        // Only the first chunk goes out now. The rest wait in m_pending until take() sees the
        // server's "+".
        m_socket->write(tag + ' ' + chunks[0] + "\r\n");
        m_pending.push_back({std::move(tag), std::move(chunks), 1, {}});
    }

    void close()
    {
        // Set before abort(), so that a disconnected signal it raises posts nothing. The owner has
        // dropped its own state by then and needs no outcomes.
        m_failed = true;
        m_pending.clear();
        m_timer.stop();
        if (m_socket)
            m_socket->abort();
    }

private:
    // Every complete line that has arrived, to its command.
    void drain()
    {
        while (!m_failed) {
            std::optional<IMAPLine> line;
            try {
                line = m_reader.next();
            } catch (...) {
                // Whatever the reader throws ends the whole connection, not just the command at
                // the front.
                fail(std::current_exception());
                return;
            }
            if (!line)
                return;
            take(std::move(*line));
        }
    }

    void take(IMAPLine line)
    {
        if (m_pending.empty()) {
            // Nothing asked: an untagged line between commands belongs to the next reply.
            m_early.push_back(std::move(line));
            return;
        }
        Command &current = m_pending.front();
        const QByteArray &first = line.front().bytes;
        if (current.tag.isEmpty()) { // the greeting
            m_timer.stop();
            m_reader.replyDone();
            QByteArray greeting = first;
            m_pending.pop_front();
            post({}, {{}, greeting, {}});
            return;
        }
        if (first.startsWith('+')) {
            // The server is ready for the next literal; a challenge we have no answer
            // for (a failed AUTHENTICATE) gets the empty response that ends it.
            m_socket->write(current.sent < current.chunks.size() ? current.chunks[current.sent++] + "\r\n"
                                                                 : QByteArray("\r\n"));
            return;
        }
        // The space after the tag is part of the match: without it, "A12 OK" would pass for the
        // status of A1. The size test keeps the index in range.
        if (first.size() > current.tag.size() && first.startsWith(current.tag) && first[current.tag.size()] == ' ') {
            m_reader.replyDone();
            IMAPReply reply = std::move(current.reply);
            // Lines kept from between commands arrived first, so they go in front of this reply's
            // own.
            if (!m_early.empty()) {
                reply.insert(reply.begin(), std::make_move_iterator(m_early.begin()), std::make_move_iterator(m_early.end()));
                m_early.clear();
            }
            // Copied, since pop_front() destroys the command that `current` refers to.
            const QByteArray tag = current.tag;
            QByteArray status = first.mid(tag.size() + 1);
            m_pending.pop_front();
            if (m_pending.empty())
                m_timer.stop();
            else
                m_timer.start(m_limit); // the next reply is owed
            post(tag, {std::move(reply), std::move(status), {}});
            return;
        }
        current.reply.push_back(std::move(line));
    }

    void post(const QByteArray &tag, IMAPConnection::Outcome outcome)
    {
        // The lambda captures a copy of the pointer and not `this`, so that on the owner's thread
        // it touches nothing of the wire.
        IMAPConnection *owner = m_owner;
        QMetaObject::invokeMethod(
            owner, [owner, tag, outcome = std::move(outcome)]() mutable { owner->finished(tag, std::move(outcome)); },
            Qt::QueuedConnection);
    }

    // The connection is over: every command still owed ends with `failure`.
    void fail(const std::exception_ptr &failure)
    {
        if (m_failed)
            return;
        // Set before abort(), which can emit disconnected at once and lead back into this method.
        m_failed = true;
        m_timer.stop();
        QList<QByteArray> tags;
        // The tags go over in a single call, so the owner has a failure stored for each before any
        // waiting coroutine resumes. A greeting still awaited is among them, as the empty tag.
        for (const Command &c : m_pending)
            tags << c.tag;
        m_pending.clear();
        if (m_socket)
            m_socket->abort();
        IMAPConnection *owner = m_owner;
        QMetaObject::invokeMethod(owner, [owner, tags, failure] { owner->failed(tags, failure); }, Qt::QueuedConnection);
    }

    IMAPConnection *m_owner; // outlives this: it ends this thread before it goes
    QSslSocket *m_socket = nullptr;
    IMAPParse::Reader m_reader;
    QTimer m_timer;
    // The limit of the latest command, used again when one reply is complete and the next is due.
    std::chrono::milliseconds m_limit{60000};
    // Commands without a tagged status yet, oldest first.
    std::deque<Command> m_pending;
    IMAPReply m_early;
    // Held from sslErrors until errorOccurred, which adds their texts to the failure.
    QList<QSslError> m_sslErrors;
    // Once set it stays set: lines still buffered are not read, and new commands are answered with
    // closed.
    bool m_failed = false;
};

// The port is clamped, 70000 to 65535 for example, so the cast to quint16 in open() can't wrap.
IMAPConnection::IMAPConnection(QString host, int port, QObject *parent)
    : QObject(parent), m_host(std::move(host)), m_port(qBound(0, port, 65535))
{
}

IMAPConnection::~IMAPConnection()
{
    if (m_thread) {
        // The wire goes with its thread; events it posted here are dropped with this object.
        m_thread->quit();
        // Has to finish before the delete, as a QThread must not be destroyed while it runs. It
        // also keeps the wire from using m_owner after this object is gone.
        m_thread->wait();
        delete m_thread;
    }
}

// open() reads the first limit and start() the second, so a change reaches only what is started
// afterwards.
void IMAPConnection::setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds idle)
{
    m_connectTimeout = connect;
    m_idleTimeout = idle;
}

bool IMAPConnection::isOpen() const
{
    return m_open && !m_gone;
}

void IMAPConnection::signal()
{
    // Stays set when nobody is waiting, so the next await does not suspend and an outcome that
    // came early is not missed. Taking the waiter out with exchange makes sure that a second
    // signal can't resume the same handle again.
    m_event = true;
    if (auto h = std::exchange(m_waiter, {}))
        // Resumed from the event loop of its own, never from inside a delivery.
        QMetaObject::invokeMethod(this, [h] { h.resume(); }, Qt::QueuedConnection);
}

void IMAPConnection::finished(const QByteArray &tag, Outcome outcome)
{
    // An outcome already queued when close() ran still arrives here; it is dropped, as close() has
    // emptied the hash and ended the waits.
    if (m_gone)
        return;
    // Moved in: insert() takes a copy, and copying a large reply line by line, then
    // freeing it, held this thread for a frame or more.
    m_outcomes.emplace(tag, std::move(outcome));
    signal();
}

void IMAPConnection::failed(const QList<QByteArray> &tags, const std::exception_ptr &failure)
{
    if (m_gone)
        return;
    // Each tag gets the failure itself, so collect() can rethrow the cause rather than a bare
    // closed.
    for (const QByteArray &tag : tags)
        m_outcomes.insert(tag, {{}, {}, failure});
    m_open = false;
    m_gone = true;
    signal();
}

void IMAPConnection::start(const QByteArray &tag, std::vector<QByteArray> chunks)
{
    IMAPWire *wire = m_wire;
    const auto limit = m_idleTimeout;
    // Queued calls to one object run in the order they were made, so commands reach the socket in
    // the order of their tags.
    QMetaObject::invokeMethod(
        wire, [wire, tag, chunks = std::move(chunks), limit]() mutable { wire->command(tag, std::move(chunks), limit); },
        Qt::QueuedConnection);
}

QCoro::Task<QString> IMAPConnection::open()
{
    if (m_thread)
        throw IMAPError::unexpected(QStringLiteral("the connection was opened twice"));
    // Checked before the thread is made, so a refused host leaves nothing to tear down.
    if (!Autodiscover::isHost(m_host))
        throw IMAPError::unsafe(QStringLiteral("not a host name or address: ") + m_host);
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("imap ") + m_host);
    m_wire = new IMAPWire(this);
    // The move comes before any use of the wire. The queued open() below waits in its event queue
    // until the new thread's loop runs. The wire has no QObject parent, since an object with one
    // can't be moved.
    m_wire->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_wire, &QObject::deleteLater);
    m_thread->start();
    IMAPWire *wire = m_wire;
    const QString host = m_host;
    const auto port = quint16(m_port);
    const QSslConfiguration configuration = Trust::configuration();
    const auto limit = m_connectTimeout;
    QMetaObject::invokeMethod(
        wire, [wire, host, port, configuration, limit] { wire->open(host, port, configuration, limit); },
        Qt::QueuedConnection);
    const QByteArray greetingTag; // named: gcc 12 destroys temporaries passed to a coroutine twice
    co_await collect(greetingTag);
    // For the empty tag collect() stores the greeting whole, "* OK" included.
    const QString line = m_lastStatus;
    if (!line.startsWith(QLatin1String("* OK")) && !line.startsWith(QLatin1String("* PREAUTH"))) {
        close();
        throw IMAPError::unexpected(QStringLiteral("greeting"));
    }
    m_open = true;
    co_return line;
}

QCoro::Task<IMAPReply> IMAPConnection::run(QString command, std::optional<QByteArray> literal)
{
    // Refuse unsafe text before anything reaches the socket.
    std::vector<QByteArray> chunks = IMAPArgs::wire(command, literal);
    // m_busy covers a command being awaited, m_owed the pipelined ones not yet collected; run()
    // needs both clear.
    if (m_busy || !m_owed.isEmpty())
        throw IMAPError::unexpected(QStringLiteral("a second command while one was running"));
    if (!isOpen())
        throw IMAPError::closed();
    // Clears the flag however the coroutine ends, by return, by exception or by being destroyed
    // while suspended. The assignment in the initialiser sets m_busy and yields the reference to
    // it.
    struct Busy {
        bool &flag;
        ~Busy() { flag = false; }
    } busy{m_busy = true};

    // The number only goes up, so no two commands of a connection share a tag and a stored outcome
    // can't be taken for another's.
    const QByteArray tag = 'A' + QByteArray::number(++m_tag);
    start(tag, std::move(chunks));
    co_return co_await collect(tag);
}

QByteArray IMAPConnection::send(const QString &command)
{
    std::vector<QByteArray> chunks = IMAPArgs::wire(command, std::nullopt);
    // A literal has to wait for the server's "+". A command pipelined right behind it would reach
    // the server first and be read as the literal's bytes.
    if (chunks.size() != 1)
        throw IMAPError::unexpected(QStringLiteral("a literal in a pipelined command"));
    // Replies still owed are no hindrance here, unlike in run(); only one being awaited at this
    // moment is.
    if (m_busy)
        throw IMAPError::unexpected(QStringLiteral("a second command while one was running"));
    if (!isOpen())
        throw IMAPError::closed();
    const QByteArray tag = 'A' + QByteArray::number(++m_tag);
    m_owed.append(tag);
    start(tag, std::move(chunks));
    return tag;
}

QCoro::Task<IMAPReply> IMAPConnection::reply(QByteArray tag)
{
    // With A3 and A4 sent, reply("A4") throws until A3 has been collected.
    if (m_busy || m_owed.isEmpty() || m_owed.front() != tag)
        throw IMAPError::unexpected(QStringLiteral("a reply collected out of order"));
    struct Busy {
        bool &flag;
        ~Busy() { flag = false; }
    } busy{m_busy = true};
    try {
        IMAPReply reply = co_await collect(tag);
        // close() may have emptied the list while this was waiting.
        if (!m_owed.isEmpty())
            m_owed.removeFirst();
        co_return reply;
    } catch (...) {
        if (!m_owed.isEmpty())
            m_owed.removeFirst();
        // If A3 is refused while A4 is owed, the connection closes; if A4, the last one, is
        // refused, it stays open.
        if (!m_owed.isEmpty())
            close();
        throw;
    }
}

QCoro::Task<IMAPReply> IMAPConnection::collect(QByteArray tag)
{
    // A wake-up only says that something changed, perhaps for another tag, so each round looks the
    // tag up afresh.
    for (;;) {
        // Looked up before m_gone is tested: a reply that came in full before the connection broke
        // is still handed over.
        if (auto found = m_outcomes.find(tag); found != m_outcomes.end()) {
            Outcome outcome = std::move(*found);
            // Taken out of the hash first, since close() below clears it.
            m_outcomes.erase(found);
            if (outcome.failure) {
                close();
                std::rethrow_exception(outcome.failure);
            }
            if (tag.isEmpty()) { // the greeting is its own status
                m_lastStatus = QString::fromUtf8(outcome.status);
                co_return {};
            }
            const std::pair<QByteArray, QByteArray> said = verdict(outcome.status);
            if (said.first == "OK") {
                m_lastStatus = QString::fromUtf8(said.second);
                co_return std::move(outcome.reply);
            }
            // NO and BAD end only this command: the connection stays open and m_lastStatus keeps
            // the text of the last success.
            throw IMAPError::refused(QString::fromUtf8(said.second));
        }
        if (m_gone)
            throw IMAPError::closed();
        co_await OutcomeAwaiter{this};
    }
}

void IMAPConnection::close()
{
    m_owed.clear();
    m_outcomes.clear();
    m_open = false;
    // Together with signal() this ends a collect() still waiting, which wakes, finds no outcome
    // and throws closed. The thread itself runs on until the destructor.
    m_gone = true;
    if (m_wire) {
        IMAPWire *wire = m_wire;
        QMetaObject::invokeMethod(wire, [wire] { wire->close(); }, Qt::QueuedConnection);
    }
    signal();
}

QCoro::Task<> IMAPConnection::login(const QString &user, const QString &password)
{
    // A user name or password with 8-bit characters is quoted here all the same; wire() turns it
    // into a literal.
    co_await run(QStringLiteral("LOGIN ") + IMAPArgs::quote(user) + QLatin1Char(' ') + IMAPArgs::quote(password));
}

QCoro::Task<> IMAPConnection::authenticate(const QString &user, const QString &token)
{
    // Base64 needs no quoting. When the server answers a bad token with a challenge, take() sends
    // an empty line, and the tagged NO that follows makes run() throw refused.
    co_await run(QStringLiteral("AUTHENTICATE XOAUTH2 ") + xoauth2(user, token));
}

QCoro::Task<QSet<QString>> IMAPConnection::capabilities()
{
    const IMAPReply reply = co_await run(QStringLiteral("CAPABILITY"));
    QSet<QString> result;
    // The words of all CAPABILITY lines are merged into one set. Upper case lets moveCommands()
    // look up "MOVE" as it stands.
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
        // The tokens are LIST, the flags, the separator and the name, so a line with fewer than
        // four has no name to take.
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

QCoro::Task<QString> IMAPConnection::personalPrefix()
{
    co_return personalPrefix(co_await run(QStringLiteral("NAMESPACE")));
}

QString IMAPConnection::personalPrefix(const IMAPReply &reply)
{
    for (const auto &tokens : IMAPParse::untagged(reply)) {
        if (tokens.size() < 2 || tokens[0].text().value_or(QString()).toUpper() != QLatin1String("NAMESPACE"))
            continue;
        // (("INBOX." ".") ...) or NIL: the personal namespaces, the first the user's own.
        const std::vector<IMAPToken> personal = tokens[1].items();
        if (personal.empty())
            return {};
        const std::vector<IMAPToken> first = personal.front().items();
        if (first.empty())
            return {};
        QString prefix = first[0].text().value_or(QString());
        const QString separator = first.size() > 1 ? first[1].text().value_or(QString()) : QString();
        // ("INBOX" ".") gives "INBOX.", while ("INBOX." ".") is left as it is.
        if (!prefix.isEmpty() && !separator.isEmpty() && !prefix.endsWith(separator))
            prefix += separator;
        return prefix;
    }
    return {};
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
    // These have to run in this order, stopping at the first refusal: the messages may be marked
    // deleted only once their copies exist. For UIDs 5 and 7 the set is "5,7" in each command that
    // takes one.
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
    // A part that doesn't parse is left out and the rest still counts: "5,x,7" gives 5 and 7.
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
            // A range may be written backwards: "9:7" gives 7, 8, 9.
            if (a > b)
                std::swap(a, b);
            // "1:1000000" differs by 999999 and is expanded; "1:1000001" is skipped whole.
            if (quint64(b) - a >= longestRange)
                continue;
            // The counter is 64 bits wide because a 32-bit one would wrap to 0 after 4294967295
            // and the loop would never end.
            for (quint64 u = a; u <= b; ++u)
                uids.push_back(quint32(u));
        }
    }
    return uids;
}

QString IMAPConnection::xoauth2(const QString &user, const QString &token)
{
    // The string is split after \x01 because a hex escape takes in every hex digit that follows,
    // and the "a" of "auth" is one.
    const QByteArray raw = "user=" + user.toUtf8() + "\x01" "auth=Bearer " + token.toUtf8() + "\x01\x01";
    return QString::fromLatin1(raw.toBase64());
}
