/*
 * Checks the text that MCPSetup generates for a program path, and how it counts and fetches the
 * tools a server offers. Awkward paths go through the generated shell, JSON and TOML and must come
 * back unchanged from sh, Qt's JSON reader and Python's tomllib, so quoting is judged by an
 * independent reader. The counting rows work on fixed text, while the server tests start a program
 * and wait for an Outcome with a tool count or an error. Qt Test runs each test slot once per row
 * of the `_data` slot that shares its name.
 */
#include "platform/Async.h"
#include "platform/Defaults.h"
#include "system/MCPSetup.h"

#include "support/Programs.h"
#include "support/StandInScript.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// What a program prints for `arguments`, with `input` on its standard input.
QString run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    // Blocks until the program ends or 30 seconds pass. A program that can't start or prints
    // nothing gives an empty string, so the failure shows up in the caller's comparison.
    QProcess p;
    p.start(program, arguments);
    p.write(input);
    // Signals end of input once the pending bytes are written. The Python reader below calls
    // `sys.stdin.read()`, which would otherwise wait until the timeout.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

// The snippets that register the server with outside assistants, read back by the
// readers those assistants use; the tool count; the server test against stand-in servers
// and against the real `tidewick --mcp`.
class TestMCPSetup : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void snippets_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("command"); // the Claude Code line, where the row fixes it
        const QString app = QStringLiteral("/Applications/Tidewick.app/Contents/MacOS/VidizariRodo");
        const QString spaced = QStringLiteral("/Users/me/My Apps/Tidewick.app/Contents/MacOS/VidizariRodo");
        QTest::newRow("plain") << app << QStringLiteral("claude mcp add --scope user tidewick -- ") + app + QStringLiteral(" --mcp");
        QTest::newRow("short") << QStringLiteral("/x") << QStringLiteral("claude mcp add --scope user tidewick -- /x --mcp");
        QTest::newRow("space") << spaced << QStringLiteral("claude mcp add --scope user tidewick -- '") + spaced + QStringLiteral("' --mcp");
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped
        // apostrophe added and the quote reopened: '/home/it' then \' then 's/tidewick' join into
        // /home/it's/tidewick.
        QTest::newRow("apostrophe") << QStringLiteral("/home/it's/tidewick")
                                    << QStringLiteral("claude mcp add --scope user tidewick -- '/home/it'\\''s/tidewick' --mcp");
        // An empty command leaves the exact quoting open; the row then checks only that the
        // readers get the path back.
        QTest::newRow("quotes") << QStringLiteral("/A \"b\"/x") << QString();
        QTest::newRow("backslash") << QStringLiteral("/opt/a\\b/tidewick") << QString();
        QTest::newRow("letters") << QStringLiteral("/opt/Tïdé_wick-1.0+x/tidewick") << QStringLiteral("claude mcp add --scope user tidewick -- /opt/Tïdé_wick-1.0+x/tidewick --mcp");
        // Control characters may not stand raw in JSON strings, nor in TOML basic strings apart
        // from the tab, so the snippets have to escape them. The slash ends the \x7f escape
        // because it is no hex digit.
        QTest::newRow("tab and newline") << QStringLiteral("/tmp/a\tb\nc\x7f/tidewick") << QString();
    }
    void snippets()
    {
        QFETCH(QString, path);
        QFETCH(QString, command);
        if (!command.isEmpty())
            QCOMPARE(MCPSetup::claudeCode(path), command);

        // The shell reads the word back as the path.
        QCOMPARE(run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + MCPSetup::shell(path)}), path);

        QJsonParseError error{};
        const QJsonDocument desktop = QJsonDocument::fromJson(MCPSetup::claudeDesktop(path).toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        // A missing key turns into an empty object here, so a snippet of the wrong shape fails at
        // the comparison of the command below.
        const QJsonObject server = desktop.object()[QStringLiteral("mcpServers")].toObject()[QStringLiteral("tidewick")].toObject();
        QCOMPARE(server[QStringLiteral("command")].toString(), path);
        QCOMPARE(server[QStringLiteral("args")].toArray(), QJsonArray{QStringLiteral("--mcp")});

        TIDEWICK_NEEDS("python3", "python3");
        // Python converts the TOML to JSON so that Qt can inspect it. If tomllib rejects the
        // snippet, standard output stays empty and the command comparison fails.
        const QString toml = run(QStringLiteral("python3"),
                                 {QStringLiteral("-c"), QStringLiteral("import json,sys,tomllib; print(json.dumps(tomllib.loads(sys.stdin.read())))")},
                                 MCPSetup::codex(path).toUtf8());
        const QJsonObject codex = QJsonDocument::fromJson(toml.toUtf8()).object()[QStringLiteral("mcp_servers")].toObject()[QStringLiteral("tidewick")].toObject();
        QCOMPARE(codex[QStringLiteral("command")].toString(), path);
        QCOMPARE(codex[QStringLiteral("args")].toArray(), QJsonArray{QStringLiteral("--mcp")});

        const QString prompt = MCPSetup::prompt(path);
        QVERIFY(prompt.contains(QLatin1Char('`') + MCPSetup::claudeCode(path) + QLatin1Char('`')));
        // Joining the snippet to the words after it pins both its full text and its place in the
        // prompt.
        QVERIFY(prompt.contains(MCPSetup::codex(path) + QStringLiteral("\n- Claude Desktop: merge this into ~/.config/Claude/")));
        QVERIFY(prompt.contains(MCPSetup::claudeDesktop(path) + QStringLiteral("\n\nSet it up")));
    }

    void toolCount_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("count"); // -1 for none
        QTest::newRow("id 1 then id 2") << R"({"jsonrpc":"2.0","id":1,"result":{}}
{"jsonrpc":"2.0","id":2,"result":{"tools":[{},{},{}]}}
)" << 3;
        QTest::newRow("garbage") << "garbage\n" << -1;
        // The line `[1,2]` is valid JSON but no object, and must be passed over like the plain log
        // lines. An empty tool list counts as 0, which differs from no answer.
        QTest::newRow("log lines around") << "starting\n[1,2]\n\n{\"id\":2,\"result\":{\"tools\":[]}}\nbye\n" << 0;
        QTest::newRow("id as text") << R"({"id":"2","result":{"tools":[{}]}})" << -1;
        QTest::newRow("an error") << R"({"id":2,"error":{"code":-32601}})" << -1;
        QTest::newRow("tools not a list") << R"({"id":2,"result":{"tools":{}}})" << -1;
    }
    void toolCount()
    {
        QFETCH(QString, output);
        QFETCH(int, count);
        // A count can't be negative, so -1 can stand for an empty optional in the table.
        QCOMPARE(MCPSetup::toolCount(output).value_or(-1), count);
    }

    // Stand-in servers: each answers (or not) the way a real one might.
    void test_data()
    {
        QTest::addColumn<QByteArray>("body"); // the script, or empty for a missing file
        QTest::addColumn<int>("tools");      // -1 for a failure
        QTest::addColumn<QString>("error");
        // `cat` returns only at end of input, so this row passes only if the test closes the
        // server's input and still reads what comes afterwards.
        QTest::newRow("answers after its input ends")
            << QByteArray("cat > /dev/null\necho '{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"tools\":[{},{}]}}'\n") << 2 << QString();
        QTest::newRow("exits without an answer") << QByteArray("cat > /dev/null\nexit 3\n") << -1
                                                 << QStringLiteral("No answer to tools/list (exit 3).");
        // `exec` puts sleep in the shell's place, so the signal reaches sleep itself; 15 is
        // SIGTERM. In the next row the ignored SIGTERM stays ignored across `exec`, and only
        // SIGKILL, number 9, ends the process.
        QTest::newRow("stops when asked") << QByteArray("exec sleep 600\n") << -1 << QStringLiteral("No answer to tools/list (exit 15).");
        // Ignoring the termination request does not keep the test waiting for ever.
        QTest::newRow("ignores the stop") << QByteArray("trap '' TERM\ncat > /dev/null\nexec sleep 600\n") << -1
                                          << QStringLiteral("No answer to tools/list (exit 9).");
        QTest::newRow("missing") << QByteArray() << -1 << QStringLiteral("No such file or directory");
    }
    void test()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, tools);
        QFETCH(QString, error);
        // The row name becomes the script's file name, so "stops when asked" gives
        // "stops-when-asked" and each row has its own script.
        const QString path = body.isEmpty() ? m_dir.filePath(QStringLiteral("nothing-here"))
                                            : standInScript(m_dir, QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')), body);
        // Long enough for a loaded machine's shell to set its trap before the stop.
        const MCPSetup::Outcome outcome = Async::wait(MCPSetup::test(path, {2000, 500}));
        QCOMPARE(outcome.tools.value_or(-1), tools);
        QCOMPARE(outcome.error, error);
    }

    // The real server in this run's throwaway home, with the send switch off and on.
    void realServer_data()
    {
        QTest::addColumn<bool>("allowSend");
        QTest::addColumn<int>("tools");
        QTest::newRow("read and draft") << false << 8;
        QTest::newRow("send allowed") << true << 9;
    }
    void realServer()
    {
        QFETCH(bool, allowSend);
        QFETCH(int, tools);
        // Stops the row before the setting is written below, so a run outside a throwaway home
        // leaves the user's own settings alone.
        QVERIFY(QDir::homePath().contains(QLatin1String("tidewick-test-")));
        const QString binary = qEnvironmentVariable("TIDEWICK_BINARY");
        QVERIFY(QFile::exists(binary));
        // The server is a separate process, so the switch has to be stored before it starts. Both
        // rows set it, so neither depends on the other.
        Defaults::standard().set(QStringLiteral("mcpAllowSend"), allowSend);
        const MCPSetup::Outcome outcome = Async::wait(MCPSetup::test(binary));
        // Compared before the count, so that a failed start reports its reason and not just a
        // missing number.
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.tools.value_or(-1), tools);
    }
};

QTEST_GUILESS_MAIN(TestMCPSetup)
#include "tst_mcpsetup.moc"
