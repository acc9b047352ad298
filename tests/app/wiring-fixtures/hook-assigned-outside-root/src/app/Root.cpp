/*
 * Stores a callable in the reply hook, reached through Keys::hooks().
 */
#include "views/main/Keys.h"

void wire()
{
    Keys::hooks().reply = [](bool) {};
}
