#include "system/WebEngine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace WebEngine {

QString modulePath(const QString &programFolder)
{
    const QString installed = programFolder + QStringLiteral("/" TIDEWICK_WEB_INSTALLED);
    return QFileInfo::exists(installed) ? installed : QStringLiteral(TIDEWICK_WEB_BUILT);
}

Module &module()
{
    static Module *made = [] {
        // On the window's thread: loaded ahead on a thread of its own, the engine's libraries,
        // which register their view types as they load, could lock up against the view
        // engine loading its own plugins.
        static QLibrary library(modulePath(QCoreApplication::applicationDirPath()));
        using Entry = Module *(*)();
        const auto entry = library.load() ? reinterpret_cast<Entry>(library.resolve(webModuleEntry)) : nullptr;
        if (!entry)
            qFatal("Tidewick could not load its web module %s: %s", qPrintable(library.fileName()),
                   qPrintable(library.errorString()));
        return entry();
    }();
    return *made;
}

} // namespace WebEngine
