/*
 * Turns the JSON lines printed by the Claude and Codex command-line agents into one kind of event,
 * folds those events into the list of steps a chat shows, and builds the arguments, prompt and
 * environment the agents run with. A line goes through claude or codex, and the resulting events
 * go to apply one by one, in arrival order. Between calls the state lives in the caller's step
 * list: a step with the id "live" or "thinking" is still open, and settle gives it a final id. The
 * tool names, the MCP server name and the read-only flag recur in several functions and have to
 * agree.
 */
#include "ask/Agent.h"

#include "assist/Assist.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {

// Claude names an MCP tool mcp__<server>__<tool>. The middle part is the server key that mcpConfig
// writes, so renaming the server there means changing this too, or allowed would list tools that
// don't exist and toolName would strip nothing.
const QString prefix = QStringLiteral("mcp__tidewick__");

// Gives both agents' tools the same short name: "mcp__tidewick__read_message" becomes
// "read_message", and a name without the prefix stays as it is.
QString toolName(const QString &name)
{
    return name.startsWith(prefix) ? name.mid(prefix.size()) : name;
}

// Tells a missing or wrongly typed member (nullopt) from a string that is present but empty, which
// QJsonValue::toString alone would merge. A JSON null counts as missing, so a line with a null
// parent_tool_use_id is read as top level.
std::optional<QString> string(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Unlike string, this takes any type, and an explicit null comes back as a null value rather than
// nullopt. Both flat and text treat the two alike.
std::optional<QJsonValue> member(const QJsonObject &object, const char *key)
{
    if (!object.contains(QLatin1String(key)))
        return std::nullopt;
    return object.value(QLatin1String(key));
}

// Only arrays and objects have a compact form here. Whatever else arrives, such as null, gives an
// empty string, so flat keeps the key of a null argument with an empty text.
QString compact(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return {};
}

// Shortest form that reads back as the same double, so 2.5 shows as "2.5" without padding or
// rounding noise.
QString number(double n)
{
    return QString::number(n, 'g', QLocale::FloatingPointShortest);
}

// The final id of a text or thinking step: a letter and its index in the list. Steps are removed
// only at the end of the list, so an index belongs to one step and "t3" can't appear twice; the
// letters keep the two kinds apart.
QString finished(const QString &letter, qsizetype position)
{
    return letter + QString::number(position);
}

// Searches from the end, since an open step is near it. Returns -1 when no step has the id, which
// callers test with ">= 0".
qsizetype lastWithId(const QList<Step> &steps, const QString &id)
{
    for (qsizetype i = steps.size() - 1; i >= 0; --i)
        if (steps[i].id == id)
            return i;
    return -1;
}

Step textStep(QString id, QString text, Step::Kind kind = Step::Kind::text)
{
    Step step;
    step.id = std::move(id);
    step.kind = kind;
    step.text = std::move(text);
    return step;
}

// Reads the partial events that arrive before a block is complete. With a parent, the event
// belongs to a nested agent: its text and thinking are dropped, while its tool calls pass through
// with the parent attached.
QList<AgentEvent> claudeStream(const QJsonObject &event, const std::optional<QString> &parent)
{
    QList<AgentEvent> events;
    const QString type = event.value(QLatin1String("type")).toString();
    if (!parent && type == QLatin1String("content_block_delta") && event.value(QLatin1String("delta")).isObject()) {
        const QJsonObject delta = event.value(QLatin1String("delta")).toObject();
        const QString kind = delta.value(QLatin1String("type")).toString();
        if (kind == QLatin1String("text_delta") && delta.value(QLatin1String("text")).isString())
            events.append(AgentEvent::delta(delta.value(QLatin1String("text")).toString()));
        else if (kind == QLatin1String("thinking_delta") && delta.value(QLatin1String("thinking")).isString())
            events.append(AgentEvent::thinkingDelta(delta.value(QLatin1String("thinking")).toString()));
    }
    // A block's start is reported before its content. An empty thinking delta opens the thinking
    // step at once, and a tool call appears with no input yet; the whole assistant message later
    // repeats the call under the same id, and apply fills the input in.
    if (type == QLatin1String("content_block_start")) {
        const QJsonObject block = event.value(QLatin1String("content_block")).toObject();
        const QString kind = block.value(QLatin1String("type")).toString();
        if (!parent && kind == QLatin1String("thinking"))
            events.append(AgentEvent::thinkingDelta({}));
        const auto id = string(block, "id");
        const auto name = string(block, "name");
        if (kind == QLatin1String("tool_use") && id && name)
            events.append(AgentEvent::tool(*id, toolName(*name), {}, parent));
    }
    return events;
}

} // namespace

