#pragma once

// Ends the event loop on SIGTERM and SIGINT (logout, kill, Ctrl+C in a terminal), so
// the program's aboutToQuit work runs instead of the process vanishing mid-write.
namespace Termination {

// Installs the handlers; call once, after the application object exists.
void quitOnSignals();

} // namespace Termination
