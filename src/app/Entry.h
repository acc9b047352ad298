#pragma once

#include <QString>
#include <QStringList>

// The process entry's choice of mode. The command line is read in one fixed order and
// the first mode whose flag is present wins, wherever it stands among the arguments.
namespace Entry {

enum class Mode {
    Help,    // prints usage() and ends
    Version, // prints the version and ends
    SelfCheck,
    MakeIcon,
    People,
    DraftTest,
    Drafts,
    ImapProbe,
    SendSelf,
    Mcp,
    App, // none of the above: the windowed application
};

struct Choice {
    Mode mode = Mode::App;
    // The value taken after the flag: the icon path, the query or the IMAP host.
    QString value;
    // Every mode but the self-check and the icon renderer runs the settings migration first.
    bool migrates = true;
};

// The host the IMAP probe greets when no host follows its flag (iCloud's IMAP server).
inline constexpr const char *defaultProbeHost = "imap.mail.me.com";

// `arguments` is the process's argument list, the program's own path first. A flag is
// one whole argument, compared exactly; its first occurrence counts; a flag that needs a
// value and stands last is ignored. Pure: reads nothing else.
Choice choose(const QStringList &arguments);

// True when the arguments start a mode that needs no display (everything but the app).
inline bool isCommandLine(const Choice &choice) { return choice.mode != Mode::App; }

// What --help prints: the command line and its modes, one per line, ending in a line break.
QString usage();

} // namespace Entry
