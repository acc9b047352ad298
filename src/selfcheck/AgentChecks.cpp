/*
 * Feeds recorded output of two command-line agents through the Agent readers and compares events,
 * steps, cards and command lines with exact values. A line of JSON is read into AgentEvents, and
 * Agent::apply folds those in order into one list of Steps, which later checks use again. The
 * read-only MCP server is questioned in-process, and a small shell script takes the agent's place
 * to test running and stopping. The last checks change the shared Mailbox and Chat, so the mails
 * are kept beforehand and put back at the end.
 */
#include "ask/Agent.h"
#include "ask/Chat.h"
#include "mailbox/Mailbox.h"
#include "mcp/MCP.h"
#include "selfcheck/AskChecks.h"
#include "selfcheck/SelfCheck.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace SelfCheck {

namespace {

const QString account = u"a@b.example"_s; // the fixture account A

// The Claude Code fixture stream.
QStringList claudeLines()
{
    const QString rows = uR"([{\"id\":\"%1/1\",\"subject\":\"Invoice\"},{\"id\":\"%1/2\"}])"_s.arg(account);
    return {
        uR"({"type":"system","subtype":"init","session_id":"s-1","tools":[]})"_s,
        uR"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Look"}},"parent_tool_use_id":null})"_s,
        uR"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"ing"}},"parent_tool_use_id":null})"_s,
        uR"({"type":"assistant","message":{"content":[{"type":"text","text":"Looking it up."}]},"parent_tool_use_id":null})"_s,
        uR"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"tu1","name":"mcp__tidewick__search_mail","input":{"query":"invoice","limit":10}}]},"parent_tool_use_id":null})"_s,
        uR"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"tu2","name":"mcp__tidewick__read_message","input":{"id":"%1/9"}}]},"parent_tool_use_id":"tu1"})"_s.arg(account),
        uR"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"tu1","content":[{"type":"text","text":")"_s + rows + uR"("}]}]}})"_s,
        uR"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"tu2","is_error":true,"content":"No cached message"}]},"parent_tool_use_id":"tu1"})"_s,
        u"not json"_s,
        uR"({"type":"assistant","message":{"content":[{"type":"text","text":"Two invoices.\n```tidewick\n{\"type\":\"messages\",\"ids\":[\"%1/1\",\"zz/9\"]}\n```"}]},"parent_tool_use_id":null})"_s.arg(account),
        uR"({"type":"result","subtype":"success","is_error":false,"result":"Two invoices.","session_id":"s-1"})"_s,
    };
}

// The reader is passed as a function pointer, so Agent::claude and Agent::codex go through the
// same loop. What a line yields is appended in line order, which the folding into steps depends
// on.
QList<AgentEvent> events(const QStringList &lines, QList<AgentEvent> (*read)(const QString &))
{
    QList<AgentEvent> all;
    for (const QString &line : lines)
        all += read(line);
    return all;
}

// Starts from an empty list and lets each event change it in place, so an event's effect depends
// on those before it: a result, for instance, has to find the step of its call.
QList<Step> applied(const QList<AgentEvent> &all)
{
    QList<Step> steps;
    for (const AgentEvent &event : all)
        Agent::apply(event, steps);
    return steps;
}

// Comparing the ids alone pins both the number and the order of the steps. Checks do this first,
// so that && stops before an index could run past a short list.
QStringList stepIds(const QList<Step> &steps)
{
    QStringList ids;
    for (const Step &step : steps)
        ids.append(step.id);
    return ids;
}

// Runs one request to its end while the event loop keeps turning. The callback writes to locals by
// reference, so the wait has to last until it has run. An empty answer is a possible result, hence
// the separate done flag: the optional alone couldn't tell "no answer" from "not yet".
std::optional<QJsonObject> rpc(MCP::Server &server, const QString &method, const QJsonObject &params)
{
    const QJsonObject request{{u"jsonrpc"_s, u"2.0"_s}, {u"id"_s, 1}, {u"method"_s, method}, {u"params"_s, params}};
    bool done = false;
    std::optional<QJsonObject> answer;
    QCoro::connect(MCP::handle(server, request), qApp, [&](const std::optional<QJsonObject> &got) {
        answer = got;
        done = true;
    });
    waitUntil([&] { return done; });
    return answer;
}

