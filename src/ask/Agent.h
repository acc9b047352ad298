#pragma once

#include "ask/Conversation.h"
#include "model/AIProvider.h"
#include "platform/Async.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// One event of an agent's output stream.
struct AgentEvent {
    enum class Kind { session, delta, text, thinking, thinkingDelta, tool, result, done };
    Kind kind = Kind::done;
    QString text;                  // session id, delta, text, reasoning
    std::optional<QString> parent; // text and tool: the enclosing tool call
    QString id;                    // tool and result
    QString name;                  // tool
    QMap<QString, QString> input;  // tool
    bool ok = false;               // result
    QString output;                // result
    std::optional<QString> error;  // done

    static AgentEvent session(QString id);
    static AgentEvent delta(QString text);
    static AgentEvent whole(QString text, std::optional<QString> parent = {});
    static AgentEvent thinking(QString text);
    static AgentEvent thinkingDelta(QString text);
    static AgentEvent tool(QString id, QString name, QMap<QString, QString> input, std::optional<QString> parent = {});
    static AgentEvent result(QString id, bool ok, QString output);
    static AgentEvent done(std::optional<QString> error = {});
    bool operator==(const AgentEvent &) const = default;
};

// The command-line agents (Claude Code, Codex) that answer Ask questions step by step,
// with this program's read-only MCP server as their only mail access.
namespace Agent {

// ---- stream readers (pure) ----

// A line as a JSON object, or none.
std::optional<QJsonObject> json(const QString &line);
// An object, or a string holding one, with every member as text.
QMap<QString, QString> flat(const std::optional<QJsonValue> &value);
// A string, or the "text" members of a list of text blocks joined by line breaks.
QString text(const std::optional<QJsonValue> &value);
// One Claude Code stream-json line as events.
QList<AgentEvent> claude(const QString &line);
// One Codex JSON-events line as events.
QList<AgentEvent> codex(const QString &line);

struct Found {
    QStringList ids;
    QString title;
};
// The message ids and the title a tool's output names.
Found found(const QString &output);
// Folds one event into the visible steps of an answer.
void apply(const AgentEvent &event, QList<Step> &steps);
// Gives the streaming "live" and "thinking" steps their settled ids.
void settle(QList<Step> &steps);

// ---- what a step reads like on screen (pure) ----

// A tool step as its card shows it: the symbol's name, "Searched mail", the query, the count.
struct Card {
    QString symbol;
    QString title;
    QString detail;
    std::optional<int> count;
    bool operator==(const Card &) const = default;
};
Card describe(const Step &step);
// The card's sentence for a screen reader: "Searched mail for invoice, 2 results".
QString spoken(const Step &step);
// A tool's result as text: a read message's body, else the output as it is.
QString readable(const Step &step);
// The line under a finished agent answer: "Done · 2 steps · 9s".
QString footer(const QList<Step> &steps, std::optional<int> seconds);
// What may show of an answer's text: while live, a fenced block not yet closed is held back.
QString shown(const QString &text, bool live);

// ---- command lines (pure) ----

// The tools Claude Code may call: the MCP server's four read tools.
const QStringList &allowed();
// Whether the provider answers as an agent (the ChatGPT and Claude subscriptions).
bool supports(AIProvider provider);
// The MCP configuration file for Claude Code: this program, started read-only.
QString mcpConfig(const QString &exe);
QStringList claudeArgs(const QString &mcp, const std::optional<QString> &resume);
QStringList codexArgs(const QString &exe, const std::optional<QString> &resume);
// The agents' instructions.
QString system();
// The input of a fresh session: the instructions (Codex), today, the reader's addresses,
// the earlier turns and the question.
QString prompt(const QString &question, const QList<Turn> &prior, const QStringList &me, const QDateTime &now,
               bool withSystem);
// A session id that may go on a command line: letters, digits, "-" and "_", not starting
// with "-". Anything else is never passed.
bool plainToken(const QString &id);

// ---- the runner ----

// The child's whole environment: ours, PATH widened, NO_COLOR; for Claude Code without the
// variables that would switch it off the user's subscription.
QMap<QString, QString> env(bool claude);

struct Limits {
    int runMs = 300'000; // the watchdog
    int termMs = 3'000;  // SIGINT, then SIGTERM this much later
    int graceMs = 5'000; // then SIGKILL to the whole process group
};

// One run's handle: the stop flag, shared by the run, its cancellation and its watchdog.
class Proc {
public:
    // Asks the run to stop: before launch it prevents the launch; after, it signals the
    // child's group (SIGINT, SIGTERM, then SIGKILL). Any thread, any number of times.
    void stop();
    bool stopped() const;

    // The run's side: the child's group, its limits and whether the run still reads.
    mutable std::mutex m_lock;
    bool m_stopped = false;
    qint64 m_pid = 0; // the child, once running
    Limits m_limits;
    std::shared_ptr<bool> m_ended = std::make_shared<bool>(false);
};

struct Outcome {
    int status = 0;
    QString errorOutput; // the last 400 characters of its error output
};

using Parse = std::function<QList<AgentEvent>(const QString &line)>;
using Deliver = std::function<QCoro::Task<>(QList<AgentEvent>)>;

// Runs the tool in a private run folder (removed afterwards) with `input` on its standard
// input and the `files` beside it, reads its output by lines and delivers the events in
// batches (streamed text at most every 0.08 s, anything else at once). Cancelling `token`
// stops the child. Throws Async::Cancelled when stopped before the launch, AIFailure when
// the folder, its files or the launch fail; a non-zero status is returned, not thrown.
QCoro::Task<Outcome> stream(QString path, std::function<QStringList(const QString &folder)> args, QString input,
                            QMap<QString, QString> files, QMap<QString, QString> env, Parse parse, Deliver deliver,
                            Async::CancelToken token = {}, Limits limits = {});

} // namespace Agent
