#pragma once

#include "platform/Failure.h"

#include <QCoroTask>
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QList>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Mailbox;
class Sync;
struct Draft;
struct Mail;

// The Model Context Protocol server: JSON-RPC 2.0, one object per line, answering
// initialize, ping, tools/list and tools/call over the mail of this process's Mailbox.
// Mail changes only through the sync engine, never locally first. Main thread only.
namespace MCP {

// Every published protocol version up to the newest this server speaks, newest first.
inline const QStringList versions = {QStringLiteral("2025-06-18"), QStringLiteral("2025-03-26"), QStringLiteral("2024-11-05")};
inline const QSet<QString> writeTools = {QStringLiteral("create_draft"), QStringLiteral("archive"),
                                         QStringLiteral("mark_read"), QStringLiteral("star"),
                                         QStringLiteral("send_message")};

// A problem a tool finds itself: bad arguments answer -32602, a failed call answers a tool
// result marked as an error.
class ToolFailure : public Failure {
public:
    enum Kind { badParams, failed };
    ToolFailure(Kind kind, QString text) : kind(kind), text(std::move(text)) {}
    QString description() const override { return text; }
    Kind kind;
    QString text;
};

class CacheSearch;

// What the server works on. `sync` may be null in demo mode (nothing reaches a server).
struct Server {
    Mailbox *mailbox = nullptr;
    Sync *sync = nullptr;
    bool readOnly = false;
    // The cache's Store::revision() when the mailbox's rows were last read from it.
    std::optional<std::pair<qint64, qint64>> rowsRead = std::nullopt;
    // Reads search_mail's matches in the cache while the server answers; made on first use.
    std::shared_ptr<CacheSearch> cacheSearch = nullptr;
};

// Sets the process up as the server (the sync engine headless, accounts and rows loaded),
// writes the start line and starts reading standard input off the main thread; end of
// input ends the process with status 0.
void serve(Server server, const QStringList &arguments);

// Cuts standard input into request lines without ever holding more than one line of at
// most `longest` bytes: a longer line is dropped as it arrives and stands as none.
class Lines {
public:
    static constexpr qsizetype longest = qsizetype(4) << 20;
    explicit Lines(qsizetype longestLine = longest) : m_longest(longestLine) {}

    // The lines these bytes complete, in order, without their CR LF or LF.
    QList<std::optional<QByteArray>> feed(QByteArrayView bytes);
    // At the end of input: the last line when it had no line break.
    QList<std::optional<QByteArray>> finish();

private:
    std::optional<QByteArray> take();

    qsizetype m_longest;
    QByteArray m_line;
    bool m_over = false;
};
// The reply line to a request longer than Lines::longest.
QByteArray tooLarge();

// The reply to one request object, or none for a notification.
QCoro::Task<std::optional<QJsonObject>> handle(Server &server, QJsonObject request);
// The reply line to one input line (without its line break), or none.
QCoro::Task<std::optional<QByteArray>> respond(Server &server, QString line);

// The catalogue, built anew on every read (whether sending is allowed is read each time).
QJsonArray tools(const Server &server);
// Runs one tool; throws ToolFailure or the sync engine's failure.
QCoro::Task<QString> call(Server &server, QString name, QJsonObject arguments);

// Argument readers; each throws ToolFailure(badParams) with the sentence the client reads.
std::optional<QString> string(const QJsonObject &arguments, const QString &key);
QString need(const QJsonObject &arguments, const QString &key);
std::optional<bool> boolean(const QJsonObject &arguments, const QString &key);
int count(const QJsonObject &arguments);
std::optional<QString> account(const Mailbox &mailbox, const QJsonObject &arguments);

// Compact JSON with sorted keys and "/" unescaped; "[]" when it cannot be written.
QString json(const QJsonValue &value);
void log(const QString &text);

} // namespace MCP
