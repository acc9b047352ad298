#pragma once

#include "imap/IMAPParse.h"
#include "imap/IMAPToken.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <coroutine>
#include <exception>

class IMAPWire;
class QThread;

// One IMAP session over TLS from the first byte (IMAP never uses STARTTLS here); the
// peer's chain and host name are verified against Trust. One command at a time: the
// account's SerialGate keeps callers in line. The calls belong to the thread that made
// the connection; the network side runs on a thread of its own.
class IMAPConnection : public QObject {
    Q_OBJECT
public:
    // Sends nothing yet.
    IMAPConnection(QString host, int port, QObject *parent = nullptr);
    ~IMAPConnection() override;

    // Connects, verifies the peer and returns the greeting line. A greeting that is
    // neither "* OK" nor "* PREAUTH" throws IMAPError::unexpected("greeting"); network and
    // TLS failures throw SocketFailure.
    QCoro::Task<QString> open();

    // Sends `command` with the next tag (through IMAPArgs::wire, so quoted values that
    // can't travel quoted go as literals) and returns the untagged lines up to the tagged
    // status. NO or BAD throws IMAPError::refused(rest of the status line); a hang-up
    // throws closed, silence beyond the time limit throws timeout.
    QCoro::Task<IMAPReply> run(QString command, std::optional<QByteArray> literal = std::nullopt);

    // Pipelining, for commands without literals (FETCH): send() writes the command at
    // once and returns its tag; reply(tag) then collects its reply as run() does, in the
    // order the commands were sent. The server works through the queue while the caller
    // handles earlier replies; it may run them side by side, so a reply's untagged lines
    // can belong to any of the commands and the caller sorts them by content. While
    // replies are owed, run() refuses; a reply that fails with others still owed closes
    // the connection, as what follows can't be trusted.
    QByteArray send(const QString &command);
    QCoro::Task<IMAPReply> reply(QByteArray tag);
    // How many sent commands' replies have not been collected.
    qsizetype owed() const { return m_owed.size(); }

    // The text after "OK" of the last command's tagged status (COPYUID and other
    // response codes travel there).
    QString lastStatus() const { return m_lastStatus; }

    // Drops the network connection at once; sends nothing (run "LOGOUT" first for a clean end).
    void close();
    bool isOpen() const;

    // LOGIN with the user and password.
    QCoro::Task<> login(const QString &user, const QString &password);
    // AUTHENTICATE XOAUTH2 with an initial response.
    QCoro::Task<> authenticate(const QString &user, const QString &token);
    // CAPABILITY, upper-cased.
    QCoro::Task<QSet<QString>> capabilities();
    // LIST "" "*": the folders in the server's order, names as the server spells them,
    // flags lower-cased.
    QCoro::Task<std::vector<std::pair<QString, QSet<QString>>>> list();
    // NAMESPACE (RFC 2342): the prefix of the first personal namespace, ending in its
    // hierarchy separator ("INBOX." on Courier and Cyrus); empty at the root.
    QCoro::Task<QString> personalPrefix();
    // The same from the lines of a NAMESPACE answer.
    static QString personalPrefix(const IMAPReply &reply);

    // Time to connect and greet, and the longest silence while a command runs.
    void setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds idle);

    // The commands that move `uids` to `folder`: UID MOVE when the server has MOVE, else
    // UID COPY, UID STORE +FLAGS.SILENT (\Deleted), then UID EXPUNGE (with UIDPLUS) or EXPUNGE.
    static QStringList moveCommands(const std::vector<quint32> &uids, const QString &folder,
                                    const QSet<QString> &capabilities);
    // "5,7:9" → 5, 7, 8, 9, in the order written.
    static std::vector<quint32> uidSet(const QString &text);
    // The SASL XOAUTH2 initial response (padded Base64).
    static QString xoauth2(const QString &user, const QString &token);

private:
    friend class IMAPWire;
    // A command's end as the network thread saw it: the untagged lines and the tagged
    // status line, or the failure that ended the connection.
    struct Outcome {
        IMAPReply reply;
        QByteArray status;
        std::exception_ptr failure;
    };
    struct OutcomeAwaiter {
        IMAPConnection *connection; // plain pointer: see Async.h on GCC 12 awaiters
        bool await_ready() const noexcept { return connection->m_event; }
        void await_suspend(std::coroutine_handle<> h) noexcept { connection->m_waiter = h; }
        void await_resume() const noexcept { connection->m_event = false; }
    };

    // Waits for the outcome of `tag`; the untagged lines before its status are the reply.
    QCoro::Task<IMAPReply> collect(QByteArray tag);
    // Hands a command (its text, then the literals the server asks for) to the network thread.
    void start(const QByteArray &tag, std::vector<QByteArray> chunks);
    // From the network thread.
    void finished(const QByteArray &tag, Outcome outcome);
    void failed(const QList<QByteArray> &tags, const std::exception_ptr &failure);
    void signal();

    QString m_host;
    int m_port;
    // The socket, the reply reader and the time limits live on a thread of their own:
    // replies are read, split into lines and gathered there, and each crosses to this
    // thread whole.
    QThread *m_thread = nullptr;
    IMAPWire *m_wire = nullptr;
    std::chrono::milliseconds m_connectTimeout{30000};
    std::chrono::milliseconds m_idleTimeout{60000};
    std::coroutine_handle<> m_waiter;
    bool m_event = false;
    bool m_open = false; // signed greeting seen, not closed or failed since
    bool m_gone = false; // closed, or ended by the network thread
    bool m_busy = false;
    QHash<QByteArray, Outcome> m_outcomes; // by tag, until collected
    quint64 m_tag = 0;
    QList<QByteArray> m_owed; // tags sent by send() whose replies are not collected yet
    QString m_lastStatus;
};
