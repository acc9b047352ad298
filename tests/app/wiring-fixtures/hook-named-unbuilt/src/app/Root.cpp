/*
 * Assigns compose and names calendarMove in a list of unbuilt hooks.
 */
#include "views/main/Keys.h"

void wire()
{
    Keys::hooks().compose = [] {};
}

const char *const unbuilt[] = {"hook:Keys::calendarMove"};
