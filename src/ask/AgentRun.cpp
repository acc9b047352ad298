#include "ai/AIFailure.h"
#include "ai/AITools.h"
#include "ask/Agent.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <QCoroProcess>

#include <csignal>
#include <unistd.h>

namespace Agent {

namespace {

constexpr qint64 batchMs = 80; // streamed text reaches the window at most this often

// One wake-up for the reading loop: more output, or the child's end.
struct OutputWait {
    std::coroutine_handle<> waiter;
    QMetaObject::Connection ready;
    QMetaObject::Connection ended;
    bool fired = false;
};

// See Async::WakeAwaiter: plain pointers, the frame owns the state.
struct OutputAwaiter {
    QProcess *process;
    OutputWait *wait;
    bool await_ready() const noexcept
    {
        return process->canReadLine() || process->state() == QProcess::NotRunning;
    }
    void await_suspend(std::coroutine_handle<> h)
    {
        wait->waiter = h;
        wait->fired = false;
        auto fire = [w = wait] {
            if (w->fired)
                return;
            w->fired = true;
            QObject::disconnect(w->ready);
            QObject::disconnect(w->ended);
            Async::resumeLater(w->waiter);
        };
        wait->ready = QObject::connect(process, &QProcess::readyReadStandardOutput, fire);
        wait->ended = QObject::connect(process, &QProcess::finished, fire);
    }
    void await_resume() const noexcept {}
};

QString tail(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed().right(400);
}

bool allDeltas(const QList<AgentEvent> &events)
{
    return std::all_of(events.cbegin(), events.cend(),
                       [](const AgentEvent &e) { return e.kind == AgentEvent::Kind::delta; });
}

} // namespace

// The signalling side of a stop; the group id is the child's pid (see AI::ownGroup).
struct Runner {
    static void signal(Proc &proc)
    {
        qint64 pid = 0;
        Limits limits;
        std::shared_ptr<bool> ended;
        {
            std::lock_guard guard(proc.m_lock);
            pid = proc.m_pid;
            limits = proc.m_limits;
            ended = proc.m_ended;
        }
        if (pid <= 0 || *ended)
            return;
        ::kill(-pid_t(pid), SIGINT);
        // The later signals go through the main thread's loop, where the run lives; the
        // shared flag says whether the run is still reading by then.
        QTimer::singleShot(limits.termMs, QCoreApplication::instance(), [pid, ended, grace = limits.graceMs] {
            if (*ended)
                return;
            ::kill(-pid_t(pid), SIGTERM);
            QTimer::singleShot(grace, QCoreApplication::instance(), [pid, ended] {
                if (!*ended)
                    ::kill(-pid_t(pid), SIGKILL); // the whole group: a grandchild on our pipe goes too
            });
        });
    }
};

void Proc::stop()
{
    {
        std::lock_guard guard(m_lock);
        if (m_stopped)
            return;
        m_stopped = true;
    }
    Runner::signal(*this);
}

bool Proc::stopped() const
{
    std::lock_guard guard(m_lock);
    return m_stopped;
}

QCoro::Task<Outcome> stream(QString path, std::function<QStringList(const QString &folder)> args, QString input,
                            QMap<QString, QString> files, QMap<QString, QString> env, Parse parse, Deliver deliver,
                            Async::CancelToken token, Limits limits)
{
    auto proc = std::make_shared<Proc>();
    proc->m_limits = limits;
    const int onCancelId = token.onCancel([proc] { proc->stop(); });
    struct Unhook {
        Async::CancelToken token;
        int id;
        std::shared_ptr<Proc> proc;
        ~Unhook()
        {
            token.removeCallback(id);
            *proc->m_ended = true;
        }
    } unhook{token, onCancelId, proc};

    // Without its folder or files the agent would run on an empty prompt or without its
    // mail tools: nothing is started then.
    const AI::RunFolder run(QStringLiteral("tidewick-ask-"));
    if (run.path().isEmpty())
        throw AIFailure(QStringLiteral("Couldn't create the agent's run folder in ") + QDir::tempPath());
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (it.key().contains(u'/') || !run.write(it.key(), it.value().toUtf8()))
            throw AIFailure(QStringLiteral("Couldn't write ") + it.key() + QStringLiteral(" for the agent in ") + run.path());
    if (!run.write(QStringLiteral("prompt.txt"), input.toUtf8()) || !run.write(QStringLiteral("err.txt")))
        throw AIFailure(QStringLiteral("Couldn't write the agent's prompt in ") + run.path());

    QProcess process;
    process.setProgram(path);
    process.setArguments(args(run.path()));
    process.setWorkingDirectory(run.path());
    process.setStandardInputFile(run.path() + QStringLiteral("/prompt.txt"));
    process.setStandardErrorFile(run.path() + QStringLiteral("/err.txt"));
    QProcessEnvironment environment;
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    AI::ownGroup(process);

    if (proc->stopped())
        throw Async::Cancelled();
    process.start(QIODevice::ReadOnly);
    // Only the fork and exec: a start that fails must come back at once.
    if (!process.waitForStarted(30'000))
        throw AIFailure(QStringLiteral("Couldn't start ") + path + QStringLiteral(": ") + process.errorString());
    {
        std::lock_guard guard(proc->m_lock);
        proc->m_pid = process.processId();
    }
    // A stop between the check above and the pid being known found nothing to signal.
    if (proc->stopped())
        Runner::signal(*proc);

    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [proc] { proc->stop(); });
    watchdog.start(limits.runMs);

    QList<AgentEvent> pending;
    QElapsedTimer last;
    last.start();
    OutputWait wait;
    const auto take = [&](const QByteArray &bytes) -> std::optional<QList<AgentEvent>> {
        QByteArray line = bytes;
        if (line.endsWith('\n'))
            line.chop(1);
        QList<AgentEvent> events = parse(QString::fromUtf8(line));
        if (events.isEmpty())
            return std::nullopt;
        const bool held = allDeltas(events);
        pending += events;
        if (held && last.elapsed() <= batchMs)
            return std::nullopt;
        last.restart();
        return std::exchange(pending, {});
    };
    for (;;) {
        while (process.canReadLine()) {
            if (auto batch = take(process.readLine()))
                co_await deliver(std::move(*batch));
        }
        if (process.state() == QProcess::NotRunning) {
            // The child is gone: what is left in the buffer is the last line(s).
            const QByteArray rest = process.readAll();
            for (const QByteArray &line : rest.split('\n'))
                if (auto batch = take(line))
                    co_await deliver(std::move(*batch));
            break;
        }
        co_await OutputAwaiter{&process, &wait};
    }
    if (!pending.isEmpty())
        co_await deliver(std::exchange(pending, {}));
    watchdog.stop();
    *proc->m_ended = true;

    Outcome outcome;
    outcome.status = process.exitCode();
    outcome.errorOutput = tail(run.path() + QStringLiteral("/err.txt"));
    if (proc->stopped())
        ::kill(-pid_t(proc->m_pid), SIGKILL); // leave nothing of a stopped run behind
    co_return outcome;
}

} // namespace Agent
