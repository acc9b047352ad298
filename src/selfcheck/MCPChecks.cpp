#include "selfcheck/MCPChecks.h"

#include "mcp/MCP.h"
#include "mailbox/Mailbox.h"
#include "platform/Defaults.h"
#include "selfcheck/SelfCheck.h"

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
    if (id)
        request.insert(QStringLiteral("id"), *id);
    static MCP::Server s = server();
    bool done = false;
    std::optional<QJsonObject> answer;
    QCoro::connect(MCP::handle(s, request), qApp, [&](const std::optional<QJsonObject> &got) {
        answer = got;
        done = true;
    });
    waitUntil([&] { return done; });
    return answer;
}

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
    return result(answer).value(QStringLiteral("content")).toArray().first().toObject().value(QStringLiteral("text")).toString();
}

QStringList toolNames()
{
    QStringList names;
    for (const QJsonValue &tool : result(rpc(QStringLiteral("tools/list"), {}, 1)).value(QStringLiteral("tools")).toArray())
        if (tool.toObject().value(QStringLiteral("name")).isString())
            names.append(tool.toObject().value(QStringLiteral("name")).toString());
    return names;
}

QJsonObject call(const QString &name, const std::optional<QJsonObject> &arguments)
{
    QJsonObject params{{QStringLiteral("name"), name}};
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
    check(QStringLiteral("mcp: initialize answers the version asked for, else the newest"),
          result(first).value(QStringLiteral("protocolVersion")) == QStringLiteral("2024-11-05") &&
              result(newest).value(QStringLiteral("protocolVersion")) == QStringLiteral("2025-06-18") &&
              result(first).value(QStringLiteral("serverInfo")).toObject().value(QStringLiteral("name")) == QStringLiteral("tidewick") &&
              ping && ping->value(QStringLiteral("id")) == QStringLiteral("p"));
    check(QStringLiteral("mcp: notifications get no answer; unknown methods are -32601"),
          !rpc(QStringLiteral("notifications/initialized"), {}, std::nullopt) && code(rpc(QStringLiteral("resources/list"), {}, 1)) == -32601);

    Defaults &defaults = Defaults::standard();
    const QVariant held = defaults.object(QStringLiteral("mcpAllowSend"));
    const auto putBack = [&] {
        if (held.isValid())
            defaults.set(QStringLiteral("mcpAllowSend"), held);
        else
            defaults.remove(QStringLiteral("mcpAllowSend"));
    };
    const QJsonObject sendArguments{{QStringLiteral("to"), QStringLiteral("dorian@example.com")},
                                    {QStringLiteral("subject"), QStringLiteral("s")},
                                    {QStringLiteral("body"), QStringLiteral("b")}};
    defaults.set(QStringLiteral("mcpAllowSend"), false);
    const QStringList off = toolNames();
    const auto sendOff = rpc(QStringLiteral("tools/call"), call(QStringLiteral("send_message"), sendArguments), 1);
    defaults.set(QStringLiteral("mcpAllowSend"), true);
    const QStringList on = toolNames();
    putBack();
    defaults.set(QStringLiteral("mcpAllowSend"), true);
    const QJsonArray all = MCP::tools(server());
    bool annotated = true;
    QSet<QString> readers;
    for (const QJsonValue &value : all) {
        const QJsonObject tool = value.toObject();
        const QJsonObject hints = tool.value(QStringLiteral("annotations")).toObject();
        annotated = annotated && !tool.value(QStringLiteral("title")).toString().isEmpty() && hints.value(QStringLiteral("readOnlyHint")).isBool() &&
                    hints.value(QStringLiteral("destructiveHint")).isBool() && hints.value(QStringLiteral("openWorldHint")).isBool();
        if (hints.value(QStringLiteral("readOnlyHint")).toBool())
            readers.insert(tool.value(QStringLiteral("name")).toString());
    }
    putBack();
    check(QStringLiteral("mcp: every tool has a title and read-only / destructive / open-world hints; only the four readers are read-only"),
          annotated && readers == QSet<QString>{QStringLiteral("list_accounts"), QStringLiteral("list_messages"), QStringLiteral("search_mail"),
                                                QStringLiteral("read_message")});
    check(QStringLiteral("mcp: send_message is listed only when allowed in Settings"),
          !off.contains(QStringLiteral("send_message")) && on.contains(QStringLiteral("send_message")) && off.contains(QStringLiteral("create_draft")));
    check(QStringLiteral("mcp: send_message while off is a tool error, not a send"),
          result(sendOff).value(QStringLiteral("isError")) == QJsonValue(true) && text(sendOff).contains(QLatin1String("Settings")));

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
    const QJsonArray rows = QJsonDocument::fromJson(text(listed).toUtf8()).array();
    const QString firstID = rows.first().toObject().value(QStringLiteral("id")).toString();
    check(QStringLiteral("mcp: list_messages rows from the cache with ISO dates"),
          rows.size() == 2 && firstID.contains(QLatin1String("/demo")) &&
              QDateTime::fromString(rows.first().toObject().value(QStringLiteral("date")).toString(), Qt::ISODate).isValid());
    const QString read = text(rpc(QStringLiteral("tools/call"), call(QStringLiteral("read_message"), QJsonObject{{QStringLiteral("id"), firstID}}), 1));
    check(QStringLiteral("mcp: read_message gives plain text"), read.contains(QLatin1String("\"body\"")) && !read.contains(QLatin1String("<p>")));
}

} // namespace SelfCheck