namespace {

// The events that carry only a text (and, for a whole text, the tool call it answers).
AgentEvent textEvent(AgentEvent::Kind kind, QString text, std::optional<QString> parent = {})
{
    AgentEvent e;
    e.kind = kind;
    e.text = std::move(text);
    e.parent = std::move(parent);
    return e;
}

} // namespace

AgentEvent AgentEvent::session(QString id)
{
    return textEvent(Kind::session, std::move(id));
}

AgentEvent AgentEvent::delta(QString text)
{
    return textEvent(Kind::delta, std::move(text));
}

// A complete text, as opposed to a delta. With a parent it comes from a nested agent, and apply
// leaves it out of the steps.
AgentEvent AgentEvent::whole(QString text, std::optional<QString> parent)
{
    return textEvent(Kind::text, std::move(text), std::move(parent));
}

AgentEvent AgentEvent::thinking(QString text)
{
    return textEvent(Kind::thinking, std::move(text));
}

// The text may be empty: such an event still makes apply open a thinking step.
AgentEvent AgentEvent::thinkingDelta(QString text)
{
    return textEvent(Kind::thinkingDelta, std::move(text));
}

// May be sent twice for one call, first with an empty input and then with the full one. The id
// ties the two together, and the result to both.
AgentEvent AgentEvent::tool(QString id, QString name, QMap<QString, QString> input, std::optional<QString> parent)
{
    AgentEvent e;
    e.kind = Kind::tool;
    e.id = std::move(id);
    e.name = std::move(name);
    e.input = std::move(input);
    e.parent = std::move(parent);
    return e;
}

// Carries the id of the call it answers and no tool name; apply finds the step by that id alone.
AgentEvent AgentEvent::result(QString id, bool ok, QString output)
{
    AgentEvent e;
    e.kind = Kind::result;
    e.id = std::move(id);
    e.ok = ok;
    e.output = std::move(output);
    return e;
}

// Ends a turn. No error means it went well; a set error holds the message, even if that is an
// empty string.
AgentEvent AgentEvent::done(std::optional<QString> error)
{
    AgentEvent e;
    e.kind = Kind::done;
    e.error = std::move(error);
    return e;
}

