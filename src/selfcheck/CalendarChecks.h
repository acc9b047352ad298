#pragma once

// The self-check's checks of the iCalendar reader and writer, invitations in mail, meeting
// links, snippet filler and dates found in mail. Values in memory only.
namespace SelfCheck {

void calendarChecks();

} // namespace SelfCheck
