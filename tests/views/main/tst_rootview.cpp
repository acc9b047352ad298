// The main window's frame on the demo mailbox, driven by real key presses: single keys
// move and archive, Ctrl+Z undoes through the toast, "?" opens the shortcut list, Escape
// closes one thing at a time, keys still work when another item holds the focus, the
// rail switches at 1540 px, and a toast's timer never removes a newer toast.
#include "actions/Actions.h"
#include "prefs/Prefs.h"
#include "mailbox/Mailbox.h"
#include "platform/Appearance.h"
#include "views/main/Keys.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <QtQml/qqmlextensionplugin.h>

// Loads the window frame over the demo mailbox once and sends it key presses, checking the
// mailbox's state first and the drawn items where the picture matters too. All tests share one
// window and one mailbox, so each leaves its own changes undone or relies on cleanup() to reset
// them. The plugin imports tie the statically linked QML modules into the program, so the engine
// can find their types when the window's QML is loaded.
Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_MainPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_SettingsPlugin)

namespace {

Mailbox &box()
{
    return Mailbox::shared();
}

// The list is a copy in display order, so a test can take it before a change, index into it, and
// compare it with a later call to prove that an undo restored the order too.
QStringList visibleIds()
{
    QStringList ids;
    for (const Mail &mail : box().visible())
        ids.append(mail.id());
    return ids;
}

// No toast reads as an empty string, so a comparison fails with a readable message instead of
// dereferencing an empty value.
QString toastText()
{
    return box().toast() ? box().toast()->text : QString();
}

} // namespace

class RootViewTest : public QObject {
    Q_OBJECT

private:
    QQmlApplicationEngine *engine = nullptr;
    QQuickWindow *window = nullptr;

    // Searches the window's QObject children at any depth by objectName, not by QML id. A missing
    // name ends the whole run through qFatal, so callers can use the result without a null check.
    QQuickItem *find(const char *name)
    {
        auto *item = window->findChild<QQuickItem *>(QLatin1String(name));
        if (!item)
            qFatal("no item %s", name);
        return item;
    }

    // Other windows on the shared display may take the focus between presses; the window's
    // shortcuts (Ctrl+Z) need it to be the active one.
    void activate()
    {
        // The request and the wait are skipped when the window already has the focus, so most key
        // presses cost no extra time.
        if (QGuiApplication::focusWindow() != window) {
            window->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(window));
        }
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        activate();
        QTest::keyClick(window, Qt::Key(key), modifiers);
    }
    // For keys that stand for a character: the event carries the text as well, which the search
    // field needs to take "j" as input. key() serves the named keys and the modifiers.
    void type(char character)
    {
        activate();
        QTest::keyClick(window, character);
    }