namespace Agent {

// Nullopt for a line that isn't JSON and also for valid JSON that isn't an object, such as a bare
// array, so the callers can skip stray output with one test.
std::optional<QJsonObject> json(const QString &line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// Flattens a tool's arguments to text by key. They may be an object or a string holding one as
// JSON; other input gives an empty map. For example, {"limit":2.5,"unread":true,"ids":["a"]} gives
// "2.5", "true" and the text ["a"]. Nested values stay as compact JSON instead of being flattened
// further.
QMap<QString, QString> flat(const std::optional<QJsonValue> &value)
{
    QJsonObject object;
    if (value && value->isObject())
        object = value->toObject();
    else if (value && value->isString())
        object = json(value->toString()).value_or(QJsonObject());
    QMap<QString, QString> map;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonValue member = it.value();
        QString text;
        if (member.isString())
            text = member.toString();
        else if (member.isBool())
            text = member.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        else if (member.isDouble())
            text = number(member.toDouble());
        else
            text = compact(member);
        map.insert(it.key(), text);
    }
    return map;
}

// The readable text of a tool's result, which is either a plain string or an array of content
// blocks. Text blocks are joined with line breaks; a missing value or another type gives an empty
// string.
QString text(const std::optional<QJsonValue> &value)
{
    if (!value)
        return {};
    if (value->isString())
        return value->toString();
    if (!value->isArray())
        return {};
    QStringList texts;
    for (const QJsonValue &entry : value->toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonObject block = entry.toObject();
        const QJsonValue type = block.value(QLatin1String("type"));
        // A block with no type of its own is accepted if it has a text, while a block of another
        // type, such as an image, is skipped.
        if ((!type.isString() || type.toString() == QLatin1String("text")) && block.value(QLatin1String("text")).isString())
            texts.append(block.value(QLatin1String("text")).toString());
    }
    return texts.join(u'\n');
}

// One line of Claude's stream-json output as zero or more events, in the order of its blocks.
// Unknown types and lines that don't parse give an empty list rather than an error. The function
// keeps no state: a text streamed as deltas and repeated whole yields both, and apply reconciles
// them.
QList<AgentEvent> claude(const QString &line)
{
    const auto object = json(line);
    if (!object || !object->value(QLatin1String("type")).isString())
        return {};
    const QString type = object->value(QLatin1String("type")).toString();
    const std::optional<QString> parent = string(*object, "parent_tool_use_id");
    QList<AgentEvent> events;
    if (type == QLatin1String("system")) {
        if (const auto id = string(*object, "session_id"))
            events.append(AgentEvent::session(*id));
    } else if (type == QLatin1String("stream_event")) {
        if (object->value(QLatin1String("event")).isObject())
            events = claudeStream(object->value(QLatin1String("event")).toObject(), parent);
    } else if (type == QLatin1String("assistant") || type == QLatin1String("user")) {
        // A content that is a plain string instead of an array makes toArray return an empty one,
        // so such a message gives no events.
        const QJsonValue content = object->value(QLatin1String("message")).toObject().value(QLatin1String("content"));
        for (const QJsonValue &entry : content.toArray()) {
            const QJsonObject block = entry.toObject();
            const auto kind = string(block, "type");
            if (!kind)
                continue;
            // Tool results come back in lines of type "user", so in those lines only tool_result
            // blocks count and other text is ignored.
            if (type == QLatin1String("user")) {
                const auto id = string(block, "tool_use_id");
                if (*kind == QLatin1String("tool_result") && id) {
                    // Only a literal true marks a failure; an absent is_error, or one of another
                    // type, counts as success.
                    const bool failed = block.value(QLatin1String("is_error")) == QJsonValue(true);
                    events.append(AgentEvent::result(*id, !failed, text(member(block, "content"))));
                }
            } else if (*kind == QLatin1String("text")) {
                if (const auto said = string(block, "text"))
                    events.append(AgentEvent::whole(*said, parent));
            } else if (*kind == QLatin1String("thinking")) {
                // Nested thinking is dropped here, as in claudeStream, because a thinking event
                // has no parent field set that apply could filter on.
                if (const auto thought = string(block, "thinking"); thought && !parent)
                    events.append(AgentEvent::thinking(*thought));
            } else if (*kind == QLatin1String("tool_use")) {
                const auto id = string(block, "id");
                const auto name = string(block, "name");
                // The same id and short name as the early event from claudeStream, now with the
                // full input.
                if (id && name)
                    events.append(AgentEvent::tool(*id, toolName(*name), flat(member(block, "input")), parent));
            }
        }
    } else if (type == QLatin1String("result")) {
        // The session id is sent again with the end of the turn, ahead of the done event, so a
        // caller that stops at done has already seen it.
        if (const auto id = string(*object, "session_id"))
            events.append(AgentEvent::session(*id));
        std::optional<QString> error;
        if (object->value(QLatin1String("is_error")) == QJsonValue(true)) {
            const auto result = string(*object, "result");
            const auto subtype = string(*object, "subtype");
            // The first that exists wins: a non-empty result text, then the subtype, then a fixed
            // sentence. A failed turn therefore has an error set, and a successful one leaves it
            // unset.
            error = result && !result->isEmpty() ? *result : subtype ? *subtype : QStringLiteral("Claude stopped");
        }
        events.append(AgentEvent::done(error));
    }
    return events;
}

// One line of Codex's JSON output in the same events as claude. Codex reports items as started and
// completed instead of streaming deltas, so no delta event comes from here; an item's other
// updates, and items without an id, are ignored.
QList<AgentEvent> codex(const QString &line)
{
    const auto object = json(line);
    if (!object || !object->value(QLatin1String("type")).isString())
        return {};
    const QString type = object->value(QLatin1String("type")).toString();
    if (type == QLatin1String("thread.started")) {
        if (const auto id = string(*object, "thread_id"))
            return {AgentEvent::session(*id)};
        return {};
    }
    if (type == QLatin1String("turn.completed"))
        return {AgentEvent::done()};
    if (type == QLatin1String("turn.failed")) {
        const auto message = string(object->value(QLatin1String("error")).toObject(), "message");
        return {AgentEvent::done(message.value_or(QStringLiteral("Codex stopped")))};
    }
    const bool completed = type == QLatin1String("item.completed");
    if (!completed && type != QLatin1String("item.started"))
        return {};
    if (!object->value(QLatin1String("item")).isObject())
        return {};
    const QJsonObject item = object->value(QLatin1String("item")).toObject();
    const auto id = string(item, "id");
    if (!id)
        return {};
    // The kind is read from "type" or, failing that, "item_type"; with neither it is empty and
    // matches no branch below.
    const QString kind = string(item, "type").value_or(string(item, "item_type").value_or(QString()));
    if (kind == QLatin1String("agent_message") || kind == QLatin1String("assistant_message")) {
        const auto said = string(item, "text");
        // The start of a message is ignored, since its text counts only once the item is
        // completed.
        if (completed && said)
            return {AgentEvent::whole(*said)};
        return {};
    }
    if (kind == QLatin1String("reasoning")) {
        // The start opens an empty thinking step. The completed item closes it, and if that has no
        // text, the empty thinking event still closes the step.
        if (!completed)
            return {AgentEvent::thinkingDelta({})};
        return {AgentEvent::thinking(string(item, "text").value_or(QString()))};
    }
    if (kind == QLatin1String("mcp_tool_call")) {
        const QString name = toolName(string(item, "tool").value_or(QStringLiteral("tool")));
        // Sent for the start and again for the completion. When both arrive, apply recognises the
        // id and adds no second step; when only the completion does, the step is still made before
        // its result, which would otherwise find nothing to attach to.
        QList<AgentEvent> events{AgentEvent::tool(*id, name, flat(member(item, "arguments")))};
        if (!completed)
            return events;
        const auto message = string(item.value(QLatin1String("error")).toObject(), "message");
        // An error message takes precedence over status and result. A null error becomes an empty
        // object, has no message, and falls through to the other branch.
        if (message) {
            events.append(AgentEvent::result(*id, false, *message));
        } else {
            const bool failed = item.value(QLatin1String("status")) == QJsonValue(QStringLiteral("failed"));
            const QJsonValue result = item.value(QLatin1String("result"));
            const QString output = result.isObject() ? text(member(result.toObject(), "content")) : QString();
            events.append(AgentEvent::result(*id, !failed, output));
        }
        return events;
    }
    return {};
}

// Reads what a mail tool returned: an array of rows gives ids and no title, and a single message
// gives its id, those of its earlier messages and a title. Output that is neither, including plain
// text, gives an empty Found.
Found found(const QString &output)
{
    constexpr int maxIds = 25; // a card lists the first few
    const QJsonDocument document = QJsonDocument::fromJson(output.toUtf8());
    Found result;
    const auto addId = [&result](const QJsonValue &value) {
        if (value.isString() && result.ids.size() < maxIds)
            result.ids.append(value.toString());
    };
    if (document.isArray()) {
        const QJsonArray rows = document.array();
        // One row that isn't an object rejects the whole array, so an arbitrary list isn't taken
        // for messages. An empty array passes the test and yields no ids.
        const bool allObjects = std::all_of(rows.begin(), rows.end(), [](const QJsonValue &v) { return v.isObject(); });
        if (!allObjects)
            return {};
        for (const QJsonValue &row : rows)
            addId(row.toObject().value(QLatin1String("id")));
        return result;
    }
    if (!document.isObject() || !document.object().value(QLatin1String("id")).isString())
        return {};
    const QJsonObject message = document.object();
    // The message's own id goes first, so the limit can cut off only earlier ones.
    addId(message.value(QLatin1String("id")));
    for (const QJsonValue &earlier : message.value(QLatin1String("earlier")).toArray())
        if (earlier.isObject())
            addId(earlier.toObject().value(QLatin1String("id")));
    const QString subject = message.value(QLatin1String("subject")).toString();
    result.title = subject.isEmpty() ? QStringLiteral("(no subject)") : subject;
    // Strips a trailing address in angle brackets: subject "Lunch" from "Shop <...>" gives "Lunch
    // · Shop". A sender that is only a bracketed address becomes empty and is left out, while a
    // bare address without brackets stays.
    static const QRegularExpression address(QStringLiteral("\\s*<[^>]*>$"));
    QString from = message.value(QLatin1String("from")).toString();
    from.remove(address);
    if (!from.isEmpty())
        result.title += QStringLiteral(" · ") + from;
    return result;
}

// Closes the open text and thinking steps by replacing their working ids: an open text at index 2
// becomes "t2". Their text isn't touched. Later deltas no longer match a closed step and start a
// new one; with nothing open, the call changes nothing.
void settle(QList<Step> &steps)
{
    if (const qsizetype live = lastWithId(steps, QStringLiteral("live")); live >= 0)
        steps[live].id = finished(QStringLiteral("t"), live);
    if (const qsizetype thinking = lastWithId(steps, QStringLiteral("thinking")); thinking >= 0)
        steps[thinking].id = finished(QStringLiteral("k"), thinking);
}

// Folds one event into the steps. At most one step is "live" and one "thinking" at a time,
// provided the list is built through this function, because a new thinking or tool step settles
// the open ones first.
void apply(const AgentEvent &event, QList<Step> &steps)
{
    const QString live = QStringLiteral("live");
    const QString thinking = QStringLiteral("thinking");
    switch (event.kind) {
    case AgentEvent::Kind::session:
    // Neither event touches the steps, so one still open when the turn ends stays open until
    // settle is called.
    case AgentEvent::Kind::done: return;
    case AgentEvent::Kind::delta:
        // Only the last step is extended. An open thinking step isn't settled here, so it can end
        // up just before the live text; the thinking case allows for that.
        if (!steps.isEmpty() && steps.last().id == live)
            steps.last().text += event.text;
        else
            steps.append(textStep(live, event.text));
        return;
    case AgentEvent::Kind::text: {
        if (event.parent)
            return;
        const QString t = event.text.trimmed();
        // The whole text replaces what was streamed into the live step, so it isn't shown twice.
        // This relies on that step still being last; otherwise the text becomes a step of its own.
        // If nothing is left after trimming, the streamed step goes away too.
        if (!steps.isEmpty() && steps.last().id == live) {
            if (t.isEmpty()) {
                steps.removeLast();
            } else {
                steps.last().text = t;
                // The step is already in the list, so its index is size - 1; an appended step
                // below takes size, the index it is about to get.
                steps.last().id = finished(QStringLiteral("t"), steps.size() - 1);
            }
        } else if (!t.isEmpty()) {
            steps.append(textStep(finished(QStringLiteral("t"), steps.size()), t));
        }
        return;
    }
    case AgentEvent::Kind::thinking: {
        QString t = event.text;
        // Drops the Markdown bold marks, so "**Checking mail**" becomes "Checking mail".
        t.remove(QStringLiteral("**"));
        t = t.trimmed();
        // Looks through the whole list, not just at the last step, since live text may have
        // followed the open thinking. Returning early leaves that live text open. An empty whole
        // text keeps what was streamed.
        if (const qsizetype open = lastWithId(steps, thinking); open >= 0) {
            steps[open].id = finished(QStringLiteral("k"), open);
            if (!t.isEmpty())
                steps[open].text = t;
            return;
        }
        // Closes live text before the thinking step goes after it, so that later deltas start a
        // new text below the thinking.
        settle(steps);
        if (!t.isEmpty())
            steps.append(textStep(finished(QStringLiteral("k"), steps.size()), t, Step::Kind::thinking));
        return;
    }
    case AgentEvent::Kind::thinkingDelta:
        if (!steps.isEmpty() && steps.last().id == thinking) {
            steps.last().text += event.text;
            return;
        }
        settle(steps);
        steps.append(textStep(thinking, event.text, Step::Kind::thinking));
        return;
    case AgentEvent::Kind::tool: {
        // Settling comes first even for a call that is already listed: text that follows a tool
        // call belongs in a new step.
        settle(steps);
        for (Step &step : steps) {
            if (step.id == event.id) {
                // An event repeated without input must not erase the input already known.
                if (!event.input.isEmpty())
                    step.input = event.input;
                return;
            }
        }
        Step step;
        step.id = event.id;
        step.kind = Step::Kind::tool;
        step.tool = event.name;
        step.input = event.input;
        step.parent = event.parent;
        steps.append(step);
        return;
    }
    case AgentEvent::Kind::result:
        for (Step &step : steps) {
            if (step.id != event.id)
                continue;
            step.ok = event.ok;
            // Only the stored text is cut, to 8000 UTF-16 units. The ids and title below are read
            // from the full output, as JSON cut in the middle would no longer parse.
            step.text = event.output.left(8000);
            if (event.ok) {
                const Found what = found(event.output);
                step.ids = what.ids;
                step.title = what.title;
            }
            return;
        }
        // A result for a call that has no step is dropped.
        return;
    }
}

// ---- command lines ----

const QStringList &allowed()
{
    // The four reading tools under the names Claude uses, passed by claudeArgs as the list that
    // needs no approval. The instructions in system name the same four, so a tool added here
    // should be described there.
    static const QStringList names{prefix + QStringLiteral("list_accounts"), prefix + QStringLiteral("list_messages"),
                                   prefix + QStringLiteral("search_mail"), prefix + QStringLiteral("read_message")};
    return names;
}

// The providers with a command line built below: claudeArgs for one, codexArgs for the other.
bool supports(AIProvider provider)
{
    return provider == AIProvider::chatgpt || provider == AIProvider::claude;
}

// The configuration for --mcp-config, which makes the agent start `exe` itself as a stdio server.
// The --read-only argument has to match the one in codexArgs, and system tells the model it can
// only read.
QString mcpConfig(const QString &exe)
{
    // QJsonObject keeps its keys sorted and writes "/" as it is.
    const QJsonObject server{{QStringLiteral("args"), QJsonArray{QStringLiteral("--mcp"), QStringLiteral("--read-only")}},
                             {QStringLiteral("command"), exe},
                             {QStringLiteral("type"), QStringLiteral("stdio")}};
    const QJsonObject config{{QStringLiteral("mcpServers"), QJsonObject{{QStringLiteral("tidewick"), server}}}};
    return QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact));
}

