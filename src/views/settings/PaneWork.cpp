/*
 * Holds the process's one set of hooks, empty until filled in.
 */
#include "views/settings/PaneWork.h"

namespace PaneWork {

Hooks &hooks()
{
    static Hooks installed;
    return installed;
}

} // namespace PaneWork
