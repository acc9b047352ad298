/*
 * Makes single settings controls out of short QML snippets in one shared window, drives them with
 * mouse and key events, and checks their QML properties, the bound preferences and the stored
 * settings. The window opens once before the first test, and cleanup() clears its items after each
 * one. A control bound to a preference gets the Prefs object as `target` and a property name as
 * `key`; a second Defaults over the same domain then shows what was stored. The menu's rules for
 * selection and hovering are also tested on a bare MenuState, without the window.
 */
#include "prefs/Prefs.h"
#include "platform/Defaults.h"
#include "views/settings/MenuState.h"

#include "support/QuickWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <memory>

// In a static build nothing else names these plugin classes, so without the import the linker may
// drop them and the QML imports below would not resolve.
Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_SettingsPlugin)

namespace {
const QByteArray imports = "import QtQuick\nimport Tidewick.Kit\nimport Tidewick.Settings\n";

// A new name at each call, so a test starts from the default values and a run that stopped early
// can't leave settings that a later one reads.
QString freshDomain()
{
    return QStringLiteral("tst-controls-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}
} // namespace

// The settings and set-up controls, made from the real module in a window, clicked with
// the pointer, and bound to real preferences over a throwaway settings domain.
class TestControls : public QObject {
    Q_OBJECT

    QuickWindow m_window;
    // Borrowed from m_window.view once open() has succeeded, so it is null until then.
    // cleanupTestCase() deletes the view through it.
    QQuickView *m_view = nullptr;

    QQuickItem *make(const QByteArray &body, const QVariantMap &properties = {}) { return m_window.make(body, properties); }
    void click(QQuickItem *item, QPointF at = QPointF(-1, -1)) { m_window.click(item, at); }

    // The visible item named `objectName` anywhere in the window, open popups included.
    QQuickItem *shown(const QString &objectName, QQuickItem *under = nullptr)
    {
        if (!under)
            under = m_view->contentItem();
        for (QQuickItem *item : under->childItems()) {
            // In Qt Quick an item under a hidden parent is not visible either, so the whole branch
            // can be left out. Opacity plays no part: a fully transparent item would still be
            // found.
            if (!item->isVisible())
                continue;
            if (item->objectName() == objectName)
                return item;
            if (QQuickItem *found = shown(objectName, item))
                return found;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_window.open(imports));
        m_view = m_window.view;
    }
    void cleanupTestCase() { delete m_view; }
    void cleanup() { clearItems(m_view); }

    void everyControlIsMade_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("SettingsPage") << QByteArray("SettingsPage { width: 600; height: 400; SettingsGroup { title: \"General\" } }");
        QTest::newRow("SettingsGroup") << QByteArray("SettingsGroup { width: 400; title: \"General\"; footer: \"Applies to all.\";"
                                                     " SettingRow { title: \"One\"; last: true } }");
        QTest::newRow("SettingRow") << QByteArray("SettingRow { width: 400; title: \"Snippets\"; detail: \"Two lines.\"; DSwitch {} }");
        QTest::newRow("DSwitch") << QByteArray("DSwitch { label: \"Snippets\" }");
        QTest::newRow("DMenu") << QByteArray("DMenu { label: \"Mode\"; options: [] }");
        QTest::newRow("MenuIconView") << QByteArray("MenuIconView { size: 18; icon: MenuIcon { kind: \"symbol\"; name: \"tray\" } }");
        QTest::newRow("CopyButton") << QByteArray("CopyButton { text: \"abc\"; title: \"Copy\" }");
        QTest::newRow("PillField") << QByteArray("PillField { placeholder: \"Email\" }");
        QTest::newRow("AddCard") << QByteArray("AddCard { width: 400; title: \"Add\"; action: \"Sign In\"; symbol: \"checkmark\" }");
        QTest::newRow("Reveal") << QByteArray("Reveal { title: \"Advanced\" }");
        QTest::newRow("SetupStep") << QByteArray("SetupStep { width: 400; n: 1; title: \"Register\"; detail: \"In Azure.\" }");
    }
    void everyControlIsMade()
    {
        QFETCH(QByteArray, body);
        QQuickItem *item = make(body);
        QVERIFY(item);
        // Some controls bring their own implicit width while others take the width set in the row,
        // so either one being positive shows that the item has a size.
        QVERIFY(item->implicitWidth() > 0 || item->width() > 0);
    }

    void switchWritesThePreference()
    {
        const QString domain = freshDomain();
        Prefs prefs{Defaults(domain)};
        QQuickItem *toggle = make("DSwitch { label: \"Snippets\"; key: \"showSnippets\" }",
                                  {{QStringLiteral("target"), QVariant::fromValue<QObject *>(&prefs)}});
        QCOMPARE(toggle->property("on").toBool(), true);
        click(toggle);
        QCOMPARE(prefs.showSnippets(), false);
        // Read through a separate Defaults, so a value held only inside `prefs` would not pass.
        QCOMPARE(Defaults(domain).object(QStringLiteral("showSnippets")), QVariant(false));
        QCOMPARE(toggle->property("on").toBool(), false);
        // A change from elsewhere shows, and the next click still writes.
        prefs.setShowSnippets(true);
        // After a click the switch must still follow the preference. If the click assigned `on`
        // directly, the QML binding would be gone and this would stay false.
        QCOMPARE(toggle->property("on").toBool(), true);
        click(toggle);
        QCOMPARE(Defaults(domain).object(QStringLiteral("showSnippets")), QVariant(false));
        Defaults::removePersistentDomain(domain);
    }

    void menuWritesThePreference()
    {
        const QString domain = freshDomain();
        Prefs prefs{Defaults(domain)};
        QQuickItem *menu = make("DMenu { label: \"Calendar\"; key: \"calendarMode\"; options: [\n"
                                "  { value: \"day\", title: \"Day\", icon: null },\n"
                                "  { value: \"week\", title: \"Week\", icon: { kind: \"symbol\", name: \"calendar\" } },\n"
                                "  { value: \"month\", title: \"Month\", icon: { kind: \"none\" } } ] }",
                                {{QStringLiteral("target"), QVariant::fromValue<QObject *>(&prefs)}});
        QCOMPARE(menu->property("faceTitle").toString(), QStringLiteral("Week"));
        auto *state = menu->property("menuState").value<MenuState *>();
        click(menu);
        QVERIFY(state->open());
        // Option names count from 0, so option2 is the third entry, "month". Its row may appear a
        // little after the state says open, hence the wait.
        QTRY_VERIFY(shown(QStringLiteral("option2")));
        click(shown(QStringLiteral("option2")));
        QVERIFY(!state->open());
        QCOMPARE(prefs.calendarMode(), QStringLiteral("month"));
        QCOMPARE(Defaults(domain).object(QStringLiteral("calendarMode")), QVariant(QStringLiteral("month")));
        QCOMPARE(menu->property("faceTitle").toString(), QStringLiteral("Month"));
        // A stored value no option has: "Choose", and nothing spoken as the value.
        prefs.setCalendarMode(QStringLiteral("year"));
        QCOMPARE(menu->property("faceTitle").toString(), QStringLiteral("Choose"));
        QCOMPARE(state->current(), -1);
        Defaults::removePersistentDomain(domain);
    }

    // Without options, target or key the menu must still open. The second click matters because a
    // list that closed on the press and was then toggled by the button would end up open again.
    void menuOpensAndClosesOnItsButton()
    {
        QQuickItem *menu = make("DMenu { label: \"Empty\" }");
        auto *state = menu->property("menuState").value<MenuState *>();
        QCOMPARE(menu->property("faceTitle").toString(), QStringLiteral("Choose"));
        click(menu);
        QVERIFY(state->open());
        click(menu);
        QVERIFY(!state->open());
    }

    void menuStateDecides()
    {
        MenuState state;
        state.setValues({QStringLiteral("a"), 2, QStringLiteral("c")});
        state.setSelection(2.0); // a JavaScript number
        // QML hands numbers over as doubles, so 2.0 has to match the integer 2 at position 1.
        QCOMPARE(state.current(), 1);
        state.setSelection(QStringLiteral("zzz"));
        QCOMPARE(state.current(), -1);
        // Moving from row a to row c: c's enter may come before a's leave.
        state.enter(QStringLiteral("a"));
        // The hover now belongs to c, so the late leave of a must be ignored; clearing on any
        // leave would drop the highlight while the pointer is on c.
        state.enter(QStringLiteral("c"));
        state.leave(QStringLiteral("a"));
        QVERIFY(state.isHovered(QStringLiteral("c")));
        state.leave(QStringLiteral("c"));
        QVERIFY(!state.hovered().isValid());
        // Choosing closes, and gives the value also when it is already selected.
        state.setOpen(true);
        state.setSelection(QStringLiteral("a"));
        // "a" is already selected. Returning it anyway lets the caller treat a repeated choice
        // like a new one, and closing must not depend on a change.
        QCOMPARE(state.choose(0), QVariant(QStringLiteral("a")));
        QVERIFY(!state.open());
    }

    void copyButtonCopies()
    {
        // Known old text, so the comparison after the click can't pass on what was on the
        // clipboard before.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QQuickItem *copy = make("CopyButton { text: \"tidewick-mcp --stdio\"; title: \"Copy Command\" }");
        click(copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("tidewick-mcp --stdio"));
        QCOMPARE(copy->property("copied").toBool(), true);
        QObject *button = copy->property("button").value<QObject *>();
        QCOMPARE(button->property("title").toString(), QStringLiteral("Copied"));
        QCOMPARE(button->property("symbol").toString(), QStringLiteral("checkmark"));
        QTRY_COMPARE_WITH_TIMEOUT(copy->property("copied").toBool(), false, 5000);
        QCOMPARE(button->property("title").toString(), QStringLiteral("Copy Command"));
    }

    // Unlike CopyButton, whose mark goes away, a set-up step keeps showing that its text was
    // copied.
    void setupStepCopiesAndKeepsItsMark()
    {
        QQuickItem *step = make("SetupStep { width: 400; n: 3; title: \"Add a redirect\"; detail: \"Under Authentication.\";"
                                " link: \"not a link\"; copy: \"http://localhost\" }");
        QVERIFY(!shown(QStringLiteral("open")));
        click(shown(QStringLiteral("copy")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://localhost"));
        // A plain wait, as this checks that something does not happen; a polling check would pass
        // at once.
        QTest::qWait(1700);
        QCOMPARE(step->property("copied").toBool(), true);
        step->setProperty("link", QStringLiteral("https://portal.azure.com"));
        QVERIFY(shown(QStringLiteral("open")));
    }

    void addCardButtons()
    {
        QQuickItem *card = make("AddCard { property int cancels: 0; property int goes: 0; width: 400; title: \"Other\";"
                                " action: \"Sign In\"; symbol: \"checkmark\"; goEnabled: false;"
                                " onCancel: cancels++; onGo: goes++ }");
        QVERIFY(!shown(QStringLiteral("error")));
        QQuickItem *go = shown(QStringLiteral("go"));
        QCOMPARE(go->opacity(), 0.45);
        click(go);
        QCOMPARE(card->property("goes").toInt(), 0);
        card->setProperty("goEnabled", true);
        click(go);
        QCOMPARE(card->property("goes").toInt(), 1);
        click(shown(QStringLiteral("cancel")));
        // Escape must count as cancel: one from the button and one from the key make 2.
        QTest::keyClick(m_view, Qt::Key_Escape);
        QCOMPARE(card->property("cancels").toInt(), 2);
        card->setProperty("error", QStringLiteral("The server said no.\nTry again."));
        QVERIFY(shown(QStringLiteral("error")));
    }

    void pillFieldHidesASecret()
    {
        QQuickItem *field = make("PillField { placeholder: \"Password\"; secure: true; width: 70 }");
        field->forceActiveFocus();
        for (char c : QByteArray("s3cret"))
            QTest::keyClick(m_view, c);
        QCOMPARE(field->property("text").toString(), QStringLiteral("s3cret"));
        // The typed text holds an s, so its absence shows the masking without depending on which
        // mask character is used.
        QCOMPARE(field->property("displayText").toString().contains(QLatin1Char('s')), false);
        QCOMPARE(field->width(), 70.0);
        QCOMPARE(field->height(), 30.0);
    }

    void revealToggles()
    {
        QQuickItem *reveal = make("Reveal { title: \"Advanced\" }");
        click(reveal);
        QCOMPARE(reveal->property("open").toBool(), true);
        click(reveal);
        QCOMPARE(reveal->property("open").toBool(), false);
    }
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
