#pragma once

#include "model/AIProvider.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The command-line AI tools of the subscription providers: found in the user's tool
// folders, run once per prompt in a private run folder, with a watchdog.
class QProcess;

namespace AI {

// A private folder (0700) of one tool run in the temporary folder, removed with everything
// in it when the object goes. The prompt and configuration written there hold mail text.
class RunFolder {
public:
    // Makes "<prefix><UUID>"; path() is empty when that failed.
    explicit RunFolder(const QString &prefix);
    ~RunFolder();
    RunFolder(const RunFolder &) = delete;
    RunFolder &operator=(const RunFolder &) = delete;

    QString path() const { return m_path; }
    // Creates a new file of that name readable by the user only; false when it can't.
    bool write(const QString &name, const QByteArray &content = {}) const;

private:
    QString m_path;
};

// Starts the process in a process group of its own, so a stop reaches whatever it starts.
void ownGroup(QProcess &process);

// The executable of that name in ~/.local/bin, /opt/homebrew/bin or /usr/local/bin (that
// order), or none.
std::optional<QString> find(const QString &tool);

// The tool's name of a command-line provider ("" for the others).
QString toolName(AIProvider provider);
// The one-shot arguments of a command-line provider, given where answer.txt lies.
QStringList toolArguments(AIProvider provider, const QString &answerPath);

struct ToolLimits {
    int runMs = 120'000; // then the polite stop (SIGTERM)
    int graceMs = 5'000; // then SIGKILL to the tool's process group
};

// Runs the tool at `path` with `input` on its standard input (no shell: the arguments are
// handed over as they are) and returns its trimmed answer: answer.txt when the tool wrote
// one, else its standard output. Throws AIFailure with the tool's own words on failure.
QCoro::Task<QString> exec(QString path, QString input, std::function<QStringList(const QString &)> arguments,
                          ToolLimits limits = {});

} // namespace AI
