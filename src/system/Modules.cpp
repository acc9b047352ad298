/*
 * Finds a module's shared library, loads it and resolves its entry point, ending the process if
 * either step fails.
 */
#include "system/Modules.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace Modules {

QString path(const QString &programFolder, const QString &name)
{
    const QString file = QStringLiteral("/libtidewick_") + name + QStringLiteral(".so");
    // For "paper" this tries libtidewick_paper.so in the installed folder, then in the build's
    // paper folder. The second path is returned unchecked, so a missing file shows up as a load
    // failure in entry().
    const QString installed = programFolder + QStringLiteral("/" TIDEWICK_MODULES_INSTALLED) + file;
    return QFileInfo::exists(installed) ? installed : QStringLiteral(TIDEWICK_MODULES_BUILT "/") + name + file;
}

QFunctionPointer entry(const QString &name, const char *entry)
{
    // Never unloaded: what the module made lives as long as the process.
    auto *library = new QLibrary(path(QCoreApplication::applicationDirPath(), name));
    const QFunctionPointer found = library->load() ? library->resolve(entry) : nullptr;
    if (!found)
        qFatal("Tidewick could not load its %s module %s: %s", qPrintable(name), qPrintable(library->fileName()),
               qPrintable(library->errorString()));
    return found;
}

} // namespace Modules
