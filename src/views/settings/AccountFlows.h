#pragma once

#include "imap/Autodiscover.h"

#include <QString>

class Mailbox;

// What every way of adding an account shares.
namespace AccountFlows {

// Turns the sample mailbox off before a real account arrives: demo off, and no sample
// accounts, rows or totals left. Returns whether it was on.
bool leaveDemo(Mailbox &box);
// After a failed add: the sample mail comes back when the add began in demo mode and no
// account arrived meanwhile.
void restoreDemo(Mailbox &box, bool wasDemo);

// The server look-up's settings: the public database, or the one stored under
// "autoconfigEndpoint" in the standard settings (a stand-in on loopback in tests).
Autodiscover::Lookup lookup();

} // namespace AccountFlows
