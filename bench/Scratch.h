#pragma once

// The throwaway folders a benchmark gives the program it starts, as a user's start would
// find them: home, settings, data, cache and runtime of their own, for this process too.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <unistd.h>

#include <utility>

namespace Scratch {

// Points this process and the environment it returns (for the children) at folders under
// `scratch`. Set before anything reads the settings or data folders. No child may reach
// past this machine: web and mail go to a closed port on loopback.
inline QProcessEnvironment environment(const QTemporaryDir &scratch)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *folder : {"home", "config", "data", "cache", "tmp", "run"})
        QDir(scratch.path()).mkpath(QLatin1String(folder));
    QFile::setPermissions(scratch.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const std::pair<const char *, const char *> folders[] = {{"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
                                                             {"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "run"}};
    for (const auto &[variable, folder] : folders) {
        qputenv(variable, scratch.filePath(QLatin1String(folder)).toLocal8Bit());
        environment.insert(QLatin1String(variable), scratch.filePath(QLatin1String(folder)));
    }
    for (const char *proxy : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        environment.insert(QLatin1String(proxy), QStringLiteral("http://127.0.0.1:9"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (::getuid() == 0) // the body views' sandbox refuses root, as the tests run here
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    return environment;
}

} // namespace Scratch
