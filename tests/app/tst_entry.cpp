/*
 * Checks how the command line is turned into a start mode, a value and the choice whether to
 * migrate, and separately whether demo mail is wanted. The tables pass only the arguments, and the
 * test functions put a program name in front, because Entry::choose() and TidewickApp::wantsDemo()
 * both skip the first element. Where several flags are given, a fixed order of precedence decides
 * and not their place on the line.
 */
#include "app/Entry.h"
#include "app/TidewickApp.h"

#include <QTest>

using Entry::Mode;

class TestEntry : public QObject {
    Q_OBJECT

private slots:
    void firstFlagInTestOrderWins_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("migrates");
        // The host used when --imap-probe has no value after it.
        const QString icloud = QString::fromLatin1(Entry::defaultProbeHost);
        QTest::newRow("nothing") << QStringList{} << Mode::App << QString() << true;
        // Self-check wins although it comes last, and the value "x" of the losing flag is dropped.
        // Self-check, make-icon, help and version are the modes here that do not migrate.
        QTest::newRow("self-check beats all, last") << QStringList{"--mcp", "--make-icon", "x", "--self-check"} << Mode::SelfCheck << QString() << false;
        QTest::newRow("make-icon then mcp") << QStringList{"--make-icon", "out.icns", "--mcp"} << Mode::MakeIcon << "out.icns" << false;
        // A flag that needs a value counts as absent when nothing follows it. The search then goes
        // on with the flags of lower rank: here none is left and the app starts, while in the next
        // row --mcp is found.
        QTest::newRow("make-icon last is ignored") << QStringList{"--make-icon"} << Mode::App << QString() << true;
        QTest::newRow("make-icon last, mcp before") << QStringList{"--mcp", "--make-icon"} << Mode::Mcp << QString() << true;
        // The next argument is taken as the value whatever it looks like, so "--mcp" becomes the
        // search text and does not start that mode.
        QTest::newRow("people takes a flag as value") << QStringList{"--people", "--mcp"} << Mode::People << "--mcp" << true;
        QTest::newRow("people last is ignored") << QStringList{"--people"} << Mode::App << QString() << true;
        QTest::newRow("people last, drafts later") << QStringList{"--draft-test", "--people"} << Mode::DraftTest << QString() << true;
        QTest::newRow("people beats draft-test") << QStringList{"--draft-test", "--people", "q"} << Mode::People << "q" << true;
        QTest::newRow("first occurrence counts") << QStringList{"--people", "a", "--people", "b"} << Mode::People << "a" << true;
        // Only --drafts takes the argument after it; --send-self ranks lower even though it stands
        // first.
        QTest::newRow("drafts") << QStringList{"--send-self", "--drafts", "in:inbox"} << Mode::Drafts << "in:inbox" << true;
        QTest::newRow("drafts last") << QStringList{"--mcp", "--drafts"} << Mode::Mcp << QString() << true;
        // Unlike --people and --drafts, this flag stays valid at the end of the line, because it
        // has a default value to fall back on.
        QTest::newRow("imap-probe last probes iCloud") << QStringList{"--imap-probe"} << Mode::ImapProbe << icloud << true;
        QTest::newRow("imap-probe takes send-self as host") << QStringList{"--imap-probe", "--send-self"} << Mode::ImapProbe << "--send-self" << true;
        QTest::newRow("send-self beats mcp") << QStringList{"--mcp", "--send-self"} << Mode::SendSelf << QString() << true;
        // This flag picks no mode of its own, so alone it starts the app and beside --mcp it
        // leaves that mode unchanged.
        QTest::newRow("read-only alone starts the app") << QStringList{"--read-only"} << Mode::App << QString() << true;
        QTest::newRow("mcp with read-only") << QStringList{"--read-only", "--mcp"} << Mode::Mcp << QString() << true;
        QTest::newRow("case matters") << QStringList{"--MCP", "--Self-Check"} << Mode::App << QString() << true;
        // Flags are compared as whole strings: neither "=1" nor a trailing space is cut off, and
        // such an argument is ignored without an error.
        QTest::newRow("whole argument only") << QStringList{"--mcp=1", "--self-check "} << Mode::App << QString() << true;
        QTest::newRow("demo starts the app") << QStringList{"--demo"} << Mode::App << QString() << true;
        QTest::newRow("help beats every mode") << QStringList{"--mcp", "--self-check", "--help"} << Mode::Help << QString() << false;
        QTest::newRow("short help") << QStringList{"--demo", "-h"} << Mode::Help << QString() << false;
        QTest::newRow("version") << QStringList{"--demo", "--version"} << Mode::Version << QString() << false;
        // Help ranks above version, and both rank above the working modes, so asking for help
        // cannot start anything else.
        QTest::newRow("help beats version") << QStringList{"--version", "--help"} << Mode::Help << QString() << false;
    }
    void firstFlagInTestOrderWins()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Mode, mode);
        QFETCH(QString, value);
        QFETCH(bool, migrates);
        // The value and the migration choice are checked together with the mode, so a flag that
        // wins but brings the wrong value still fails.
        const Entry::Choice choice = Entry::choose(QStringList{QStringLiteral("tidewick")} + arguments);
        QCOMPARE(choice.mode, mode);
        QCOMPARE(choice.value, value);
        QCOMPARE(choice.migrates, migrates);
    }

    void demoIsOneWholeArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("demo");
        QTest::newRow("alone") << QStringList{"--demo"} << true;
        // The flag is found at any position after the program name, also behind a mail link.
        QTest::newRow("among others") << QStringList{"mailto:a@b.c", "--demo", "--read-only"} << true;
        QTest::newRow("with a value appended") << QStringList{"--demo=1"} << false;
        QTest::newRow("other letter case") << QStringList{"--Demo"} << false;
        QTest::newRow("absent") << QStringList{"--read-only"} << false;
    }
    void demoIsOneWholeArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, demo);
        QCOMPARE(TidewickApp::wantsDemo(QStringList{QStringLiteral("tidewick")} + arguments), demo);
        QCOMPARE(TidewickApp::wantsDemo({QStringLiteral("--demo")}), false); // the program path is no argument
    }

    void programPathIsNoFlag()
    {
        // A program installed under a flag's name is still only the program.
        QCOMPARE(Entry::choose({QStringLiteral("--self-check")}).mode, Mode::App);
        // If the first element were read as a flag, --people would swallow "--mcp" as its value
        // and the mode would be People.
        QCOMPARE(Entry::choose({QStringLiteral("--people"), QStringLiteral("--mcp")}).mode, Mode::Mcp);
    }
};

// A QCoreApplication is enough here, since the functions under test only look at the list they are
// given.
QTEST_GUILESS_MAIN(TestEntry)
#include "tst_entry.moc"
