/*
 * Turns the argument list into one Choice by walking two tables of flags, first those that run
 * without the settings migration, then those that need it. The first table row that applies
 * decides, not the first flag on the command line. Nothing is remembered between calls.
 */
#include "app/Entry.h"

#include <optional>

namespace Entry {

namespace {

// Index of the first argument equal to `flag`, skipping the program path; -1 when absent.
qsizetype find(const QStringList &arguments, const QString &flag)
{
    // Starts at 1 because the program's own path stands at 0.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments.at(i) == flag)
            return i;
    return -1;
}

// Whether a flag takes the argument after it: not at all, as a condition for its mode, or with a
// default in its place.
enum class Value { None, Required, Optional };

// One table row: the flag's exact text, the mode it starts and how it treats the next argument.
struct Flag {
    const char *name;
    Mode mode;
    Value value;
};

// The order of the tests is the order of precedence.
constexpr Flag beforeMigration[] = {
    {"--help", Mode::Help, Value::None},
    {"-h", Mode::Help, Value::None},
    {"--version", Mode::Version, Value::None},
    {"--self-check", Mode::SelfCheck, Value::None},
    {"--make-icon", Mode::MakeIcon, Value::Required},
};
// Rows here are reached only when no row above applied: "--people --help" gives Help, although
// --people stands first.
constexpr Flag afterMigration[] = {
    {"--people", Mode::People, Value::Required},
    {"--draft-test", Mode::DraftTest, Value::None},
    {"--drafts", Mode::Drafts, Value::Required},
    {"--imap-probe", Mode::ImapProbe, Value::Optional},
    {"--send-self", Mode::SendSelf, Value::None},
    {"--mcp", Mode::Mcp, Value::None},
};

// The choice for `flag` when it applies, or nothing when it is absent or lacks its value.
std::optional<Choice> test(const QStringList &arguments, const Flag &flag, bool migrates)
{
    const qsizetype at = find(arguments, QLatin1String(flag.name));
    if (at < 0)
        return std::nullopt;
    // The next argument is taken as it is, even if it looks like a flag: "--people --mcp" searches
    // for "--mcp", since the --people row is tested first.
    const bool hasValue = at + 1 < arguments.size();
    // Counts as absent, so the search goes on with the later rows; "--people" alone ends up as
    // App.
    if (flag.value == Value::Required && !hasValue)
        return std::nullopt;
    Choice choice{flag.mode, {}, migrates};
    // Only an Optional flag can get here without a value: "--imap-probe" as the last argument
    // takes defaultProbeHost. For None, the value stays empty.
    if (flag.value != Value::None)
        choice.value = hasValue ? arguments.at(at + 1) : QString::fromLatin1(defaultProbeHost);
    return choice;
}

} // namespace

QString usage()
{
    return QStringLiteral(
        "Usage: tidewick [--demo] [mailto:address]\n"
        "       tidewick MODE\n"
        "\n"
        "Without a mode, opens the mail window (the demo mailbox with --demo); a mailto: link\n"
        "opens a new message to it.\n"
        "\n"
        "Modes:\n"
        "  --self-check         runs the built-in checks and prints their results\n"
        "  --mcp [--read-only]  serves the mail tools over MCP on standard input and output\n"
        "  --people QUERY       prints the people whose name or address matches QUERY\n"
        "  --drafts QUERY       prints the drafts that match QUERY\n"
        "  --draft-test         saves and deletes a test draft on the first account\n"
        "  --send-self          sends a test message to the first account, at most once an hour\n"
        "  --imap-probe [HOST]  greets an IMAP server and prints what it announces\n"
        "  --make-icon PATH     writes the application icon to PATH\n"
        "  --help, -h           prints this text\n"
        "  --version            prints the version\n");
}

Choice choose(const QStringList &arguments)
{
    for (const Flag &flag : beforeMigration)
        if (auto choice = test(arguments, flag, false))
            return *choice;
    for (const Flag &flag : afterMigration)
        if (auto choice = test(arguments, flag, true))
            return *choice;
    // Arguments that match no row, such as --demo or a mailto: link, end here with the defaults:
    // App, no value, migration on.
    return Choice{};
}

} // namespace Entry
