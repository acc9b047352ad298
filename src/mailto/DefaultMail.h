#pragma once

#include <QCoroTask>
#include <QString>

// Whether this program opens the desktop's mail links, and making it so: a desktop entry
// of ours under the user's applications folder that runs this very executable, named as
// the default for "mailto" through xdg-mime. Main thread.
namespace DefaultMail {

// The desktop entry's file name: the application identifier + ".desktop".
QString desktopId();
// The entry for the executable at `program`: it handles mail links and the app's own links.
QString desktopEntry(const QString &program);

// True only when the entry the desktop names for "mailto" runs this executable (compared
// by canonical path, so another copy of the program elsewhere doesn't count). Read afresh
// on every call.
bool isDefault();

// Writes our entry and names it the default for "mailto"; the sentence to show:
// "Done: email links open in Tidewick." or "Couldn't change it: " and why. Never throws.
QCoro::Task<QString> make();

} // namespace DefaultMail
