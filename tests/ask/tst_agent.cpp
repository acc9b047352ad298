/*
 * Tests Agent at two levels: functions that turn strings and events into values, and Agent::stream
 * driving shell scripts as child processes. The process tests write a script with script(), hand
 * it to run(), and check the Run filled from the event batches and from the way the stream ended.
 * Tests that change environment variables put them back before their first check on the result,
 * because a failed check returns at once and would leak the change into later tests. The process
 * tests need a POSIX shell and signals.
 */
#include "ai/AIFailure.h"
#include "ask/Agent.h"
#include "platform/Async.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace Qt::StringLiterals;

// Makes the list known to Qt's meta-type system, which the Events columns of the data tables go
// through. The macro has to stay outside any namespace.
Q_DECLARE_METATYPE(QList<AgentEvent>)

namespace {

using Events = QList<AgentEvent>;
using Input = QMap<QString, QString>;

// What one call of run() left behind. At most one of outcome, failure and cancelled is filled,
// while batches received before a failure or a cancel are kept.
struct Run {
    Events batches; // flattened
    // One entry per delivery, so its length tells how many batches carried the events.
    QList<int> sizes;
    // Stays empty when the stream threw, so tests verify it before reading through it.
    std::optional<Agent::Outcome> outcome;
    QString failure;
    bool cancelled = false;
};

} // namespace

