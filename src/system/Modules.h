#pragma once

#include <QString>
#include <QtGlobal>

// The parts of the process that load at run time, each a shared library of its own
// (libtidewick_<name>.so), so that the libraries they need stay out of the start: the web
// engine's (src/web) and the printer's and PDF reader's (src/paper).
namespace Modules {

// Where the program in `programFolder` finds the module `name`: beside its other
// libraries once installed, else where this build made it (the tests and the program run
// from the build).
QString path(const QString &programFolder, const QString &name);
// The module's entry point `entry`, the module loaded first. Main thread only. A process
// that cannot load it stops with the reason: a module is part of the program, installed
// with it.
QFunctionPointer entry(const QString &name, const char *entry);

} // namespace Modules