// The instructions for both agents: claudeArgs passes them as an argument, and prompt can put them
// before the question. The block formats are a contract with the code that draws the answer, so
// their keys can't change here alone. The limit of 4 actions is only a request to the model;
// nothing here enforces it.
QString system()
{
    return QStringList{
        QStringLiteral("You are the inbox assistant inside Tidewick, the reader's mail app. Answer questions about their mail "
                       "by looking it up with the tidewick tools: search_mail (Gmail search syntax works), list_messages, "
                       "read_message and list_accounts. Search first, read the messages that matter, and never guess what "
                       "an email says. A few tool calls are usually enough."),
        QStringLiteral("You can only read mail. You can't send, reply, archive, delete, star or change anything, and never "
                       "say you did. When the reader wants something done, offer it as an action button; nothing runs "
                       "unless they click it."),
        QStringLiteral("Write short plain prose (Markdown **bold** is fine, no headings). Name emails by sender and subject; "
                       "never print message ids in prose."),
        QStringLiteral("When it helps, add blocks the app draws for the reader, each in its own fenced block exactly like this:"),
        QStringLiteral("```tidewick"),
        QStringLiteral("{\"type\":\"messages\",\"ids\":[\"<message id>\"]}"),
        QStringLiteral("```"),
        QStringLiteral("Block types:"),
        QStringLiteral("- messages: emails worth opening. {\"type\":\"messages\",\"ids\":[\"id\", ...]}"),
        QStringLiteral("- table: amounts, dates, lists of things. {\"type\":\"table\",\"columns\":[\"Merchant\",\"Amount\","
                       "\"Date\"],\"rows\":[[\"Apple\",\"$9.99\",\"Nov 2\"]]} (amounts with their currency sign; the app "
                       "adds the total)"),
        QStringLiteral("- people: {\"type\":\"people\",\"people\":[{\"name\":\"Tamsin Quillan\",\"email\":"
                       "\"tamsin@quillan.example\"}]}"),
        QStringLiteral("- actions: buttons the reader may click, at most 4. {\"type\":\"actions\",\"actions\":[{\"do\":"
                       "\"archive\",\"ids\":[\"id\"]},{\"do\":\"star\",\"ids\":[\"id\"]},{\"do\":\"reply\",\"id\":\"id\"},"
                       "{\"do\":\"search\",\"query\":\"from:x has:attachment\"}]}"),
        QStringLiteral("Use message ids exactly as the tools returned them in this chat."),
    }
        .join(u'\n');
}