// The agents' stream readers over recorded lines, the step builder, the command lines, and
// the runner with real child processes.
class AgentTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Returns the path of an executable shell script in the test's temporary folder. Writing
    // through QSaveFile replaces an earlier script of the same name, which lets the rows of
    // stops() share one.
    QString script(const QString &name, const QByteArray &body)
    {
        const QString path = dir.filePath(name);
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n" + body);
        file.commit();
        // Has to follow the commit, since the file gets its final name only there. Without the
        // execute bit the launch would fail.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Drives Agent::stream to its end and turns a normal end, an AIFailure and a cancel into
    // fields of Run, so tests compare values instead of catching exceptions. Whatever the script,
    // its lines go through the claude reader, and the arguments ignore what the builder is given.
    Run run(const QString &path, const QStringList &args, const QString &input = {}, Agent::Limits limits = {},
            std::function<void(Async::CancelToken)> during = {}, QMap<QString, QString> files = {},
            bool cancelledFirst = false)
    {
        Run result;
        Async::CancelToken token;
        // The run starts its process within the call, so a stop meant to come before the
        // launch is made before the call.
        if (cancelledFirst)
            token.cancel();
        // The batch callback keeps a reference to the local result, which holds because the task
        // is waited for before this function returns.
        auto task = Agent::stream(
            path, [args](const QString &) { return args; }, input, files, Agent::env(false),
            [](const QString &line) { return Agent::claude(line); },
            [&result](Events batch) -> QCoro::Task<> {
                result.sizes.append(int(batch.size()));
                result.batches += batch;
                co_return;
            },
            token, limits);
        // Runs between the start and the wait, so a timer armed here can cancel a process that is
        // already running.
        if (during)
            during(token);
        try {
            result.outcome = Async::wait(std::move(task));
        } catch (const AIFailure &failure) {
            result.failure = failure.text;
        } catch (const Async::Cancelled &) {
            result.cancelled = true;
        }
        return result;
    }

    // Lists the run folders by name prefix. streams() compares the list before and after a run, so
    // folders left over from elsewhere don't disturb the check.
    static QStringList runFolders()
    {
        return QDir(QDir::tempPath()).entryList({u"tidewick-ask-*"_s}, QDir::Dirs);
    }

private slots:
    // Pairs one output line with the exact events it must give. An empty list means the line is
    // skipped without an error.
    void claudeLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Events>("events");
        QTest::newRow("system") << uR"({"type":"system","subtype":"init","session_id":"s-1","tools":[]})"_s
                                << Events{AgentEvent::session(u"s-1"_s)};
        QTest::newRow("not json") << u"not json"_s << Events{};
        QTest::newRow("text delta") << uR"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"Look"}}})"_s
                                    << Events{AgentEvent::delta(u"Look"_s)};
        // Has the same shape as the row before; the parent_tool_use_id key alone makes the reader
        // drop it.
        QTest::newRow("a sub-agent's delta is not shown")
            << uR"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"x"}},"parent_tool_use_id":"tu1"})"_s
            << Events{};
        QTest::newRow("thinking starts") << uR"({"type":"stream_event","event":{"type":"content_block_start","content_block":{"type":"thinking"}}})"_s
                                         << Events{AgentEvent::thinkingDelta({})};
        // Every argument ends up as text: 10 becomes "10", null keeps its key with an empty value,
        // and the array [1] becomes the JSON text "[1]".
        QTest::newRow("tool use, prefix dropped, numbers as text")
            << uR"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"tu1","name":"mcp__tidewick__search_mail","input":{"query":"invoice","limit":10,"x":null,"y":[1]}}]}})"_s
            << Events{AgentEvent::tool(u"tu1"_s, u"search_mail"_s, {{u"query"_s, u"invoice"_s}, {u"limit"_s, u"10"_s}, {u"x"_s, {}}, {u"y"_s, u"[1]"_s}})};
        // The event carries success, so is_error true turns into false here.
        QTest::newRow("a tool result that failed")
            << uR"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"tu2","is_error":true,"content":"No cached message"}]}})"_s
            << Events{AgentEvent::result(u"tu2"_s, false, u"No cached message"_s)};
        // With an empty result text the subtype serves as the reason; the next row has neither and
        // falls back to fixed words.
        QTest::newRow("result: max turns") << uR"({"type":"result","subtype":"error_max_turns","is_error":true,"result":""})"_s
                                           << Events{AgentEvent::done(u"error_max_turns"_s)};
        QTest::newRow("result: an error without words") << uR"({"type":"result","is_error":true})"_s
                                                        << Events{AgentEvent::done(u"Claude stopped"_s)};
        // One line can give two events, the session before the end. A done event without text
        // stands for a good end.
        QTest::newRow("result: fine") << uR"({"type":"result","is_error":false,"session_id":"s-2"})"_s
                                      << Events{AgentEvent::session(u"s-2"_s), AgentEvent::done()};
    }
    void claudeLines()
    {
        QFETCH(QString, line);
        QFETCH(Events, events);
        QCOMPARE(Agent::claude(line), events);
    }

    void codexLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Events>("events");
        QTest::newRow("thread") << uR"({"type":"thread.started","thread_id":"th-1"})"_s << Events{AgentEvent::session(u"th-1"_s)};
        QTest::newRow("turn started") << uR"({"type":"turn.started"})"_s << Events{};
        QTest::newRow("failed with words") << uR"({"type":"turn.failed","error":{"message":"quota"}})"_s
                                           << Events{AgentEvent::done(u"quota"_s)};
        QTest::newRow("failed without") << uR"({"type":"turn.failed"})"_s << Events{AgentEvent::done(u"Codex stopped"_s)};
        QTest::newRow("reasoning starts") << uR"({"type":"item.started","item":{"id":"r","type":"reasoning"}})"_s
                                          << Events{AgentEvent::thinkingDelta({})};
        // The arguments arrive as a string that itself holds JSON, so it is parsed a second time
        // to get id = a/3. The single completed line gives both the call and its failed result.
        QTest::newRow("call with string arguments and an error")
            << u"{\"type\":\"item.completed\",\"item\":{\"id\":\"i2\",\"type\":\"mcp_tool_call\",\"tool\":\"read_message\",\"arguments\":\"{\\\"id\\\":\\\"a/3\\\"}\",\"error\":{\"message\":\"boom\"},\"status\":\"failed\"}}"_s
            << Events{AgentEvent::tool(u"i2"_s, u"read_message"_s, {{u"id"_s, u"a/3"_s}}), AgentEvent::result(u"i2"_s, false, u"boom"_s)};
        // The kind may also come under item_type, and assistant_message then gives a whole text.
        QTest::newRow("an item_type message") << uR"({"type":"item.completed","item":{"id":"m","item_type":"assistant_message","text":"Hi"}})"_s
                                              << Events{AgentEvent::whole(u"Hi"_s)};
        // Without an id the item gives nothing, even though it has text.
        QTest::newRow("an item without id") << uR"({"type":"item.completed","item":{"type":"agent_message","text":"Hi"}})"_s << Events{};
    }
    void codexLines()
    {
        QFETCH(QString, line);
        QFETCH(Events, events);
        QCOMPARE(Agent::codex(line), events);
    }

    // Folds events into one list of steps, where each call depends on what the earlier ones left,
    // so the order of the calls matters.
    void apply()
    {
        QList<Step> steps;
        // Both deltas grow the same step, "Look" + "ing", which keeps the id "live" while it is
        // open.
        for (const AgentEvent &e : {AgentEvent::delta(u"Look"_s), AgentEvent::delta(u"ing"_s)})
            Agent::apply(e, steps);
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps[0].id, u"live"_s);
        QCOMPARE(steps[0].text, u"Looking"_s);
        Agent::apply(AgentEvent::whole(u"  "_s), steps);
        QVERIFY(steps.isEmpty()); // an empty whole text takes the live step away
        Agent::apply(AgentEvent::delta(u"a"_s), steps);
        // Each new kind of event closes the open step and gives it a lasting id ending in its
        // position: the text "a" becomes t0, then the tool call turns the thinking "b" into k1.
        Agent::apply(AgentEvent::thinkingDelta(u"b"_s), steps);
        Agent::apply(AgentEvent::tool(u"x"_s, u"list_accounts"_s, {}), steps);
        // Thirty opening brackets are not valid JSON, so the step succeeds but gets no ids.
        Agent::apply(AgentEvent::result(u"x"_s, true, QString(30, u'[') ), steps);
        // No step has this id, so the result is dropped and the count stays at 3.
        Agent::apply(AgentEvent::result(u"nobody"_s, true, u"z"_s), steps);
        QCOMPARE(steps.size(), 3);
        QCOMPARE(steps[0].id, u"t0"_s);
        QCOMPARE(steps[1].id, u"k1"_s);
        QCOMPARE(steps[2].ok, true);
        QVERIFY(steps[2].ids.isEmpty());
        // A further result for the same step is accepted, and its text is cut from 9000 characters
        // to 8000.
        Agent::apply(AgentEvent::result(u"x"_s, true, QString(9000, u'x')), steps);
        QCOMPARE(steps[2].text.size(), 8000);

        QString rows = u"["_s;
        for (int i = 0; i < 30; ++i)
            rows += uR"({"id":"a/%1"},)"_s.arg(i);
        // Each row ends in a comma, so the last one is overwritten to close the array as valid
        // JSON.
        rows.back() = u']';
        // 30 rows go in and 25 ids come out, the cap on one result.
        QCOMPARE(Agent::found(rows).ids.size(), 25);
        // A single object works as well as an array, and an empty subject gets a placeholder
        // title.
        QCOMPARE(Agent::found(uR"({"id":"a/1","subject":""})"_s).title, u"(no subject)"_s);
        QCOMPARE(Agent::found(u"[1,2]"_s).ids, QStringList());
    }

    // Pins the lengths of the argument lists, so adding or removing an option means changing the
    // counts here.
    void commandLines()
    {
        const QStringList fresh = Agent::codexArgs(u"/A b/x"_s, std::nullopt);
        QCOMPARE(fresh.size(), 39);
        // The path sits inside double quotes within the value, which keeps its space from
        // splitting it.
        QVERIFY(fresh.contains(u"mcp_servers.tidewick.command=\"/A b/x\""_s));
        // Resuming adds two arguments to the 39 of a fresh run.
        QCOMPARE(Agent::codexArgs(u"/x"_s, u"th-1"_s).size(), 41);
        QCOMPARE(Agent::claudeArgs(u"/t/mcp.json"_s, std::nullopt).size(), 14);
        // The 14 arguments of a fresh run come first, so everything from index 14 on is the resume
        // pair.
        QCOMPARE(Agent::claudeArgs(u"/t/mcp.json"_s, u"s-1"_s).mid(14), (QStringList{u"--resume"_s, u"s-1"_s}));
        // A stored session that could read as an option, or hold anything but a plain
        // token, never reaches the command line.
        for (const QString &bad : {u"-x"_s, u"--dangerously-skip-permissions"_s, u"a b"_s, u"a;b"_s, QString()}) {
            // The last case, a null QString, still makes a present optional, so a test for nullopt
            // alone would let it through.
            QVERIFY(!Agent::claudeArgs(u"/t/mcp.json"_s, bad).contains(u"--resume"_s));
            QVERIFY(!Agent::codexArgs(u"/x"_s, bad).contains(u"resume"_s));
        }
        // Compared as text, so spacing and key order count: compact, with args, command and type
        // in alphabetical order.
        QCOMPARE(Agent::mcpConfig(u"/A b/x"_s),
                 uR"({"mcpServers":{"tidewick":{"args":["--mcp","--read-only"],"command":"/A b/x","type":"stdio"}}})"_s);
        QVERIFY(Agent::system().contains(u"the reader's mail app"_s));
    }

    void prompts()
    {
        // A fixed time makes the date line predictable.
        const QDateTime now(QDate(2026, 3, 10), QTime(9, 0));
        QVERIFY(Agent::prompt(u"q"_s, {}, {u"me@x.org"_s}, now, false).startsWith(u"Today is 2026-03-10 ("_s));
        QVERIFY(!Agent::prompt(u"q"_s, {}, {}, now, true).contains(u"Earlier in this chat:"_s));
        // With the last argument true the system text comes first, followed by a blank line; with
        // false the prompt opens with the date.
        QVERIFY(Agent::prompt(u"q"_s, {}, {}, now, true).startsWith(Agent::system() + u"\n\n"_s));
        Turn earlier;
        // Both questions have 500 characters: the earlier one is cut to 300 in the history, while
        // the current one must come through whole.
        earlier.question = QString(500, u'a');
        earlier.parts = {Gen::Part::makeText(u"Two."_s)};
        const QString text = Agent::prompt(QString(500, u'b'), {earlier}, {u"me@x.org"_s, u"you@y.org"_s}, now, false);
        QVERIFY(text.contains(u"The reader's addresses: me@x.org, you@y.org.\n"_s));
        QVERIFY(text.contains(u"\nEarlier in this chat:\nQ: "_s + QString(300, u'a') + u"\nA: Two.\n"_s));
        QVERIFY(text.endsWith(u"\nQuestion: "_s + QString(500, u'b')));
    }

    // env(true) must drop the two variables set here, while env(false) passes the key on.
    void environment()
    {
        qputenv("ANTHROPIC_API_KEY", "k");
        qputenv("CLAUDE_CODE_USE_VERTEX", "1");
        const auto claude = Agent::env(true);
        const auto codex = Agent::env(false);
        // Both environments are already built, so the variables can go before a check has a chance
        // to fail.
        qunsetenv("ANTHROPIC_API_KEY");
        qunsetenv("CLAUDE_CODE_USE_VERTEX");
        QVERIFY(!claude.contains(u"ANTHROPIC_API_KEY"_s) && !claude.contains(u"CLAUDE_CODE_USE_VERTEX"_s));
        QCOMPARE(codex.value(u"ANTHROPIC_API_KEY"_s), u"k"_s);
        for (const auto &env : {claude, codex}) {
            // Checked by its start only, as the rest may differ between machines.
            QVERIFY(env.value(u"PATH"_s).startsWith(u"/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:"_s));
            QCOMPARE(env.value(u"NO_COLOR"_s), u"1"_s);
        }
    }

    // Lines arrive in order, deltas in batches; stdin is the prompt; the files sit in a
    // private folder that is gone afterwards.
    void streams()
    {
        // The script reports the modes of its working folder and of mcp.json, then the prompt line
        // it read, on stderr, and prints event lines on stdout. The last line has no newline, so
        // the reader must also deliver what remains when the output ends.
        const QString path = script(u"agent"_s,
                                    "read line\n"
                                    "stat -c %a . > /dev/stderr\n"
                                    "stat -c %a mcp.json >> /dev/stderr\n"
                                    "echo \"$line\" >> /dev/stderr\n"
                                    "for t in a b c; do echo '{\"type\":\"stream_event\",\"event\":{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"'$t'\"}}}'; done\n"
                                    "echo ''\necho 'not json'\n"
                                    "echo '{\"type\":\"system\",\"session_id\":\"s-1\"}'\n"
                                    "printf '{\"type\":\"result\",\"is_error\":false}'\n");
        const QStringList before = runFolders();
        const Run r = run(path, {}, u"Question?\nmore"_s, {}, {}, {{u"mcp.json"_s, u"{}"_s}});
        QVERIFY(r.outcome);
        QCOMPARE(r.outcome->status, 0);
        // 700 and 600 keep the folder and the file to their owner. The shell's read took only the
        // first of the two prompt lines, and the newline after the last echo is not kept.
        QCOMPARE(r.outcome->errorOutput, u"700\n600\nQuestion?"_s);
        // Seven lines give five events: the blank one and "not json" add nothing.
        QCOMPARE(r.batches, (Events{AgentEvent::delta(u"a"_s), AgentEvent::delta(u"b"_s), AgentEvent::delta(u"c"_s),
                                    AgentEvent::session(u"s-1"_s), AgentEvent::done()}));
        QVERIFY(r.sizes.size() < 5); // the deltas went together with something
        QCOMPARE(runFolders(), before);
    }

    void errorOutputTail()
    {
        // Writes 100 pieces of 10 characters, 1000 in all, of which the last 400 are kept. The
        // final piece has i = 99 and so ends in 9. A nonzero exit is still an outcome, not a
        // failure.
        const QString path = script(u"loud"_s, "i=0; while [ $i -lt 100 ]; do printf 'abcdefghi%d' $((i % 10)) >&2; i=$((i+1)); done\nexit 3\n");
        const Run r = run(path, {});
        QVERIFY(r.outcome);
        QCOMPARE(r.outcome->status, 3);
        QCOMPARE(r.outcome->errorOutput.size(), 400);
        QVERIFY(r.outcome->errorOutput.endsWith(u"abcdefghi9"_s));
    }

    void launchFailures()
    {
        const Run missing = run(dir.filePath(u"nothing-here"_s), {});
        QVERIFY2(missing.failure.startsWith(u"Couldn't start "_s + dir.filePath(u"nothing-here"_s) + u": "_s),
                 qPrintable(missing.failure));
        // A folder that can't be made starts nothing.
        const QByteArray tmp = qgetenv("TMPDIR");
        // Points below a folder that doesn't exist, so no run folder can be made. The script
        // itself lives in dir, which was created earlier and is not affected.
        qputenv("TMPDIR", dir.filePath(u"missing/deeper"_s).toUtf8() + "\n\x01");
        const QString marker = dir.filePath(u"started"_s);
        const Run noFolder = run(script(u"touch"_s, "touch " + marker.toUtf8() + "\n"), {});
        qputenv("TMPDIR", tmp);
        // qgetenv gives an empty value for an unset variable too, and the line above would then
        // leave TMPDIR set but empty.
        if (tmp.isEmpty())
            qunsetenv("TMPDIR");
        QVERIFY2(noFolder.failure.startsWith(u"Couldn't create the agent's run folder"_s), qPrintable(noFolder.failure));
        // The script's only act is to create this file, so its absence shows that it never ran.
        QVERIFY(!QFile::exists(marker));
        // Stopped before the launch: cancelled, nothing started.
        const Run early = run(script(u"touch2"_s, "touch " + marker.toUtf8() + "\n"), {}, {}, {}, {}, {}, true);
        // Either ending is accepted; the marker check below shows that nothing was started.
        QVERIFY(early.cancelled || early.outcome);
        QVERIFY(!QFile::exists(marker));
    }

    // The scripts resist more from row to row, so each needs a firmer signal. An ignored signal
    // stays ignored in the children a shell starts.
    void stops_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("watchdog");
        QTest::addColumn<int>("status"); // the signal that ended it
        // exec replaces the shell, so the signal reaches sleep itself.
        QTest::newRow("sleeps: SIGINT ends it") << QByteArray("exec sleep 60\n") << false << SIGINT;
        QTest::newRow("ignores SIGINT: SIGTERM") << QByteArray("trap '' INT\nsleep 60 & wait\n") << false << SIGTERM;
        QTest::newRow("ignores both: SIGKILL to the group")
            << QByteArray("trap '' INT TERM\nwhile :; do sleep 1; done\n") << false << SIGKILL;
        // The background child inherits stdout. If only the shell were killed, the pipe would stay
        // open until the 60 seconds were over.
        QTest::newRow("a child that ignores both holds stdout")
            << QByteArray("trap '' INT TERM\n(trap '' INT TERM; exec sleep 60) &\nwait\n") << false << SIGKILL;
        QTest::newRow("the watchdog") << QByteArray("trap '' INT TERM\nwhile :; do sleep 1; done\n") << true << SIGKILL;
    }
    void stops()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, watchdog);
        QFETCH(int, status);
        const QString path = script(u"stubborn"_s, body);
        // Only the watchdog row gets a short first limit, as nothing cancels it; in the other rows
        // that limit is long enough for the cancel to come first.
        const Agent::Limits limits{watchdog ? 300 : 300'000, 300, 300};
        const Run r = run(path, {}, {}, limits, [watchdog](Async::CancelToken token) {
            if (!watchdog)
                QTimer::singleShot(300, [token] { token.cancel(); });
        });
        QVERIFY(r.outcome);
        // A process stopped after its launch ends in an outcome, not in Cancelled, and status then
        // holds the signal number instead of an exit code.
        QCOMPARE(r.outcome->status, status);
    }

    // The polite signal first, the firm one the stop's delay later.
    void signalsInOrder()
    {
        const QString log = dir.filePath(u"signals"_s);
        // The INT trap only logs and lets the loop go on, while the TERM trap logs and exits. A
        // shell runs a trap once its foreground command has ended, so the short sleep lets INT be
        // logged well within the 1'000 delay before TERM.
        const QString path = script(u"polite"_s, "trap 'echo INT >> " + log.toUtf8() + "' INT\n"
                                                 "trap 'echo TERM >> " + log.toUtf8() + "; exit 5' TERM\n"
                                                 "while :; do sleep 0.1; done\n");
        const Run r = run(path, {}, {}, Agent::Limits{300'000, 1'000, 300}, [](Async::CancelToken token) {
            QTimer::singleShot(300, [token] { token.cancel(); });
        });
        QVERIFY(r.outcome);
        // 5 comes from the script's own exit, so it ended through its TERM trap and was not
        // killed.
        QCOMPARE(r.outcome->status, 5);
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("INT\nTERM\n"));
    }
};

// Runs the tests under a QCoreApplication, which gives timers and child processes an event loop
// without a display. The moc include after it is needed because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(AgentTest)
#include "tst_agent.moc"
