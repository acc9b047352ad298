#pragma once

#include <QCoroTask>
#include <QString>

// Whether this program opens the desktop's mail links, and making it so through xdg-mime.
// An installed program names the entry its installation put in the desktop's applications
// folders (one that runs it by a name on the PATH); a program run from anywhere else
// writes an entry of its own, under the user's applications folder, that runs this very
// executable by its path. Main thread.
namespace DefaultMail {

// The desktop entry's file name: the application identifier + ".desktop".
QString desktopId();
// The entry for the executable at `program` (a path, or a name on the PATH as installed):
// it handles mail links and the app's own links.
QString desktopEntry(const QString &program);

// True only when the entry the desktop names for "mailto" runs this executable (compared
// by canonical path, so another copy of the program elsewhere doesn't count). Read afresh
// on every call.
bool isDefault();

// Names the installed entry, or else our own one written afresh, the default for
// "mailto"; the sentence to show:
// "Done: email links open in Tidewick." or "Couldn't change it: " and why. Never throws.
QCoro::Task<QString> make();

} // namespace DefaultMail
