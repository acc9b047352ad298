/*
 * Fills one hook through the accessor, the other through the passed reference.
 */
#include "views/main/Keys.h"

void wire(Keys::Hooks &hooks)
{
    Keys::hooks().compose = [] {};
    hooks.reply = [](bool) {};
}