// Arguments for one question to Claude; the question itself isn't among them. Each option's value
// must stay directly after it. A resume id that fails plainToken is left out, which starts a new
// session instead of failing.
QStringList claudeArgs(const QString &mcp, const std::optional<QString> &resume)
{
    QStringList args{QStringLiteral("-p"),
                     QStringLiteral("--output-format"),
                     QStringLiteral("stream-json"),
                     QStringLiteral("--verbose"),
                     QStringLiteral("--include-partial-messages"),
                     QStringLiteral("--mcp-config"),
                     mcp,
                     QStringLiteral("--strict-mcp-config"),
                     QStringLiteral("--tools"),
                     QString(),
                     QStringLiteral("--allowedTools"),
                     allowed().join(u' '),
                     QStringLiteral("--append-system-prompt"),
                     system()};
    if (resume && plainToken(*resume))
        args << QStringLiteral("--resume") << *resume;
    return args;
}

// Arguments for one question to Codex, the counterpart of claudeArgs. Each -c pair overrides one
// configuration key with a TOML value, which is why the program path is written as a quoted JSON
// string: spaces, quotes and backslashes in it survive. The system text isn't included, so it has
// to come through prompt.
QStringList codexArgs(const QString &exe, const std::optional<QString> &resume)
{
    QString command = QString::fromUtf8(QJsonDocument(QJsonArray{exe}).toJson(QJsonDocument::Compact));
    command = command.mid(1).chopped(1); // the one string of the array, quotes and escapes as JSON writes them
    QStringList args{QStringLiteral("exec"),
                     QStringLiteral("--json"),
                     QStringLiteral("--skip-git-repo-check"),
                     QStringLiteral("--ignore-user-config"),
                     QStringLiteral("-s"),
                     QStringLiteral("read-only"),
                     QStringLiteral("-c"),
                     QStringLiteral("notify=[]"),
                     QStringLiteral("-c"),
                     QStringLiteral("approval_policy=\"never\""),
                     QStringLiteral("-c"),
                     QStringLiteral("web_search=\"disabled\""),
                     QStringLiteral("-c"),
                     QStringLiteral("mcp_servers.tidewick.command=") + command,
                     QStringLiteral("-c"),
                     QStringLiteral("mcp_servers.tidewick.args=[\"--mcp\",\"--read-only\"]"),
                     QStringLiteral("-c"),
                     QStringLiteral("mcp_servers.tidewick.default_tools_approval_mode=\"approve\"")};
    for (const char *feature : {"shell_tool", "unified_exec", "apps", "plugins", "memories", "view_image", "browser_use",
                                "computer_use", "image_generation", "in_app_browser"})
        args << QStringLiteral("-c") << QStringLiteral("features.") + QLatin1String(feature) + QStringLiteral("=false");
    // The resume subcommand and its id come after the options of exec and before the final
    // argument.
    if (resume && plainToken(*resume))
        args << QStringLiteral("resume") << *resume;
    // A lone dash makes Codex read the prompt from standard input.
    args << QStringLiteral("-");
    return args;
}

