// The MCP pane made from the real module: its snippets copied, its send switch stored, and
// its Test row against the real `tidewick --mcp` and stand-in servers.
#include "platform/Defaults.h"
#include "prefs/Prefs.h"
#include "system/MCPSetup.h"

#include "support/QuickWindow.h"
#include "support/StandInScript.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>
#include <QTest>
#include <QUuid>

Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_TimePlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_SettingsPlugin)

namespace {
const QByteArray imports = "import QtQuick\nimport Tidewick.Kit\nimport Tidewick.Settings\n";
}

// init() makes new preferences and a new pane for every test and data row, while the window and
// m_dir last for the whole run. m_tab is usable only between init() and cleanup(), which clears
// the view's items.
class TestMCPTab : public QObject {
    Q_OBJECT

    QuickWindow m_window;
    QString m_domain;
    std::unique_ptr<Prefs> m_prefs;
    QQuickItem *m_tab = nullptr;
    QTemporaryDir m_dir;

    QObject *setup() const { return m_tab->property("setup").value<QObject *>(); }
    // Rows get their place when the window polishes, so this waits for it and only then looks the
    // item up and clicks; a click at an older position could miss or hit another row.
    void click(const QString &name)
    {
        QVERIFY(QQuickTest::qWaitForPolish(m_window.view));
        QQuickItem *item = m_window.shown(name);
        QVERIFY2(item, qPrintable(name));
        m_window.click(item);
    }

private slots:
    // Larger than the 720 by 1300 pane, so the whole pane fits in the window.
    void initTestCase() { QVERIFY(m_window.open(imports, {760, 1400})); }
    void cleanupTestCase() { delete m_window.view; }
    void init()
    {
        // Qt Test drops these patterns after each test function, so they are set again here, and
        // before the pane is made so that warnings from loading it fail the test as well.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/Tidewick/|TypeError|[Bb]inding loop|ReferenceError")));
        m_domain = QStringLiteral("tst-mcptab-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_prefs = std::make_unique<Prefs>(Defaults(m_domain));
        m_tab = m_window.make("MCPTab { width: 720; height: 1300 }", {{QStringLiteral("prefs"), QVariant::fromValue<QObject *>(m_prefs.get())}});
        QVERIFY(m_tab);
    }
    void cleanup()
    {
        // The pane holds a bare pointer to the preferences, so its items go first, then the Prefs,
        // and the stored domain last, when this Prefs can no longer write to it.
        clearItems(m_window.view);
        m_prefs.reset();
        Defaults::removePersistentDomain(m_domain);
    }

    void copyPutsTheSnippetOnTheClipboard_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text");
        // The expected texts come from the same MCPSetup functions, so the rows check that each
        // button copies its own snippet, not how a snippet is worded.
        const QString exe = MCPSetup::executable();
        QTest::newRow("Claude Code") << "copy Claude Code" << MCPSetup::claudeCode(exe);
        QTest::newRow("Codex") << "copy Codex" << MCPSetup::codex(exe);
        QTest::newRow("Claude Desktop") << "copy Claude Desktop" << MCPSetup::claudeDesktop(exe);
        QTest::newRow("prompt") << "copyPrompt" << MCPSetup::prompt(exe);
    }
    void copyPutsTheSnippetOnTheClipboard()
    {
        QFETCH(QString, button);
        QFETCH(QString, text);
        QGuiApplication::clipboard()->clear();
        click(button);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), text);
        QCOMPARE(m_window.shown(button)->property("copied").toBool(), true);
        QCOMPARE(m_window.shown(QStringLiteral("snippet Codex"))->property("text").toString(), MCPSetup::codex(MCPSetup::executable()));
    }

    void theSwitchStoresAtOnce()
    {
        click(QStringLiteral("mcpAllowSend"));
        // Checked straight after the click with no wait, through a separate reader, so a delayed
        // write would fail.
        QCOMPARE(Defaults(m_domain).object(QStringLiteral("mcpAllowSend")), QVariant(true));
        click(QStringLiteral("mcpAllowSend"));
        QCOMPARE(Defaults(m_domain).object(QStringLiteral("mcpAllowSend")), QVariant(false));
    }

    // The row's four states: idle, running (default text, "Testing…", disabled), then
    // green with the count or red with the failure.
    void testRow_data()
    {
        QTest::addColumn<QByteArray>("body"); // a stand-in server; empty: the real one
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("detail");
        QTest::newRow("the real server") << QByteArray() << true << "Working: 8 tools answered.";
        // A valid answer with an empty list counts as success: 0 tools, shown in green.
        QTest::newRow("no tools") << QByteArray("cat > /dev/null\necho '{\"id\":2,\"result\":{\"tools\":[]}}'\n") << true
                                  << "Working: 0 tools answered.";
        // An ignored TERM stays ignored across exec, so the sleep survives a polite stop and has
        // to be killed well before its 600 seconds are over.
        QTest::newRow("ignores the stop") << QByteArray("trap '' TERM\ncat > /dev/null\nexec sleep 600\n") << false
                                          << "No answer to tools/list (exit 9).";
    }
    void testRow()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, detail);
        setup()->setProperty("executable", body.isEmpty() ? qEnvironmentVariable("TIDEWICK_BINARY") : standInScript(m_dir, QStringLiteral("server"), body));
        setup()->setProperty("limitMs", body.isEmpty() ? 10000 : 2000);
        QQuickItem *row = m_window.shown(QStringLiteral("testRow"));
        // An item of no size, made beside the pane only to read the theme colours, so the test
        // holds no copies of them.
        QQuickItem *look = m_window.make("Item { property color green: Look.green; property color red: Look.red; property color primary: ContrastText.primary }");
        const QString idle = QStringLiteral("Starts it the way an assistant does and asks which tools it has. No mail is read.");
        QCOMPARE(row->property("detail").toString(), idle);
        click(QStringLiteral("testServer"));
        // No wait here: the running state must be set by the click itself, not by the server's
        // answer.
        QCOMPARE(m_window.shown(QStringLiteral("testServer"))->property("title").toString(), QStringLiteral("Testing…"));
        QVERIFY(!m_window.shown(QStringLiteral("testServer"))->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!setup()->property("testing").toBool(), 30000);
        QCOMPARE(row->property("detail").toString(), detail);
        QCOMPARE(row->property("titleColor").value<QColor>(), look->property(ok ? "green" : "red").value<QColor>());
        QCOMPARE(m_window.shown(QStringLiteral("testServer"))->property("title").toString(), QStringLiteral("Test"));
        // A new run hides the last outcome until its own arrives.
        click(QStringLiteral("testServer"));
        QCOMPARE(row->property("detail").toString(), idle);
        QCOMPARE(row->property("titleColor").value<QColor>(), look->property("primary").value<QColor>());
        // Lets the second run end before cleanup() takes the pane away.
        QTRY_VERIFY_WITH_TIMEOUT(!setup()->property("testing").toBool(), 30000);
    }
};

QTEST_MAIN(TestMCPTab)
#include "tst_mcptab.moc"
