#include "system/WebEngine.h"

#include "system/Modules.h"

namespace WebEngine {

Module &module()
{
    // On the window's thread: loaded ahead on a thread of its own, the engine's libraries,
    // which register their view types as they load, could lock up against the view
    // engine loading its own plugins.
    static Module *made = reinterpret_cast<Module *(*)()>(Modules::entry(QStringLiteral("web"), webModuleEntry))();
    return *made;
}

} // namespace WebEngine
