/*
 * Drives the MCP server inside the process with JSON-RPC requests and checks its answers, then
 * checks the helpers that test a server program and write its setup text. Requests go through rpc,
 * which turns the asynchronous handler into a plain call, and result, code and text pick the
 * answer apart. The server works on the shared mailbox, so the listing checks need the demo mails
 * loaded. One saved setting, mcpAllowSend, is changed on the way and put back.
 */
#include "selfcheck/MCPChecks.h"

#include "mcp/MCP.h"
#include "mailbox/Mailbox.h"
#include "platform/Defaults.h"
#include "selfcheck/SelfCheck.h"
#include "system/MCPSetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>

namespace SelfCheck {

namespace {

MCP::Server server()
{
    return MCP::Server{&Mailbox::shared(), nullptr, false};
}

// One request through the server on the main thread, the run loop turning until it answers.
std::optional<QJsonObject> rpc(const QString &method, const QJsonObject &params, const std::optional<QJsonValue> &id)
{
    QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    // In JSON-RPC a request without an id is a notification, so the key is left out altogether
    // instead of being sent as null.
    if (id)
        request.insert(QStringLiteral("id"), *id);
    // Static, so the calls of a run talk to one server and anything it keeps from initialize is
    // still there for later requests.
    static MCP::Server s = server();
    bool done = false;
    std::optional<QJsonObject> answer;
    // The wait is on done, not on answer, because a notification finishes with an empty answer.
    // The callback writes to these locals by reference, so they must still exist when it runs.
    QCoro::connect(MCP::handle(s, request), qApp, [&](const std::optional<QJsonObject> &got) {
        answer = got;
        done = true;
    });
    waitUntil([&] { return done; });
    return answer;
}

// No answer and an error answer both give an empty object, so later look-ups yield empty values
// and a comparison fails without special handling.
QJsonObject result(const std::optional<QJsonObject> &answer)
{
    return answer ? answer->value(QStringLiteral("result")).toObject() : QJsonObject{};
}

std::optional<int> code(const std::optional<QJsonObject> &answer)
{
    if (!answer || !answer->value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).isDouble())
        return std::nullopt;
    return answer->value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt();
}

QString text(const std::optional<QJsonObject> &answer)
{
    // A tool's output sits in the first entry of "content". If a part of that path is missing, the
    // text is empty.
    return result(answer).value(QStringLiteral("content")).toArray().first().toObject().value(QStringLiteral("text")).toString();
}

QStringList toolNames()
{
    QStringList names;
    // Asks the server anew each time, so the names reflect mcpAllowSend as it is at the moment of
    // the call.
    for (const QJsonValue &tool : result(rpc(QStringLiteral("tools/list"), {}, 1)).value(QStringLiteral("tools")).toArray())
        if (tool.toObject().value(QStringLiteral("name")).isString())
            names.append(tool.toObject().value(QStringLiteral("name")).toString());
    return names;
}

QJsonObject call(const QString &name, const std::optional<QJsonObject> &arguments)
{
    QJsonObject params{{QStringLiteral("name"), name}};
    // Leaving "arguments" out and sending an empty object are different requests, and the
    // bad-parameter cases below use both.
    if (arguments)
        params.insert(QStringLiteral("arguments"), *arguments);
    return params;
}

} // namespace

