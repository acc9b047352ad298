/*
 * Builds the texts that register this program's `--mcp` server with outside assistants, and tries
 * that server out. The text builders are pure functions of the path: shell() prepares it for a
 * command line, quoted() for TOML and JSON, and prompt() joins the results of the other three.
 * test() is a coroutine that runs the server as a child process, writes its requests in one go,
 * waits for the child to end and hands the collected output to toolCount().
 */
#include "system/MCPSetup.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

namespace MCPSetup {

QString executable()
{
    // The AppImage runtime sets APPIMAGE to the image file's path; unset or empty means the
    // program runs as a plain binary.
    const QString image = qEnvironmentVariable("APPIMAGE");
    return image.isEmpty() ? QCoreApplication::applicationFilePath() : image;
}

QString shell(const QString &path)
{
    bool plain = true;
    // Whole code points are checked, not UTF-16 units, so a letter outside the basic plane isn't
    // judged by its surrogate halves.
    for (const char32_t c : path.toUcs4())
        plain = plain && (QChar::isLetterOrNumber(c) || c == U'/' || c == U'.' || c == U'_' || c == U'-' || c == U'+');
    if (plain)
        return path;
    QString inner = path;
    // Inside single quotes the shell gives no character but the quote itself a meaning. Each quote
    // therefore closes the string, adds an escaped quote and opens it again: /opt/it's becomes
    // '/opt/it'\''s'.
    inner.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QString quoted(const QString &path)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : path) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '"': out += QStringLiteral("\\\""); break;
        // A file name may hold control characters; TOML and JSON both refuse them raw.
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\b': out += QStringLiteral("\\b"); break;
        case '\f': out += QStringLiteral("\\f"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u") + QString::number(c.unicode(), 16).rightJustified(4, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString claudeCode(const QString &path)
{
    // This text is pasted into a shell, so the path goes through shell(); the config blocks below
    // need quoted() instead.
    return QStringLiteral("claude mcp add --scope user tidewick -- ") + shell(path) + QStringLiteral(" --mcp");
}

QString codex(const QString &path)
{
    return QStringLiteral("[mcp_servers.tidewick]\ncommand = ") + quoted(path) + QStringLiteral("\nargs = [\"--mcp\"]");
}

QString claudeDesktop(const QString &path)
{
    return QStringLiteral("{\n  \"mcpServers\": {\n    \"tidewick\": {\n      \"command\": ") + quoted(path)
           + QStringLiteral(",\n      \"args\": [\"--mcp\"]\n    }\n  }\n}");
}

QString prompt(const QString &path)
{
    // Reuses the builders, so the prompt carries the same command and blocks as their own texts
    // do.
    return QStringLiteral("Please add the Tidewick mail app's MCP server for me. It is a local stdio server: the command is ")
           + quoted(path)
           + QStringLiteral(" with the single argument --mcp. Nothing to install and no API key.\n\n- Claude Code: run `")
           + claudeCode(path)
           + QStringLiteral("`\n- Codex: add this to ~/.codex/config.toml (create the file if needed, keep anything already in it):\n")
           + codex(path)
           + QStringLiteral("\n- Claude Desktop: merge this into ~/.config/Claude/claude_desktop_config.json, keeping any other servers:\n")
           + claudeDesktop(path)
           + QStringLiteral("\n\nSet it up for whichever of these I use (check which are installed). Then verify it: call the tidewick "
                            "server's list_accounts tool and tell me which accounts it shows. Don't send any email.");
}

std::optional<int> toolCount(const QString &output)
{
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Lines that aren't a JSON object, such as log text, are skipped rather than ending the
        // search.
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
        if (!doc.isObject())
            continue;
        const QJsonObject answer = doc.object();
        const QJsonValue id = answer.value(QStringLiteral("id"));
        const QJsonValue tools = answer.value(QStringLiteral("result")).toObject().value(QStringLiteral("tools"));
        // Qt's JSON numbers compare as doubles. The answer to initialize has id 1 and is passed
        // over, as is an error answer, which has no result object. An empty tools array gives 0,
        // which counts as an answer, unlike nullopt.
        if (id.isDouble() && id.toDouble() == 2 && answer.value(QStringLiteral("result")).isObject() && tools.isArray())
            return int(tools.toArray().size());
    }
    return std::nullopt;
}

// Both parameters are taken by value because the coroutine goes on after its caller's arguments
// may be gone.
QCoro::Task<Outcome> test(QString path, Limits limits)
{
    // The process lives in this frame, so it outlives whoever asked.
    QProcess process;
    // The server's error output is discarded; what it writes to standard output is kept for
    // toolCount().
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setProgram(path);
    process.setArguments({QStringLiteral("--mcp")});
    process.start();
    // Only the fork and exec: a start that fails must come back, not wait for a signal
    // that never comes.
    if (!process.waitForStarted(30'000)) {
        // QProcess names the call that failed ("execve: No such file …"); the sentence
        // after it is the system's own.
        QString why = process.errorString();
        // Cuts a prefix only when it is a single word: "execve: No such file" has its colon at 6
        // and becomes "No such file", while a message with a space before the colon stays whole.
        const qsizetype colon = why.indexOf(QLatin1String(": "));
        if (colon > 0 && !why.left(colon).contains(QLatin1Char(' ')))
            why = why.mid(colon + 2);
        co_return Outcome{std::nullopt, why};
    }
    process.write(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"tidewick-settings","version":"1"}}})"
                  "\n"
                  R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                  "\n"
                  R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"
                  "\n");
    // The channel closes once the pending requests are written. The server then reads end of
    // input, its cue to exit, and that exit is what the wait below needs.
    process.closeWriteChannel();

    // The timers are declared after the process, so they are destroyed before it and their
    // handlers can't reach a dead one.
    QTimer kill;
    kill.setSingleShot(true);
    QObject::connect(&kill, &QTimer::timeout, [&process] {
        if (process.state() != QProcess::NotRunning)
            process.kill();
    });
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, [&] {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        // A server that ignores the request must not keep the row testing for good.
        kill.start(limits.graceMs);
    });
    // With the default limits a server that keeps running is asked to end after 10 s and killed 2
    // s later.
    stop.start(limits.runMs);
    // The wait has no timeout of its own; the two timers bound it by ending the child.
    if (process.state() != QProcess::NotRunning)
        co_await qCoro(process).waitForFinished(std::chrono::milliseconds(-1));
    stop.stop();
    kill.stop();

    // The output is judged before the exit code, so a server that answered and then had to be
    // stopped still counts as a success.
    if (const std::optional<int> count = toolCount(QString::fromUtf8(process.readAllStandardOutput())))
        co_return Outcome{count, {}};
    // A child ended by a signal reports the signal's number, as a shell shows it.
    co_return Outcome{std::nullopt, QStringLiteral("No answer to tools/list (exit %1).").arg(process.exitCode())};
}

} // namespace MCPSetup
