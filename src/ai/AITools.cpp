/*
 * Runs a subscription provider's command-line tool once per prompt. A caller locates the tool with
 * find() and hands exec() the path, the prompt and a function that builds the arguments. exec()
 * makes a RunFolder, passes the prompt in and takes the output back through files there, and
 * suspends until the tool ends or the watchdog stops it. The stop relies on ownGroup(): the
 * process leads a group whose id is its own pid, so one signal to the negated pid reaches its
 * children too. The folder and its files disappear when the coroutine ends, whether by an answer
 * or by AIFailure.
 */
#include "ai/AITools.h"
#include "ai/AIFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUuid>

#include <QCoroProcess>

#include <csignal>
#include <unistd.h>

namespace {

// PATH as the program found it at start; the tools' own helpers (node, git) live there.
const QByteArray &startPath()
{
    // Read once, at the first call, and kept; later changes to the variable don't show here.
    static const QByteArray path = qgetenv("PATH");
    return path;
}

QString trimmedFile(const QString &path)
{
    // A file that is missing, unreadable or blank gives the same empty string, which lets exec()
    // fall from one file to the next with a plain isEmpty().
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace

AI::RunFolder::RunFolder(const QString &prefix)
{
    const QString folder = QDir::tempPath() + u'/' + prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // mkdir fails on a folder that already exists, so m_path is set only for a folder this object
    // made and may therefore delete.
    if (QDir().mkpath(QDir::tempPath())
        && QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        m_path = folder;
}

AI::RunFolder::~RunFolder()
{
    // An empty path must not get through: QDir("") stands for the current directory, and that
    // would be removed instead.
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

bool AI::RunFolder::write(const QString &name, const QByteArray &content) const
{
    if (m_path.isEmpty())
        return false;
    QFile file(m_path + u'/' + name);
    // NewOnly refuses a name that already exists, so a second write of the same name returns
    // false. The permissions are given at creation, leaving no moment when others could read the
    // file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    // The flush brings a full disk to light here, as false, instead of at the unnoticed close.
    return file.write(content) == content.size() && file.flush();
}

void AI::ownGroup(QProcess &process)
{
    // Runs in the child between fork and exec, where only async-signal-safe calls such as setpgid
    // are allowed. The two zeros mean the calling process, with its own pid as the group id.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

std::optional<QString> AI::find(const QString &tool)
{
    // A name with a slash could lead out of the folders below, so only bare names are looked up.
    if (tool.isEmpty() || tool.contains(QLatin1Char('/')))
        return std::nullopt;
    const QStringList folders{QDir::homePath() + QStringLiteral("/.local/bin/"), QStringLiteral("/opt/homebrew/bin/"),
                              QStringLiteral("/usr/local/bin/")};
    for (const QString &folder : folders) {
        // The folders are tried in order and the first hit wins. QFileInfo follows symbolic links,
        // so a link to an executable counts.
        const QFileInfo candidate(folder + tool);
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.filePath();
    }
    return std::nullopt;
}

QString AI::toolName(AIProvider provider)
{
    switch (provider) {
    case AIProvider::chatgpt: return QStringLiteral("codex");
    case AIProvider::claude: return QStringLiteral("claude");
    case AIProvider::gemini: return QStringLiteral("gemini");
    default: return {};
    }
}

QStringList AI::toolArguments(AIProvider provider, const QString &answerPath)
{
    switch (provider) {
    case AIProvider::chatgpt:
        // Only this tool is told to write its answer to answerPath; the other two answer on
        // standard output, which exec() reads when answer.txt is empty. The closing "-" makes it
        // read the prompt from standard input.
        return {QStringLiteral("exec"), QStringLiteral("--skip-git-repo-check"), QStringLiteral("--ephemeral"),
                QStringLiteral("-s"),   QStringLiteral("read-only"),             QStringLiteral("-c"),
                QStringLiteral("notify=[]"), QStringLiteral("-o"), answerPath, QStringLiteral("-")};
    case AIProvider::claude:
        // Mail text is the prompt: no tools and no MCP servers, only an answer.
        return {QStringLiteral("-p"), QStringLiteral("--tools"), QString(), QStringLiteral("--strict-mcp-config")};
    case AIProvider::gemini: return {QStringLiteral("-p"), QStringLiteral("Answer the request given on stdin.")};
    default: return {};
    }
}

QCoro::Task<QString> AI::exec(QString path, QString input, std::function<QStringList(const QString &)> arguments,
                              ToolLimits limits)
{
    // Declared before the process, so it is destroyed after it: the files outlast the QProcess
    // that uses them.
    const RunFolder run(QStringLiteral("tidewick-ai-"));
    const QString folder = run.path();
    if (folder.isEmpty())
        throw AIFailure(QStringLiteral("Couldn't create the AI tool's run folder in ") + QDir::tempPath());
    const QString prompt = folder + QStringLiteral("/prompt.txt");
    const QString answer = folder + QStringLiteral("/answer.txt");
    const QString out = folder + QStringLiteral("/out.txt");
    const QString err = folder + QStringLiteral("/err.txt");
    // The two output files are made ahead so that they carry the owner-only permissions; the
    // process then opens them as they are. answer.txt is left to the tool.
    if (!run.write(QStringLiteral("out.txt")) || !run.write(QStringLiteral("err.txt"))
        || !run.write(QStringLiteral("prompt.txt"), input.toUtf8()))
        throw AIFailure(QStringLiteral("Couldn't write the prompt for the AI tool in ") + folder);

    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments(answer));
    process.setWorkingDirectory(folder);
    // With files in place of pipes, the tool meets the end of its input after the prompt, and long
    // output can't fill a pipe and block it.
    process.setStandardInputFile(prompt);
    process.setStandardOutputFile(out);
    process.setStandardErrorFile(err);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The usual tool folders go in front of the starting PATH, which may be short when the program
    // is launched from a desktop.
    environment.insert(QStringLiteral("PATH"),
                       QStringLiteral("/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:") + QString::fromLocal8Bit(startPath()));
    process.setProcessEnvironment(environment);
    // A group of its own, so the watchdog's kill reaches whatever the tool started.
    ownGroup(process);

    process.start();
    // Only the fork and exec: a start that fails must come back, not wait for a signal
    // that never comes.
    if (!process.waitForStarted(30'000))
        throw AIFailure(QStringLiteral("Couldn't start ") + path + QStringLiteral(": ") + process.errorString());

    // Kept now because processId() returns 0 once the process has ended, and a kill addressed to 0
    // would hit the program's own group.
    const qint64 pid = process.processId();
    bool timedOut = false;
    QTimer kill;
    kill.setSingleShot(true);
    QObject::connect(&kill, &QTimer::timeout, [&process, pid] {
        // After the end, the pid may belong to another process, so no signal is sent then.
        if (process.state() != QProcess::NotRunning)
            ::kill(-pid_t(pid), SIGKILL);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (process.state() == QProcess::NotRunning)
            return;
        // Set before the signal, so the code after the wait can tell the watchdog's SIGKILL from
        // one sent by somebody else.
        timedOut = true;
        ::kill(pid_t(pid), SIGTERM);
        // A tool that ignores the polite stop must not hold the caller (sorting) for good.
        kill.start(limits.graceMs);
    });
    // With the default limits, SIGTERM goes to the tool at 120 s and SIGKILL to its whole group at
    // 125 s.
    watchdog.start(limits.runMs);
    // The wait itself has no limit (-1); the watchdog bounds it. A tool that has already ended is
    // not waited for.
    if (process.state() != QProcess::NotRunning)
        co_await qCoro(process).waitForFinished(std::chrono::milliseconds(-1));
    watchdog.stop();
    kill.stop();

    const bool crashed = process.exitStatus() == QProcess::CrashExit;
    const int status = process.exitCode();
    // For a process ended by a signal, the exit code holds the signal's number. SIGTERM counts as
    // a timeout by itself, SIGKILL only after the watchdog fired. A tool that catches SIGTERM and
    // exits normally is no timeout: with status 0 and an answer, that answer is still returned.
    timedOut = crashed && (status == SIGTERM || (timedOut && status == SIGKILL));

    QString reply = trimmedFile(answer);
    if (reply.isEmpty())
        reply = trimmedFile(out);
    // All three are needed: output from a run that failed is not an answer, but may serve below as
    // the error text.
    if (!crashed && status == 0 && !reply.isEmpty())
        co_return reply;
    if (timedOut)
        throw AIFailure(QStringLiteral("No answer within two minutes"));
    // The tool's words are looked for in its error output first, then in whatever it answered.
    QString said = trimmedFile(err);
    if (said.isEmpty())
        said = reply;
    // The end of the text is kept, where tools tend to put the actual error: of 1,000 characters,
    // the last 400.
    if (!said.isEmpty())
        throw AIFailure(said.right(400));
    throw AIFailure(QFileInfo(path).fileName() + QStringLiteral(" exited with status ") + QString::number(status));
}
