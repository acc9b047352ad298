/*
 * Gives compose a callable but sets reply to nullptr, leaving it empty.
 */
#include "views/main/Keys.h"

void wire()
{
    Keys::hooks().compose = [] {};
    Keys::hooks().reply = nullptr;
}