private slots:
    // The types are registered and the demo mail loaded before the QML that uses them. If a check
    // fails here, QTest runs none of the tests, so they can rely on a loaded, active window.
    void initTestCase()
    {
        Mailbox::registerQml();
        box().loadDemo();
        engine = new QQmlApplicationEngine(this);
        // Lets the engine look for Tidewick.Main among the modules in the program's resources.
        engine->addImportPath(QStringLiteral("qrc:/"));
        // Only "main" and "body" are named in this text; the other names passed to find(),
        // "rootView" among them, are set inside the imported types. The width of 1400 lies below
        // the rail's switch at 1540.
        engine->loadData(R"(
            import QtQuick
            import Tidewick.Main
            Window {
                objectName: "main"
                width: 1400
                height: 860
                visible: true
                WindowFrame {
                    id: rootView
                    anchors.fill: parent
                    // Stands in for a message body that takes the keys when clicked.
                    Item {
                        objectName: "body"
                        parent: rootView.mailArea
                        Keys.onPressed: (event) => event.accepted = true
                    }
                }
            })");
        // A QML error leaves the list of root objects empty, and first() must not be called on an
        // empty list.
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(window);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(Keys::watching());
    }

    // Runs after each test, also after a failed one. It clears what Escape would otherwise close
    // first in the next test, turns single keys back on and takes the focus from the body or the
    // search field. Drafts, the search text and the selection are not reset here, so a test that
    // opens a draft has to clear it itself.
    void cleanup()
    {
        box().setToast(std::nullopt);
        box().setShortcuts(false);
        box().setPicked({});
        box().setProfile(std::nullopt);
        Prefs::shared().setSingleKeys(true);
        find("rootView")->forceActiveFocus();
    }

    // Starts from row 0: j goes to 1 and 2, k back to 1, hence at least three rows.
    void jAndKMoveTheSelection()
    {
        const QStringList ids = visibleIds();
        QVERIFY(ids.size() >= 3);
        box().setSelected(ids[0]);
        type('j');
        QCOMPARE(box().selected(), ids[1]);
        type('j');
        QCOMPARE(box().selected(), ids[2]);
        type('k');
        QCOMPARE(box().selected(), ids[1]);
    }

    // The body item accepts each key that reaches it, so the selection can move only if the keys
    // are handled before the focus item gets them. The check before the first press shows that the
    // change of focus alone selects nothing.
    void keysWorkWhileAnotherItemHoldsTheFocus()
    {
        const QStringList ids = visibleIds();
        box().setSelected(ids[0]);
        find("body")->forceActiveFocus();
        QVERIFY(find("body")->hasActiveFocus());
        QCOMPARE(box().selected(), ids[0]);
        type('j');
        QCOMPARE(box().selected(), ids[1]);
        key(Qt::Key_Down);
        QCOMPARE(box().selected(), ids[2]);
    }

    void eArchivesAndCtrlZUndoes()
    {
        const QStringList ids = visibleIds();
        box().setSelected(ids[0]);
        type('e');
        QCOMPARE(toastText(), QStringLiteral("Archived"));
        QVERIFY(!visibleIds().contains(ids[0]));
        // The mailbox changes at once, but the drawn items may follow later, so they are polled
        // and not compared once.
        QTRY_COMPARE(find("toastText")->property("text").toString(), QStringLiteral("Archived"));
        QTRY_VERIFY(find("undo")->isVisible());

        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(visibleIds(), ids);
        QVERIFY(!box().toast());
    }

    void ctrlZLeavesTheToastAloneWhileADraftIsOpen()
    {
        const QStringList ids = visibleIds();
        box().setSelected(ids[0]);
        type('e');
        QVERIFY(box().toast());
        // A default Draft is enough to count as open; it needs no text.
        Draft draft;
        box().setDraft(draft);
        key(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(box().toast());
        QVERIFY(!visibleIds().contains(ids[0]));
        // With the draft gone, the same keys undo the archiving. This also gives the demo list
        // back to the tests that follow.
        box().setDraft(std::nullopt);
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(visibleIds(), ids);
    }

    void questionMarkOpensTheShortcutsWithSingleKeysOff()
    {
        Prefs::shared().setSingleKeys(false);
        const QStringList ids = visibleIds();
        box().setSelected(ids[0]);
        type('j');
        QCOMPARE(box().selected(), ids[0]);
        // Sent as the shifted key it is on many keyboards, while j has just been shown to do
        // nothing with single keys off.
        QTest::keyClick(window, Qt::Key_Question, Qt::ShiftModifier);
        QVERIFY(box().shortcuts());
        QTRY_VERIFY(find("shortcutsLayer")->isVisible());
        // The sheet lists the shortcut table, as the desktop writes the keys.
        QStringList texts;
        // Repeaters' rows are in the drawn tree, not among the QObject children.
        const std::function<void(QQuickItem *)> read = [&](QQuickItem *item) {
            // Qt's text class is private, so it is recognised by its class name; inherits() also
            // accepts types derived from it.
            if (item->inherits("QQuickText"))
                texts.append(item->property("text").toString());
            for (QQuickItem *child : item->childItems())
                read(child);
        };
        read(find("shortcutsTab"));
        for (const char *shown : {"MENUS", "SINGLE KEYS", "WRITING", "This list of shortcuts", "Reply all", "Ctrl+Shift+R", "Ctrl+,"})
            QVERIFY2(texts.contains(QString::fromUtf8(shown)), shown);
        // Single keys are on again but the sheet is still open, so it must be the sheet that now
        // keeps j from moving the selection.
        Prefs::shared().setSingleKeys(true);
        type('j');
        QCOMPARE(box().selected(), ids[0]);
        key(Qt::Key_Escape);
        QVERIFY(!box().shortcuts());
    }

    // All three are set at once to fix the order: the shortcut list, then the picked rows, then
    // the profile. After each press the next one in line is checked to be still there.
    void escapeClosesOneThingAtATime()
    {
        const QStringList ids = visibleIds();
        box().setShortcuts(true);
        box().setPicked({ids[0], ids[1]});
        box().setProfile(QStringLiteral("ann@example.com"));
        key(Qt::Key_Escape);
        QVERIFY(!box().shortcuts());
        QCOMPARE(box().picked().size(), 2);
        key(Qt::Key_Escape);
        QVERIFY(box().picked().isEmpty());
        QVERIFY(box().profile());
        key(Qt::Key_Escape);
        QVERIFY(!box().profile());
    }

    void escapeClosesTheComposerKeepingTheDraft()
    {
        Draft draft;
        draft.from = QStringLiteral("you@gmail.com");
        draft.body = QStringLiteral("hello there");
        box().setDraft(draft);
        key(Qt::Key_Escape);
        QVERIFY(!box().draft());
        QVERIFY(box().drafts().contains(draft.key()));
        // The kept draft would otherwise stay in the shared mailbox for later tests.
        box().setDrafts({});
    }

    void theSearchFieldKeepsItsKeys()
    {
        const QStringList ids = visibleIds();
        box().setSelected(ids[0]);
        QQuickItem *field = find("searchText");
        field->forceActiveFocus();
        type('j');
        QCOMPARE(box().search(), QStringLiteral("j"));
        // The list filters to the text and keeps a valid selection; no key moved it.
        const QStringList shown = visibleIds();
        // Either no mail matches "j" and nothing is selected, or the first row of the filtered
        // list is.
        QVERIFY(shown.isEmpty() ? !box().selected() : box().selected() == shown.first());
        key(Qt::Key_Escape); // the dropdown, when open
        key(Qt::Key_Escape); // the text and the focus
        QTRY_COMPARE(box().search(), QString());
        QVERIFY(!field->hasActiveFocus());
    }

    void aTimerNeverRemovesANewerToast()
    {
        Toast first;
        first.text = QStringLiteral("first");
        first.seconds = 0.05;
        box().setToast(first);
        Toast second;
        second.text = QStringLiteral("second");
        second.seconds = 60;
        box().setToast(second);
        // The first toast's 50 ms have long passed after 400 ms, so its timer has had its chance
        // to remove the second toast, which has 60 seconds of its own.
        QTest::qWait(400);
        QCOMPARE(toastText(), QStringLiteral("second"));
        QTRY_COMPARE(find("toastText")->property("text").toString(), QStringLiteral("second"));

        // The counterpart: a toast that is not replaced does go when its time is up.
        Toast quick;
        quick.text = QStringLiteral("quick");
        quick.seconds = 0.05;
        box().setToast(quick);
        QTRY_VERIFY(!box().toast());
    }

    // Kept as artefacts: the window at 1539 and 1540 px, light and dark.
    void railSwitchesAt1540()
    {
        // The macro must be a string literal naming the folder, set by the build.
        const QString folder = QDir(QStringLiteral(TIDEWICK_ARTEFACTS)).absolutePath();
        QDir().mkpath(folder);
        for (const bool dark : {false, true}) {
            Appearance::shared().setForced(dark);
            for (const int width : {1539, 1540}) {
                window->resize(width, 860);
                // A resize is only a request to the window system, so the new width has to be
                // awaited before the rail is judged.
                QTRY_COMPARE(window->width(), width);
                QQuickItem *rail = find("rail");
                QTRY_COMPARE(rail->property("wide").toBool(), width >= 1540);
                // At 1539 px the rail is 68 wide, at 1540 px it is 196: the limit itself belongs
                // to the wide form.
                QTRY_COMPARE(rail->width(), width >= 1540 ? 196.0 : 68.0);
                QTest::qWait(500); // a frame at the new size, for the picture only
                const QImage shot = window->grabWindow();
                QVERIFY(!shot.isNull());
                // Gives names such as main-1539-light.png. The result of save() is not checked, so
                // only an empty grab fails the test.
                shot.save(QDir(folder).filePath(QStringLiteral("main-%1-%2.png").arg(width).arg(dark ? "dark" : "light")));
            }
        }
        // The forced appearance is shared state that cleanup() does not reset.
        Appearance::shared().setForced(std::nullopt);
    }
};

// Builds a GUI application, which the window, its focus and the grabbed pictures need.
QTEST_MAIN(RootViewTest)
#include "tst_rootview.moc"
