#pragma once

// The self-check's checks of the calendar tab: invitations the user sends for meetings
// they organise, the overlap layout, month grids, weeks, steps, time slots and the
// spoken text of an event. Values in memory only.
namespace SelfCheck {

void calendarTabChecks();

} // namespace SelfCheck