void mcpServerChecks()
{
    const auto first = rpc(QStringLiteral("initialize"), {{QStringLiteral("protocolVersion"), QStringLiteral("2024-11-05")}}, 1);
    const auto newest = rpc(QStringLiteral("initialize"), {{QStringLiteral("protocolVersion"), QStringLiteral("1999")}}, 1);
    const auto ping = rpc(QStringLiteral("ping"), {}, QStringLiteral("p"));
    // "2024-11-05" is supported and comes back as sent; "1999" is not, so the server offers its
    // own newest. The ping uses a text id to show that ids are returned with their type, not
    // turned into numbers.
    check(QStringLiteral("mcp: initialize answers the version asked for, else the newest"),
          result(first).value(QStringLiteral("protocolVersion")) == QStringLiteral("2024-11-05") &&
              result(newest).value(QStringLiteral("protocolVersion")) == QStringLiteral("2025-06-18") &&
              result(first).value(QStringLiteral("serverInfo")).toObject().value(QStringLiteral("name")) == QStringLiteral("tidewick") &&
              ping && ping->value(QStringLiteral("id")) == QStringLiteral("p"));
    check(QStringLiteral("mcp: notifications get no answer; unknown methods are -32601"),
          !rpc(QStringLiteral("notifications/initialized"), {}, std::nullopt) && code(rpc(QStringLiteral("resources/list"), {}, 1)) == -32601);

    Defaults &defaults = Defaults::standard();
    const QVariant held = defaults.object(QStringLiteral("mcpAllowSend"));
    // An invalid QVariant means the setting was never stored. Then the key is removed rather than
    // written as false, so the default applies again.
    const auto putBack = [&] {
        if (held.isValid())
            defaults.set(QStringLiteral("mcpAllowSend"), held);
        else
            defaults.remove(QStringLiteral("mcpAllowSend"));
    };
    const QJsonObject sendArguments{{QStringLiteral("to"), QStringLiteral("dorian@example.com")},
                                    {QStringLiteral("subject"), QStringLiteral("s")},
                                    {QStringLiteral("body"), QStringLiteral("b")}};
    // Both the tool list and the send attempt must happen while the setting is off; the second
    // list is taken after it is switched on.
    defaults.set(QStringLiteral("mcpAllowSend"), false);
    const QStringList off = toolNames();
    const auto sendOff = rpc(QStringLiteral("tools/call"), call(QStringLiteral("send_message"), sendArguments), 1);
    defaults.set(QStringLiteral("mcpAllowSend"), true);
    const QStringList on = toolNames();
    putBack();
    // Switched on once more so that send_message is among the tools whose hints are examined.
    defaults.set(QStringLiteral("mcpAllowSend"), true);
    const QJsonArray all = MCP::tools(server());
    bool annotated = true;
    QSet<QString> readers;
    for (const QJsonValue &value : all) {
        const QJsonObject tool = value.toObject();
        const QJsonObject hints = tool.value(QStringLiteral("annotations")).toObject();
        // isBool requires the hint to be present. Reading it with toBool alone would let a missing
        // hint pass as false.
        annotated = annotated && !tool.value(QStringLiteral("title")).toString().isEmpty() && hints.value(QStringLiteral("readOnlyHint")).isBool() &&
                    hints.value(QStringLiteral("destructiveHint")).isBool() && hints.value(QStringLiteral("openWorldHint")).isBool();
        if (hints.value(QStringLiteral("readOnlyHint")).toBool())
            readers.insert(tool.value(QStringLiteral("name")).toString());
    }
    putBack();
    // The sets must be equal, so another tool marked read-only fails the check just as a missing
    // reader does.
    check(QStringLiteral("mcp: every tool has a title and read-only / destructive / open-world hints; only the four readers are read-only"),
          annotated && readers == QSet<QString>{QStringLiteral("list_accounts"), QStringLiteral("list_messages"), QStringLiteral("search_mail"),
                                                QStringLiteral("read_message")});
    // create_draft has to be in the first list, which shows that send_message is absent by choice
    // and not because the list came back empty.
    check(QStringLiteral("mcp: send_message is listed only when allowed in Settings"),
          !off.contains(QStringLiteral("send_message")) && on.contains(QStringLiteral("send_message")) && off.contains(QStringLiteral("create_draft")));
    // A refused tool call is still a normal result with isError set, unlike the protocol errors
    // below, which use the "error" object. Its text has to mention Settings.
    check(QStringLiteral("mcp: send_message while off is a tool error, not a send"),
          result(sendOff).value(QStringLiteral("isError")) == QJsonValue(true) && text(sendOff).contains(QLatin1String("Settings")));

    // In turn: a required id is missing, the tool does not exist, the folder is not an accepted
    // value, and the limit is text instead of a number. Each must give the JSON-RPC code for
    // invalid parameters.
    const QList<QJsonObject> badCalls = {
        call(QStringLiteral("read_message"), QJsonObject{}),
        call(QStringLiteral("nope"), std::nullopt),
        call(QStringLiteral("list_messages"), QJsonObject{{QStringLiteral("folder"), QStringLiteral("waiting")}}),
        call(QStringLiteral("list_messages"), QJsonObject{{QStringLiteral("limit"), QStringLiteral("5")}}),
    };
    bool allBad = true;
    for (const QJsonObject &params : badCalls)
        allBad = allBad && code(rpc(QStringLiteral("tools/call"), params, 1)) == -32602;
    check(QStringLiteral("mcp: bad params are -32602"), allBad);

    const auto listed = rpc(QStringLiteral("tools/call"), call(QStringLiteral("list_messages"), QJsonObject{{QStringLiteral("limit"), 2}}), 1);
    // The tool's text is itself JSON, so it is parsed a second time. The first row's id is kept
    // for read_message below, which therefore depends on this listing.
    const QJsonArray rows = QJsonDocument::fromJson(text(listed).toUtf8()).array();
    const QString firstID = rows.first().toObject().value(QStringLiteral("id")).toString();
    check(QStringLiteral("mcp: list_messages rows from the cache with ISO dates"),
          rows.size() == 2 && firstID.contains(QLatin1String("/demo")) &&
              QDateTime::fromString(rows.first().toObject().value(QStringLiteral("date")).toString(), Qt::ISODate).isValid());
    const QString read = text(rpc(QStringLiteral("tools/call"), call(QStringLiteral("read_message"), QJsonObject{{QStringLiteral("id"), firstID}}), 1));
    // Looking for "body" as well keeps an empty answer from passing merely because it has no
    // paragraph tag.
    check(QStringLiteral("mcp: read_message gives plain text"), read.contains(QLatin1String("\"body\"")) && !read.contains(QLatin1String("<p>")));
}

