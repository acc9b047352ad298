/*
 * Makes the paper module on the first call and returns it afterwards.
 */
#include "system/Paper.h"

#include "system/Modules.h"

namespace Paper {

Module &module()
{
    static Module *made = reinterpret_cast<Module *(*)()>(Modules::entry(QStringLiteral("paper"), paperModuleEntry))();
    return *made;
}

} // namespace Paper
