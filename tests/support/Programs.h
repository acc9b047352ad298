#pragma once

// The outside programs the tests start come from Debian packages that scripts/deps
// installs. A test looks for its program first, so a machine without it says which
// package to install rather than that a process failed to start.

#include <algorithm>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTest>

namespace Programs {

// Empty when `program` (a name on the PATH, or an absolute path) can be run; otherwise
// what to install.
inline QByteArray missing(const char *program, const char *package)
{
    const QString name = QString::fromUtf8(program);
    if (!QStandardPaths::findExecutable(name).isEmpty())
        return {};
    return QByteArray("needs ") + program + " (Debian package " + package + "; scripts/deps installs it)";
}

// One whole line of `process`'s output, without its end, or empty when none came within
// `ms`. A child may write a line in pieces (Python with PYTHONUNBUFFERED writes the text and
// its newline apart), so the first bytes to arrive are not yet a line.
inline QByteArray line(QProcess &process, int ms = 60000)
{
    QDeadlineTimer deadline(ms);
    while (!process.canReadLine())
        if (deadline.hasExpired() || !process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            return {};
    return process.readLine().trimmed();
}

} // namespace Programs

// Fails the calling test function when `program` is missing, naming its package.
#define TIDEWICK_NEEDS(program, package)                                            \
    do {                                                                            \
        const QByteArray tidewickMissing = Programs::missing(program, package);     \
        if (!tidewickMissing.isEmpty())                                             \
            QFAIL(tidewickMissing.constData());                                     \
    } while (false)
