/*
 * Sets the compose hook from view code and empties a box's search hook.
 */
#include "views/main/Keys.h"

void open(Box &box)
{
    Keys::hooks().compose = [] {};
    box.hooks.search = nullptr;
}