// Guards a session id before it becomes an argument. The first character can't be a dash, so
// "--json" is refused and can't be read as an option, while "a1-b2" passes; an empty id is refused
// too.
bool plainToken(const QString &id)
{
    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_-]*$"));
    return token.match(id).hasMatch();
}

// Builds the text of a question: optionally the instructions, then the date and the reader's
// addresses, the earlier turns, and the question last. `withSystem` suits an agent whose arguments
// don't carry the instructions, as codexArgs don't. With no earlier turns their section is left
// out entirely.
QString prompt(const QString &question, const QList<Turn> &prior, const QStringList &me, const QDateTime &now,
               bool withSystem)
{
    QString text;
    if (withSystem)
        text += system() + QStringLiteral("\n\n");
    text += QStringLiteral("Today is ") + Assist::day(now.date()) + QStringLiteral(" (")
            + QLocale().dayName(now.date().dayOfWeek(), QLocale::LongFormat) + QStringLiteral("). The reader's addresses: ")
            + me.join(QStringLiteral(", ")) + QStringLiteral(".\n");
    if (!prior.isEmpty()) {
        QStringList entries;
        // Each earlier turn is shortened, with a limit of 300 for the question and 700 for the
        // answer, so a long chat adds a bounded amount per turn; the number of turns isn't limited
        // here.
        for (const Turn &turn : prior)
            entries.append(QStringLiteral("Q: ") + Gen::prefix(turn.question, 300) + QStringLiteral("\nA: ")
                           + Gen::prefix(Gen::plain(turn.parts), 700));
        text += QStringLiteral("\nEarlier in this chat:\n") + entries.join(QStringLiteral("\n\n")) + u'\n';
    }
    text += QStringLiteral("\nQuestion: ") + question;
    return text;
}

// The complete environment for the agent's process, not just the additions to it: the current
// variables are copied first and then changed.
QMap<QString, QString> env(bool claude)
{
    QMap<QString, QString> map;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &key : system.keys())
        map.insert(key, system.value(key));
    // The usual install folders go before the inherited PATH, so an agent is found there even when
    // a desktop session's PATH lacks them, and a program in these folders wins over one of the
    // same name elsewhere.
    map.insert(QStringLiteral("PATH"), QStringLiteral("/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:")
                                           + system.value(QStringLiteral("PATH")));
    map.insert(QStringLiteral("NO_COLOR"), QStringLiteral("1"));
    if (claude) {
        // Removed after the copy, so that Claude doesn't inherit a key, token, endpoint or cloud
        // provider choice from the environment this program was started in. For the other agent
        // they stay.
        for (const char *key : {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL", "CLAUDE_CODE_USE_BEDROCK",
                                "CLAUDE_CODE_USE_VERTEX"})
            map.remove(QLatin1String(key));
    }
    return map;
}

} // namespace Agent
