#pragma once

// The outside programs the tests start come from Debian packages that scripts/deps
// installs. A test looks for its program first, so a machine without it says which
// package to install rather than that a process failed to start.

#include <QByteArray>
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

} // namespace Programs

// Fails the calling test function when `program` is missing, naming its package.
#define TIDEWICK_NEEDS(program, package)                                            \
    do {                                                                            \
        const QByteArray tidewickMissing = Programs::missing(program, package);     \
        if (!tidewickMissing.isEmpty())                                             \
            QFAIL(tidewickMissing.constData());                                     \
    } while (false)