void mcpSetupChecks()
{
    const QString twoLines = QStringLiteral("{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n"
                                            "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"tools\":[{},{},{}]}}\n");
    // The first line is a valid answer without tools and must be passed over; the second holds
    // three. Text that is not JSON gives no count, which differs from a count of 0.
    check(QStringLiteral("mcp setup: tools/list answer counted from its own line"),
          MCPSetup::toolCount(twoLines) == 3 && !MCPSetup::toolCount(QStringLiteral("garbage\n")));

    const QJsonValue listed = result(rpc(QStringLiteral("tools/list"), {}, 2)).value(QStringLiteral("tools"));
    const qsizetype n = listed.toArray().size();
    QJsonArray empties;
    // One empty object stands for each real tool, since only the length of the array is to be
    // counted. The lower bound on n below keeps an empty list from passing as 0 equals 0.
    for (qsizetype i = 0; i < n; ++i)
        empties.append(QJsonObject{});
    const QJsonObject answer{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                             {QStringLiteral("id"), 2},
                             {QStringLiteral("result"), QJsonObject{{QStringLiteral("tools"), empties}}}};
    const QString written = QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    check(QStringLiteral("mcp setup: counts what the server's tools/list returns"),
          listed.isArray() && n >= 6 && MCPSetup::toolCount(written) == n);

    // The process id in the name keeps two runs at the same time from writing to the same script.
    const QString scriptPath = QDir::temp().filePath(QStringLiteral("tidewick-fake-mcp-%1.sh").arg(QCoreApplication::applicationPid()));
    {
        QSaveFile script(scriptPath);
        if (script.open(QIODevice::WriteOnly)) {
            // cat reads until its input is closed, and only then does echo print the answer. A
            // test that kept the input open would get no tool count from this script.
            script.write("#!/bin/sh\ncat > /dev/null\necho '{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"tools\":[{},{}]}}'\n");
            script.commit();
        }
        // Set after commit, because QSaveFile puts the finished file at this path only then.
        // Without the execute bits the script could not be started as a program.
        QFile::setPermissions(scriptPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    }
    bool done = false;
    std::optional<int> count;
    QCoro::connect(MCPSetup::test(scriptPath), qApp, [&](const MCPSetup::Outcome &outcome) {
        count = outcome.tools;
        done = true;
    });
    waitUntil([&] { return done; });
    // Removed only after the wait, since the script has to exist while the test starts and runs
    // it.
    QFile::remove(scriptPath);
    check(QStringLiteral("mcp setup: Test runs the server, closes its input and counts the tools"), count == 2);

    const QString installed = QStringLiteral("/Applications/Tidewick.app/Contents/MacOS/VidizariRodo");
    const QString spaced = QStringLiteral("/Users/me/My Apps/Tidewick.app/Contents/MacOS/VidizariRodo");
    const QString withQuotes = QStringLiteral("/A \"b\"/x");
    // A path without special characters stays bare, and one with a space goes into single quotes.
    // An apostrophe closes the quotes, adds an escaped one and opens them again, so it's becomes
    // 'it'\''s'. The TOML form uses double quotes instead.
    check(QStringLiteral("mcp setup: the path is one shell word, and quoted for TOML and JSON"),
          MCPSetup::claudeCode(installed) == QStringLiteral("claude mcp add --scope user tidewick -- ") + installed + QStringLiteral(" --mcp") &&
              MCPSetup::claudeCode(spaced) == QStringLiteral("claude mcp add --scope user tidewick -- '") + spaced + QStringLiteral("' --mcp") &&
              MCPSetup::shell(QStringLiteral("it's")) == QStringLiteral("'it'\\''s'") &&
              MCPSetup::codex(spaced) == QStringLiteral("[mcp_servers.tidewick]\ncommand = \"") + spaced + QStringLiteral("\"\nargs = [\"--mcp\"]"));

    // The path contains a space and double quotes. Parsing the snippet and getting the same path
    // back proves the escaping without fixing the layout of the text.
    const QJsonObject desktop = QJsonDocument::fromJson(MCPSetup::claudeDesktop(withQuotes).toUtf8()).object();
    // This local hides the server() helper for the rest of the function.
    const QJsonObject server = desktop.value(QStringLiteral("mcpServers")).toObject().value(QStringLiteral("tidewick")).toObject();
    const QString prompt = MCPSetup::prompt(QStringLiteral("/x"));
    check(QStringLiteral("mcp setup: the Claude Desktop snippet is valid JSON with command and --mcp"),
          server.value(QStringLiteral("command")) == withQuotes && server.value(QStringLiteral("args")) == QJsonArray{QStringLiteral("--mcp")} &&
              prompt.contains(QLatin1String("list_accounts")) && prompt.contains(QLatin1String("claude mcp add --scope user tidewick -- /x --mcp")));
}

} // namespace SelfCheck
