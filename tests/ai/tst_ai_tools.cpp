/*
 * Runs the AI layer's command-line route against small shell scripts that take the place of the
 * real tools. tool() installs a script, outcome() sends a prompt through the layer and folds
 * answer or failure into one string, and seen() reads back what the script recorded in the home
 * folder. runFolders() then shows whether the temporary folder of the run was removed, which must
 * hold after success, failure and timeout alike.
 */
#include "TestHost.h"

#include "ai/AIFailure.h"
#include "ai/AILayer.h"
#include "ai/AITools.h"
#include "mailbox/Mailbox.h"
#include "platform/Async.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

// Lets QTest carry the provider as a column of a data table and hand it back through QFETCH.
Q_DECLARE_METATYPE(AIProvider)

namespace {

QString bin() { return QDir::homePath() + QStringLiteral("/.local/bin"); }

// A stand-in tool: a shell script under the throwaway home's ~/.local/bin.
void tool(const QString &name, const QByteArray &script)
{
    QDir().mkpath(bin());
    QFile file(bin() + u'/' + name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/sh\n" + script);
    // Closing writes the script out and gives up the write handle. Linux refuses to execute a file
    // that is still open for writing.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The "answer: " prefix keeps the two results apart, since a failure may quote the tool's own
// output and would otherwise look just like an answer.
QString outcome(AI::Layer &layer, AIProvider provider, const QString &prompt)
{
    try {
        return QStringLiteral("answer: ") + Async::wait(layer.ask(provider, prompt));
    } catch (const AIFailure &failure) {
        return failure.text;
    }
}

// A missing file gives an empty array, so a script that did not run fails the comparison instead
// of stopping the helper.
QByteArray seen(const QString &name)
{
    QFile file(QDir::homePath() + u'/' + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList runFolders() { return QDir(QDir::tempPath()).entryList({QStringLiteral("tidewick-ai-*")}, QDir::Dirs); }

} // namespace

// The router's command-line transport against stand-in scripts named as the tools, in the
// throwaway home the test runner gives every test.
class AIToolsTest : public QObject {
    Q_OBJECT

    TestHost host;
    Mailbox box;
    std::unique_ptr<AI::Layer> layer;

private slots:
    void init()
    {
        // Clears scripts left by an earlier test, which would make a tool look installed, and
        // resets the short time limits set by the watchdog test.
        QDir(bin()).removeRecursively();
        host.config_ = {};
        layer = std::make_unique<AI::Layer>(host, box);
    }

    void missingToolsSayHowToInstall_data()
    {
        QTest::addColumn<AIProvider>("provider");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("codex") << AIProvider::chatgpt << "Codex isn't installed (npm install -g @openai/codex, then codex login)";
        QTest::newRow("gemini") << AIProvider::gemini << "Gemini CLI isn't installed (brew install gemini-cli)";
    }
    void missingToolsSayHowToInstall()
    {
        QFETCH(AIProvider, provider);
        QFETCH(QString, sentence);
        // The scripts are gone by now, so a hit means a real copy elsewhere on the machine, and
        // then the sentence cannot be provoked.
        if (AI::find(AI::toolName(provider)))
            QSKIP("the tool is installed on this machine");
        QCOMPARE(outcome(*layer, provider, QStringLiteral("p")), sentence);
        QVERIFY(runFolders().isEmpty());
    }

    // The script shifts its arguments until two are left, the answer file's path and "-", so $1 is
    // the path. Of ten arguments it drops eight. The progress text it prints must not show up in
    // the result.
    void theAnswerFileWinsOverStandardOutput()
    {
        // Records its arguments, its standard input and the prompt file's mode.
        tool(QStringLiteral("codex"), R"(printf '%s\n' "$@" > "$HOME/args"
cat > "$HOME/stdin"
stat -c %a prompt.txt > "$HOME/mode"
stat -c %a . > "$HOME/foldermode"
echo "thinking... working..."
for last; do :; done
while [ $# -gt 2 ]; do shift; done
printf '  the final answer\n\n' > "$1"
)");
        // The quotes, $HOME and backticks would be changed if a shell ever parsed the prompt, and
        // the umlauts would suffer from a wrong encoding.
        QCOMPARE(outcome(*layer, AIProvider::chatgpt, QStringLiteral("Grüße, \"quoted\" $HOME `x`")),
                 QStringLiteral("answer: the final answer"));
        const QList<QByteArray> args = seen(QStringLiteral("args")).split('\n');
        QCOMPARE(args.mid(0, 8), (QList<QByteArray>{"exec", "--skip-git-repo-check", "--ephemeral", "-s", "read-only", "-c",
                                                    "notify=[]", "-o"}));
        QVERIFY(args.at(8).endsWith("/answer.txt"));
        QCOMPARE(args.at(9), QByteArray("-"));
        QCOMPARE(QString::fromUtf8(seen(QStringLiteral("stdin"))), QStringLiteral("Grüße, \"quoted\" $HOME `x`"));
        // Prompts hold private mail, so the file and its folder must be open to their owner alone.
        QCOMPARE(seen(QStringLiteral("mode")).trimmed(), QByteArray("600"));
        QCOMPARE(seen(QStringLiteral("foldermode")).trimmed(), QByteArray("700"));
        QVERIFY(runFolders().isEmpty());
    }

    // The rows cover the order in which a failure text is chosen: error output first, then the
    // reply, then the exit status. Empty output is a failure even with status 0.
    void failuresSayWhatTheToolSaid_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("standard output is the answer") << QByteArray("echo ' plain answer '\n") << "answer: plain answer";
        QTest::newRow("error line") << QByteArray("echo partial; echo 'Not signed in' >&2; exit 1\n") << "Not signed in";
        // 100 lines of 12 characters make 1199 after trimming, of which the last 400 are kept. The
        // empty sentence tells the test to check length and ending instead of the full text.
        QTest::newRow("long error output keeps its tail")
            << QByteArray("i=0; while [ $i -lt 100 ]; do printf 'line %03d ok\\n' $i >&2; i=$((i+1)); done; exit 3\n")
            << QString();
        QTest::newRow("no error output: the reply") << QByteArray("echo 'half an answer'; exit 2\n") << "half an answer";
        QTest::newRow("nothing at all") << QByteArray("exit 0\n") << "claude exited with status 0";
        QTest::newRow("killed by a signal") << QByteArray("kill -9 $$\n") << "claude exited with status 9";
    }
    void failuresSayWhatTheToolSaid()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, sentence);
        tool(QStringLiteral("claude"), script);
        const QString result = outcome(*layer, AIProvider::claude, QStringLiteral("p"));
        if (sentence.isEmpty()) { // the last 400 characters of the trimmed error output
            QCOMPARE(result.size(), 400);
            QVERIFY(result.endsWith(QLatin1String("line 099 ok")));
        } else {
            QCOMPARE(result, sentence);
        }
        QVERIFY(runFolders().isEmpty());
    }

    void oneShotArgumentsTurnToolsOff()
    {
        tool(QStringLiteral("claude"), R"(printf '[%s]' "$@")");
        // The brackets make the empty argument after --tools visible as "[]"; it would vanish if
        // the command line were built as one string.
        QCOMPARE(outcome(*layer, AIProvider::claude, QStringLiteral("p")),
                 QStringLiteral("answer: [-p][--tools][][--strict-mcp-config]"));
        tool(QStringLiteral("gemini"), R"(printf '[%s]' "$@")");
        QCOMPARE(outcome(*layer, AIProvider::gemini, QStringLiteral("p")),
                 QStringLiteral("answer: [-p][Answer the request given on stdin.]"));
    }

    void theWatchdogEndsAToolThatIgnoresTheStop()
    {
        // Ignores SIGTERM, and so does the child it waits for.
        tool(QStringLiteral("claude"), "trap '' TERM\nsleep 60\necho late\n");
        // The tool gets 300 ms to answer and another 300 ms to obey the stop before it is killed.
        // The sentence below is fixed text and does not follow these limits.
        host.config_.toolMs = 300;
        host.config_.graceMs = 300;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(outcome(*layer, AIProvider::claude, QStringLiteral("p")), QStringLiteral("No answer within two minutes"));
        QVERIFY(clock.elapsed() < 30'000); // far below the script's own minute
        QVERIFY(runFolders().isEmpty());
    }

    void aToolThatCannotStart()
    {
        QDir().mkpath(bin());
        // The file exists and is executable, so the tool is found, but the system cannot run it
        // because its interpreter is missing.
        QFile file(bin() + QStringLiteral("/gemini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/nonexistent/interpreter\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QString result = outcome(*layer, AIProvider::gemini, QStringLiteral("p"));
        // Only the start is compared, as the reason after the colon comes from the system and may
        // differ in wording.
        QVERIFY2(result.startsWith(QStringLiteral("Couldn't start ") + bin() + QStringLiteral("/gemini: ")), qPrintable(result));
    }
};

QTEST_GUILESS_MAIN(AIToolsTest)
#include "tst_ai_tools.moc"