// Gives the index of the value behind a flag, or -1 if the flag is missing or stands last. In
// {"-p", "--tools", "x"}, "--tools" gives 2. A value found this way is at index 1 or later, so
// callers test for > 0 before they index.
qsizetype after(const QStringList &list, const QString &flag)
{
    const qsizetype at = list.indexOf(flag);
    return at >= 0 && at + 1 < list.size() ? at + 1 : -1;
}

// What one run of the fake agent leaves behind. The run's coroutine writes here by reference, so
// the object must outlive it.
struct Got {
    QList<AgentEvent> events;
    // Stays -1 until an outcome arrives; drive() turns it into -2 when the run throws, so 0 can
    // only come from a run that returned normally.
    int status = -1;
    bool done = false;
};

} // namespace

// Later blocks build on earlier ones: steps feeds the card, footer and saved-chat checks,
// codexSteps[1] the All Mail card, and lines the fake agent's script. A change to a fixture row
// can therefore fail checks far below it.
void agentChecks()
{
    const QStringList lines = claudeLines();
    const QList<AgentEvent> fixture = events(lines, &Agent::claude);
    const QList<Step> steps = applied(fixture);

    Step live;
    live.id = u"live"_s;
    live.text = u"Looking"_s;
    // The first three events are the session and the deltas "Look" and "ing", which join into one
    // step "Looking". Comparing the whole list also shows that the session adds no step of its
    // own.
    check(u"agent: claude stream deltas grow a live text step"_s, applied(fixture.mid(0, 3)) == QList<Step>{live});
    check(u"agent: claude session and done come through"_s,
          !fixture.isEmpty() && fixture.first() == AgentEvent::session(u"s-1"_s) && fixture.last() == AgentEvent::done());
    const QMap<QString, QString> invoice{{u"query"_s, u"invoice"_s}, {u"limit"_s, u"10"_s}};
    // The number in a text step's id is its place in the list: the texts at 0 and 3 are t0 and t3,
    // with the two calls between them. No "live" id is left, so the finished text has taken the
    // place of the streamed one. Input values are kept as strings, which turns the limit 10 into
    // "10".
    check(u"agent: claude text, tool calls (prefix dropped), results merged, sub-steps under their parent"_s,
          stepIds(steps) == QStringList{u"t0"_s, u"tu1"_s, u"tu2"_s, u"t3"_s} && steps[0].text == u"Looking it up."_s
              && steps[1].tool == u"search_mail"_s && steps[1].input == invoice && steps[1].ok == true
              && steps[1].ids == QStringList{account + u"/1"_s, account + u"/2"_s} && steps[2].parent == u"tu1"_s
              && steps[2].ok == false && steps[2].text == u"No cached message"_s && steps[2].ids.isEmpty());

    // The start of a tool call, sent while its input is still empty; the card is expected from
    // this line already.
    const QString s1 = uR"({"type":"stream_event","event":{"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"tu1","name":"mcp__tidewick__search_mail","input":{}}}})"_s;
    const QString s2 = uR"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"thinking_delta","thinking":"Look for "}}})"_s;
    const QString s3 = uR"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"thinking_delta","thinking":"invoices"}}})"_s;
    QList<Step> thinking;
    for (const AgentEvent &event : Agent::claude(s2) + Agent::claude(s3))
        Agent::apply(event, thinking);
    // Has to be taken here, as the next event changes both the text and the id of this step.
    const bool streamed = thinking.size() == 1 && thinking[0].id == u"thinking"_s && thinking[0].text == u"Look for invoices"_s;
    // The complete reasoning replaces the streamed text instead of being added to it, and the step
    // gives up the id "thinking". The size of 2 checked below shows that no second reasoning step
    // appears.
    Agent::apply(AgentEvent::thinking(u"Look for invoices from Acme"_s), thinking);
    const QList<AgentEvent> started = Agent::claude(s1);
    for (const AgentEvent &event : started)
        Agent::apply(event, thinking);
    // The same id tu1 comes a second time, now with its input, and must fill the card already
    // there instead of adding another.
    Agent::apply(AgentEvent::tool(u"tu1"_s, u"search_mail"_s, {{u"query"_s, u"acme"_s}}), thinking);
    check(u"agent: reasoning streams then settles; a tool card shows at the call's start and gets its input when it's written"_s,
          streamed && started == QList<AgentEvent>{AgentEvent::tool(u"tu1"_s, u"search_mail"_s, {})} && thinking.size() == 2
              && thinking[0].kind == Step::Kind::thinking && thinking[1].kind == Step::Kind::tool
              && thinking[0].id != u"thinking"_s && thinking[0].text == u"Look for invoices from Acme"_s
              && thinking[1].input == QMap<QString, QString>{{u"query"_s, u"acme"_s}});
    // The result text is empty here, so the subtype is what the error says.
    check(u"agent: an error result is a failed run"_s,
          Agent::claude(uR"({"type":"result","subtype":"error_max_turns","is_error":true,"result":""})"_s)
              == QList<AgentEvent>{AgentEvent::done(u"error_max_turns"_s)});
    const QStringList known = steps[0].ids + steps[1].ids + steps[2].ids + steps[3].ids;
    check(u"agent: the answer's blocks use only ids the tools returned, never [n]"_s,
          Gen::parse(steps[3].text, known, false)
                  == QList<Gen::Part>{Gen::Part::makeText(u"Two invoices."_s), Gen::Part::makeMessages({account + u"/1"_s})}
              && Gen::parse(u"See [1]."_s, {u"a/1"_s}, false) == QList<Gen::Part>{Gen::Part::makeText(u"See [1]."_s)});

    // item_1 comes twice, started and completed, and must end as one step. Its arguments are an
    // object while those of item_2 are a string holding JSON; both have to give the same kind of
    // input map.
    const QStringList codexLines{
        uR"({"type":"thread.started","thread_id":"th-1"})"_s,
        uR"({"type":"turn.started"})"_s,
        uR"({"type":"item.completed","item":{"id":"item_0","type":"reasoning","text":"**Searching mail**"}})"_s,
        uR"({"type":"item.started","item":{"id":"item_1","type":"mcp_tool_call","server":"tidewick","tool":"list_messages","arguments":{"folder":"all","unread_only":true},"status":"in_progress"}})"_s,
        uR"({"type":"item.completed","item":{"id":"item_1","type":"mcp_tool_call","server":"tidewick","tool":"list_messages","arguments":{"folder":"all","unread_only":true},"result":{"content":[{"type":"text","text":"[{\"id\":\"a/3\"}]"}]},"error":null,"status":"completed"}})"_s,
        uR"({"type":"item.completed","item":{"id":"item_2","type":"mcp_tool_call","tool":"read_message","arguments":"{\"id\":\"a/3\"}","error":{"message":"boom"},"status":"failed"}})"_s,
        uR"({"type":"item.completed","item":{"id":"item_3","type":"agent_message","text":"One unread."}})"_s,
        uR"({"type":"turn.completed","usage":{}})"_s,
    };
    const QList<AgentEvent> codex = events(codexLines, &Agent::codex);
    const QList<Step> codexSteps = applied(codex);
    // As with claude, the digit is the step's place: reasoning at 0 is k0 and the message at 3 is
    // t3. The ** marks around the reasoning are gone, and the boolean true is stored as "true".
    check(u"agent: codex thread id, reasoning, MCP calls with results, the message, done"_s,
          !codex.isEmpty() && codex.first() == AgentEvent::session(u"th-1"_s) && codex.last() == AgentEvent::done()
              && stepIds(codexSteps) == QStringList{u"k0"_s, u"item_1"_s, u"item_2"_s, u"t3"_s}
              && codexSteps[0].kind == Step::Kind::thinking && codexSteps[0].text == u"Searching mail"_s
              && codexSteps[1].ok == true && codexSteps[1].ids == QStringList{u"a/3"_s}
              && codexSteps[1].input.value(u"unread_only"_s) == u"true"_s && codexSteps[2].ok == false
              && codexSteps[2].text == u"boom"_s && codexSteps[2].input == QMap<QString, QString>{{u"id"_s, u"a/3"_s}}
              && codexSteps[3].text == u"One unread."_s);
    check(u"agent: codex turn.failed is an error"_s,
          Agent::codex(uR"({"type":"turn.failed","error":{"message":"quota"}})"_s)
              == QList<AgentEvent>{AgentEvent::done(u"quota"_s)});

    // This call has no result set, and its title is expected in the running form, "Checking
    // accounts"; the finished codex call reads "Listed All Mail" instead.
    Step accounts;
    accounts.id = u"x"_s;
    accounts.kind = Step::Kind::tool;
    accounts.tool = u"list_accounts"_s;
    Step labelled = accounts;
    labelled.tool = u"add_label"_s;
    labelled.ok = true;
    const Agent::Card allMail = Agent::describe(codexSteps[1]);
    // The wording comes from the step's data: "2 results" from the two ids, "All Mail" from the
    // folder "all", and "unread only" from the unread_only input.
    check(u"agent: cards read like sentences"_s,
          Agent::spoken(steps[1]) == u"Searched mail for invoice, 2 results"_s && allMail.title == u"Listed All Mail"_s
              && allMail.detail == u"unread only"_s && allMail.symbol == u"tray"_s
              && Agent::describe(steps[2]).symbol == u"envelope.open"_s
              && Agent::describe(accounts).title == u"Checking accounts"_s && Agent::describe(labelled).symbol == u"tag"_s);

    // Ids nested under "earlier" count as found too, after the message's own, so an answer may
    // cite the older mails of a conversation. The title keeps the sender's name and drops the
    // address.
    const Agent::Found read = Agent::found(
        uR"({"id":"a/1","subject":"Hi","from":"Tamsin <t@q.example>","earlier":[{"id":"a/0"}]})"_s);
    check(u"agent: a read message's subject and sender, and its conversation's ids"_s,
          read.ids == QStringList{u"a/1"_s, u"a/0"_s} && read.title == u"Hi · Tamsin"_s);
    const QString open = u"Hi\n```tidewick\n"_s;
    const QString closed = u"Hi\n```tidewick\n{}\n```"_s;
    // Of the four steps only the two tool calls are counted, hence "2 steps"; with no steps the
    // count is left out, and 75 seconds become 1m 15s. While an answer streams, text from an
    // unclosed fence on is held back so half-written JSON never shows, but a closed block passes
    // unchanged.
    check(u"agent: footer and the hidden half-written block"_s,
          Agent::footer(steps, 9) == u"Done · 2 steps · 9s"_s && Agent::footer({}, 75) == u"Done · 1m 15s"_s
              && Agent::shown(open + u"{\"type\""_s, true) == u"Hi\n"_s && Agent::shown(closed, true) == closed);

    const QStringList readTools{u"list_accounts"_s, u"list_messages"_s, u"search_mail"_s, u"read_message"_s};
    const QString prefix = u"mcp__tidewick__"_s;
    QSet<QString> allowedNames;
    bool prefixed = true;
    // One name without the prefix, or one that is a write tool, makes prefixed false for good. An
    // unprefixed name is still inserted whole. Comparing sets leaves the order of the tools free.
    for (const QString &name : Agent::allowed()) {
        prefixed = prefixed && name.startsWith(prefix) && !MCP::writeTools.contains(name.mid(prefix.size()));
        allowedNames.insert(name.startsWith(prefix) ? name.mid(prefix.size()) : name);
    }
    check(u"agent: allowed tools are Tidewick's read tools only"_s,
          prefixed && allowedNames == QSet<QString>(readTools.begin(), readTools.end()));

    MCP::Server server{&Mailbox::shared(), nullptr, true};
    QSet<QString> listed;
    // A missing answer or key turns into an empty object or array here, so a server that fails
    // leaves listed empty and the check fails without a crash.
    for (const QJsonValue &tool :
         rpc(server, u"tools/list"_s, {}).value_or(QJsonObject()).value(u"result"_s).toObject().value(u"tools"_s).toArray())
        if (tool.toObject().value(u"name"_s).isString())
            listed.insert(tool.toObject().value(u"name"_s).toString());
    bool refused = true;
    // Each round overwrites refused, so the loop must stop at the first tool that isn't refused,
    // or a later refusal would hide it. The code -32602 is JSON-RPC's "Invalid params"; no reply
    // at all counts as not refused.
    for (const QString &tool : {u"archive"_s, u"send_message"_s, u"create_draft"_s, u"star"_s, u"mark_read"_s}) {
        const auto reply = rpc(server, u"tools/call"_s, {{u"name"_s, tool}, {u"arguments"_s, QJsonObject{{u"id"_s, u"a/1"_s}}}});
        refused = reply && reply->value(u"error"_s).toObject().value(u"code"_s) == QJsonValue(-32602);
        if (!refused)
            break;
    }
    check(u"mcp --read-only: lists only the read tools and refuses every write tool"_s,
          refused && listed == QSet<QString>(readTools.begin(), readTools.end()));

    // A path with a space and double quotes: it only comes back equal after parsing if the config
    // escapes it properly.
    const QString strange = u"/A b/\"x\""_s;
    const QJsonObject config = QJsonDocument::fromJson(Agent::mcpConfig(strange).toUtf8()).object();
    const QJsonObject entry = config.value(u"mcpServers"_s).toObject().value(u"tidewick"_s).toObject();
    check(u"agent: the MCP config runs this app read-only"_s,
          entry.value(u"command"_s) == QJsonValue(strange)
              && entry.value(u"args"_s).toArray() == QJsonArray{u"--mcp"_s, u"--read-only"_s});

    const QStringList a = Agent::claudeArgs(u"/t/mcp.json"_s, u"s-1"_s);
    const QStringList b = Agent::claudeArgs(u"/t/mcp.json"_s, std::nullopt);
    // The session pair is expected at the very end, and without a session --resume must be absent
    // altogether. The allowed tools travel as one argument joined with spaces, not as one argument
    // each.
    check(u"agent: claude args: stream-json, only this MCP server, no built-in tools, resume"_s,
          a.mid(0, 4) == QStringList{u"-p"_s, u"--output-format"_s, u"stream-json"_s, u"--verbose"_s}
              && a.contains(u"--strict-mcp-config"_s) && after(a, u"--tools"_s) > 0 && a[after(a, u"--tools"_s)].isEmpty()
              && a.mid(a.size() - 2) == QStringList{u"--resume"_s, u"s-1"_s} && !b.contains(u"--resume"_s)
              && after(a, u"--allowedTools"_s) > 0 && a[after(a, u"--allowedTools"_s)] == Agent::allowed().join(u' ')
              && !a.contains(u"Bash"_s));
    const QStringList c = Agent::codexArgs(u"/A b/x"_s, u"th-1"_s);
    // The path with a space has to arrive inside quotes within the -style key=value setting. The
    // final "-" stays last with or without a session; with one, "resume" and its id come directly
    // before it.
    check(u"agent: codex args: JSON events, notify off, no user config, this server read-only, resume"_s,
          c.mid(0, 2) == QStringList{u"exec"_s, u"--json"_s} && c.contains(u"notify=[]"_s)
              && c.contains(u"--ignore-user-config"_s) && c.contains(u"mcp_servers.tidewick.command=\"/A b/x\""_s)
              && c.contains(uR"(mcp_servers.tidewick.args=["--mcp","--read-only"])"_s)
              && c.contains(u"features.shell_tool=false"_s)
              && c.mid(c.size() - 3) == QStringList{u"resume"_s, u"th-1"_s, u"-"_s}
              && Agent::codexArgs(u"/x"_s, std::nullopt).last() == u"-"_s);

    // The fake agent: with "wait" it sleeps, else it prints two lines of the fixture.
    const QString script = QDir::temp().filePath(u"tidewick-fake-agent-%1.sh"_s.arg(QCoreApplication::applicationPid()));
    {
        // QSaveFile puts the script under its real name only at commit(), so the permissions are
        // set after that, on the finished file.
        QSaveFile file(script);
        if (file.open(QIODevice::WriteOnly)) {
            // exec replaces the shell with sleep, so a stop reaches the sleeping process itself
            // and not a shell waiting for it. In the other branch, cat reads standard input to its
            // end before anything is printed, so the writing side never meets a closed pipe.
            file.write("#!/bin/sh\nif [ \"$1\" = wait ]; then exec sleep 30; fi\ncat > /dev/null\n");
            // Both lines stand in single quotes in the script, so they must contain no single
            // quote, and no backslash either, since some shells' echo would change it.
            file.write("echo '" + lines[4].toUtf8() + "'\necho '" + lines[10].toUtf8() + "'\n");
            file.commit();
        }
        // A newly written file has no execute bits, and without them the script couldn't be
        // started.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
    // Captures nothing and takes the task by value, so all it needs lives in the coroutine's own
    // frame across the co_await; only Got is a reference. Every exception is caught, so done is
    // set however the run ends and the waits below can finish.
    const auto drive = [](Got &got, QCoro::Task<Agent::Outcome> task) -> QCoro::Task<> {
        try {
            got.status = (co_await std::move(task)).status;
        } catch (...) {
            got.status = got.status == -1 ? -2 : got.status;
        }
        got.done = true;
    };
    Got first;
    // The argument list is empty, so the script takes its printing branch. The handler adds each
    // batch to the earlier ones, as the events needn't arrive together.
    auto firstRun = drive(first, Agent::stream(
                                     script, [](const QString &) { return QStringList(); }, u"question"_s, {},
                                     Agent::env(true), &Agent::claude,
                                     [&first](QList<AgentEvent> batch) -> QCoro::Task<> {
                                         first.events += batch;
                                         co_return;
                                     }));
    waitUntil([&] { return first.done; });
    Got second;
    QElapsedTimer clock;
    // Started before the second run, so the time checked later covers launching, the 300 ms pause
    // and the stop.
    clock.start();
    Async::CancelToken stop;
    auto secondRun = drive(second, Agent::stream(
                                       script, [](const QString &) { return QStringList{u"wait"_s}; }, {}, {}, {},
                                       &Agent::claude, [](QList<AgentEvent>) -> QCoro::Task<> { co_return; }, stop));
    second.status = -1;
    // Gives the script 300 ms to get going, so that the cancel hits a running process and not one
    // still being started.
    QDeadlineTimer slice(300);
    waitUntil([&] { return slice.hasExpired(); });
    stop.cancel(); // as Chat::stop() cancels a run
    // Ends after 10 seconds at the latest, well before the script's sleep of 30. A stop that
    // doesn't work thus fails the check, which wants less than 4 seconds, and doesn't hold up the
    // rest.
    waitUntil([&] { return second.done || clock.elapsed() > 10'000; });
    QFile::remove(script);

    // Two printed lines are expected to make three events, with the tool call first and done last.
    check(u"agent: the runner streams a CLI's lines as events"_s,
          first.status == 0 && first.events.size() == 3
              && first.events.first() == AgentEvent::tool(u"tu1"_s, u"search_mail"_s, invoice)
              && first.events.last() == AgentEvent::done());
    check(u"agent: Stop interrupts the CLI"_s, second.done && clock.elapsed() < 4'000);
    // With an API key in its environment, the CLI would use that key in place of its own login, so
    // the variable has to be taken out.
    const QMap<QString, QString> claudeEnv = Agent::env(true);
    check(u"agent: claude runs on the subscription login; only Claude and ChatGPT get tools"_s,
          !claudeEnv.contains(u"ANTHROPIC_API_KEY"_s) && Agent::supports(AIProvider::claude)
              && Agent::supports(AIProvider::chatgpt) && !Agent::supports(AIProvider::gemini)
              && !Agent::supports(AIProvider::openai));

    // Neither steps nor session occurs in this JSON. Both must load as unset, which is different
    // from an empty list and keeps a plain turn apart from an agent's.
    const auto old = Conversation::from(
        R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","turns":[{"id":"8C9E6679-7425-40DE-944B-E07FC1F90AE7","question":"q","parts":[],"provider":"ChatGPT","pending":false}]})");
    Conversation agentChat;
    Turn turn;
    turn.question = u"q"_s;
    turn.steps = steps;
    turn.seconds = 9;
    agentChat.turns = {turn};
    agentChat.session = u"s-1"_s;
    // A round trip through JSON. The turn has no parts, so the two ids known() gives afterwards
    // can only come from the reloaded steps.
    const auto reloaded = Conversation::from(agentChat.json());
    check(u"ask: chats saved before agents load; agent turns keep steps and session"_s,
          old && !old->turns.isEmpty() && !old->turns.first().steps && !old->session && reloaded
              && reloaded->turns.value(0).steps == steps && reloaded->session == u"s-1"_s
              && reloaded->known() == QStringList{account + u"/1"_s, account + u"/2"_s});

    // A cited email opens beside the chat, and Open in Inbox shows it in its own folder,
    // both without computing the mail list again.
    Mailbox &box = Mailbox::shared();
    // The mailbox is shared by the whole process, so its mails are kept here for the end of the
    // function.
    const QList<Mail> kept = box.mails();
    const auto fixtureMail = [](const QString &gid, const QString &thread, const QSet<QString> &labels) {
        Mail mail;
        mail.account = u"a"_s;
        mail.gid = gid;
        mail.thread = thread;
        mail.fromEmail = u"m@fixture.example"_s;
        mail.subject = u"s"_s;
        mail.date = QDateTime::currentDateTimeUtc();
        mail.labels = labels;
        return mail;
    };
    const Mail m1 = fixtureMail(u"1"_s, u"t1"_s, {u"INBOX"_s});
    // Has no labels at all, so it isn't in the inbox and can only be revealed in All Mail.
    const Mail m2 = fixtureMail(u"2"_s, u"t2"_s, {});
    box.setMails({m1, m2});
    // Folder and search are set to values that fit neither mail, so any change made by opening the
    // cited one would show.
    box.setFolder(Folder::sent);
    box.setSearch(u"zz"_s);
    // Taken after the setup, so what the setup causes doesn't count. If the number is the same
    // later, the visible list wasn't asked for in between.
    const int reads = box.visibleReads();
    Chat::shared().read(m2);
    check(u"ask: a cited email opens beside the chat without touching the mailbox list"_s,
          Chat::shared().reading() && Chat::shared().reading()->id() == m2.id() && box.visibleReads() == reads
              && box.folder() == Folder::sent && box.search() == u"zz"_s);
    box.reveal(m1);
    // Saved before the second reveal, which changes the folder and the selection again. The search
    // "zz" has to be emptied too, or it would hide the mail.
    const bool inInbox = box.folder() == Folder::inbox && box.selected() == m1.id() && box.search().isEmpty();
    // The same move by id instead of by mail, so the message has to be looked up first.
    box.reveal(m2.id());
    check(u"ask: Open in Inbox goes to the message's own folder with no list work"_s,
          inInbox && box.folder() == Folder::all && box.selected() == m2.id() && box.visibleReads() == reads);
    // Undoes the fixture for the code that runs next. The search needs no reset, as reveal() has
    // emptied it.
    Chat::shared().setReading(std::nullopt);
    box.setMails(kept);
    box.setFolder(Folder::inbox);
    box.setSelected(std::nullopt);
}

} // namespace SelfCheck
