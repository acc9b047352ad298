/*
 * Makes the kit's QML views from short snippets in a real window and checks their properties,
 * sizes, clicks and tooltips from C++. initTestCase opens the window once with the shared imports,
 * the tests put their items in it through make(), and cleanup() clears them out again. The views
 * read the shared Prefs and Mailbox objects, so a test drives them by changing those and reading
 * the item's properties afterwards. cleanup() restores the text scale and the button labels; a
 * test that changes other shared state puts it back itself.
 */
#include "prefs/Prefs.h"
#include "mailbox/Mailbox.h"
#include "views/kit/ToolTips.h"
#include "views/kit/ViewPrefs.h"

#include "support/QuickWindow.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTest>

#include <memory>

// Refers to the statically linked plugin so that the linker keeps it; without this the import of
// Tidewick.Kit would find no types.
Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)

namespace {
// Ends in a newline so that a body can follow directly, even one that starts with imports of its
// own: QML takes imports only before the root object.
const QByteArray imports = "import QtQuick\nimport Tidewick.Kit\n";
}

// The shared views as the windows use them: made from the real module, in a window, and
// clicked with the pointer.
class TestKitViews : public QObject {
    Q_OBJECT

    QuickWindow m_window;
    // Valid only from initTestCase, which takes it from m_window, until cleanupTestCase deletes
    // it.
    QQuickView *m_view = nullptr;

    QQuickItem *make(const QByteArray &body) { return m_window.make(body); }

    // Searches the whole tree below `root` by objectName, not by QML id, so a snippet must set
    // objectName on what it wants found. Gives null when nothing matches.
    static QQuickItem *child(QQuickItem *root, const char *name)
    {
        return root->findChild<QQuickItem *>(QString::fromLatin1(name));
    }

    // `at` is counted from the item's own top left corner, not the window's.
    void click(QQuickItem *item, QPointF at) { m_window.click(item, at); }

private slots:
    // If the window fails to open, Qt Test skips the test functions, so none of them runs with a
    // null m_view.
    void initTestCase()
    {
        QVERIFY(m_window.open(imports));
        m_view = m_window.view;
    }
    void cleanupTestCase() { delete m_view; }
    // Runs after each data row too, and also after a failed check, so a scale or label setting
    // can't leak into the next row.
    void cleanup()
    {
        clearItems(m_view);
        Prefs::shared().setTextScale(1.0);
        Prefs::shared().setButtonLabels(false);
    }

    void everyViewIsMade_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("SymbolIcon") << QByteArray("SymbolIcon { symbol: \"tray.fill\" }");
        QTest::newRow("Pulse") << QByteArray("Pulse { color: \"blue\"; size: 7 }");
        QTest::newRow("Card") << QByteArray("Card { Text { text: \"inside\"; width: 80; height: 20 } }");
        QTest::newRow("Segments") << QByteArray("Segments { width: 70; height: 14; share: 0.5 }");
        QTest::newRow("UsagePill") << QByteArray("UsagePill {}");
        QTest::newRow("SoftButton") << QByteArray("SoftButton { title: \"Reply\"; symbol: \"arrowshape.turn.up.left\" }");
        QTest::newRow("InkButton") << QByteArray("InkButton { title: \"Send\"; symbol: \"paperplane.fill\" }");
        QTest::newRow("ToolButton") << QByteArray("ToolButton { symbol: \"archivebox\"; help: \"Archive (e)\"; label: \"Archive\" }");
        QTest::newRow("FirstFit") << QByteArray("FirstFit { width: 100; Component { Item { implicitWidth: 50 } } }");
    }
    void everyViewIsMade()
    {
        QFETCH(QByteArray, body);
        QQuickItem *item = make(body);
        QVERIFY(item);
        // Either width will do: the FirstFit row sets its own width of 100, while the SoftButton
        // row sets none and must bring an implicit one.
        QVERIFY(item->implicitWidth() > 0 || item->width() > 0);
    }

    // Views import Qt Quick Controls too, which has a ToolButton of its own.
    void toolButtonBesideTheControls()
    {
        // Only the kit's type has `symbol` and `label`; if the name resolved to the Controls'
        // button, the snippet would not compile.
        QQuickItem *button = make("import QtQuick.Controls\nToolButton { symbol: \"archivebox\"; label: \"Archive\" }");
        QVERIFY(button);
        QCOMPARE(button->property("symbol").toString(), QStringLiteral("archivebox"));
    }

    // `symbol` keeps the name the caller wrote, while `text` holds the ligature the icon font
    // draws for it, here "send" for "paperplane.fill".
    void symbolKeepsItsName()
    {
        QQuickItem *icon = make("SymbolIcon { symbol: \"paperplane.fill\" }");
        QCOMPARE(icon->property("symbol").toString(), QStringLiteral("paperplane.fill"));
        QCOMPARE(icon->property("text").toString(), QStringLiteral("send"));
    }

    void segmentsFillTheirShare_data()
    {
        QTest::addColumn<double>("left");
        QTest::addColumn<int>("filled");
        QTest::newRow("0") << 0.0 << 0;
        // A full bar of this width has 28 segments. 0.51 × 28 = 14.28, and 15 are expected, so a
        // segment that is only partly reached counts as filled.
        QTest::newRow("0.51") << 0.51 << 15;
        QTest::newRow("1") << 1.0 << 28;
    }
    void segmentsFillTheirShare()
    {
        QFETCH(double, left);
        QFETCH(int, filled);
        QQuickItem *bar = make("Segments { width: 70; height: 14 }");
        // Set after the bar is made, so filledCount has to follow a later change and not just the
        // first value.
        bar->setProperty("share", left);
        QCOMPARE(bar->property("filledCount").toInt(), filled);
    }

    void usagePillReadsTheMailbox()
    {
        QQuickItem *pill = make("UsagePill {}");
        QObject *meter = pill->property("meter").value<QObject *>();
        // With no usage set, the plan name falls back to a fixed one.
        QCOMPARE(meter->property("planName").toString(), QStringLiteral("ChatGPT"));
        // The plan name is the part before the dot, "Plus". The tooltip turns the used share into
        // what is left: 1 − 0.437 = 0.563, shown as 56%.
        Mailbox::shared().setUsage(AIUsage{0.437, QStringLiteral("Plus · 5-hour window")});
        QCOMPARE(meter->property("planName").toString(), QStringLiteral("Plus"));
        QCOMPARE(meter->property("tooltip").toString(), QStringLiteral("Plus · 5-hour window: 56% of this window left"));
        QCOMPARE(pill->height(), 32.0);
        // The usage lives in the shared mailbox, which cleanup() leaves alone, so it is taken back
        // here.
        Mailbox::shared().setUsage(std::nullopt);
    }

    // A tooltip goes at a press or a key, as the desktop's own do, though the pointer
    // stays on its control; it comes back when the pointer enters again.
    void toolTipsGoAtAPressOrAKey()
    {
        ToolTips toolTips;
        // On the application object the filter sees events for all its objects before they arrive.
        // It leaves with the local `toolTips` when the test ends.
        qApp->installEventFilter(&toolTips);
        // Controls is imported under a name, so the plain ToolButton can only be the kit's.
        // tipShown watches the attached tooltip, one instance that controls share.
        QQuickItem *holder = make("import QtQuick.Controls as Controls\n"
                                  "Item { width: 300; height: 200\n"
                                  "  readonly property bool tipShown: button.Controls.ToolTip.toolTip.visible\n"
                                  "  ToolButton { id: button; objectName: \"button\"; x: 40; y: 40; symbol: \"archivebox\";"
                                  " help: \"Archive (e)\"; label: \"Archive\" } }");
        QVERIFY(holder);
        QQuickItem *button = child(holder, "button");
        const QPoint on = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        // Still inside the 300 × 200 holder, but clear of the button, which starts at (40, 40).
        const QPoint off(280, 180);
        // Moves off first, so that the second move is a real entry even when the pointer already
        // rests on the button. The tip is awaited because it need not show at once.
        const auto enter = [&] {
            QTest::mouseMove(m_view, off);
            QTest::mouseMove(m_view, on);
            QTRY_VERIFY(holder->property("tipShown").toBool());
        };
        enter();
        // Press and release are sent apart, so the tip has to go while the button is still held
        // down.
        QTest::mousePress(m_view, Qt::LeftButton, {}, on);
        QTRY_VERIFY(!holder->property("tipShown").toBool());
        QTest::mouseRelease(m_view, Qt::LeftButton, {}, on);
        // The pointer never left, so it was the press that hid the tip and not the end of the
        // hover.
        QVERIFY(button->property("hovered").toBool());

        enter();
        QTest::keyClick(m_view, Qt::Key_R);
        QTRY_VERIFY(!holder->property("tipShown").toBool());
        QTest::mouseMove(m_view, off);
    }

    // A busy button still takes the click and keeps its title.
    void softButtonWhileBusy()
    {
        QQuickItem *button = make("SoftButton { property int runs: 0; title: \"Suggest\"; symbol: \"wand.and.stars.inverse\";"
                                  " busy: true; onClicked: runs++ }");
        QVERIFY(button->height() >= 34);
        click(button, QPointF(button->width() / 2, button->height() / 2));
        QCOMPARE(button->property("runs").toInt(), 1);
        QCOMPARE(button->property("text").toString(), QStringLiteral("Suggest"));
    }

    void textScaleIsHeld_data()
    {
        // `title` is 13.5 times the scale after it is held between 0.85 and 1.4: 13.5 × 0.85 =
        // 11.475 and 13.5 × 1.4 = 18.9.
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("title");
        QTest::newRow("1.0") << 1.0 << 13.5;
        QTest::newRow("0.5 counts as 0.85") << 0.5 << 11.475;
        QTest::newRow("2.0 counts as 1.4") << 2.0 << 18.9;
    }
    void textScaleIsHeld()
    {
        QFETCH(double, scale);
        QFETCH(double, title);
        Prefs::shared().setTextScale(scale);
        QCOMPARE(ViewPrefs::shared().size(13.5), title);
        // A QtObject is no visual item, so it is made straight from a component on the view's
        // engine, and the test owns the result.
        QQmlComponent component(m_view->engine());
        component.setData(imports + "QtObject { property real size: ViewPrefs.size(13.5) }", QUrl());
        std::unique_ptr<QObject> probe(component.create());
        QCOMPARE(probe->property("size").toDouble(), title);
        // A size bound before a change follows it, as in a window that stays open.
        Prefs::shared().setTextScale(1.0);
        QCOMPARE(probe->property("size").toDouble(), 13.5);
    }

    // The desktop's size in pixels, worked out without loading the fonts, is the one the
    // loaded fonts give (the app's font stands in for the desktop's).
    void desktopPixelsAreTheFontsOwn_data()
    {
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("pixels");
        for (double points : {7.0, 9.0, 10.0, 10.5, 10.8747, 11.0, 11.3, 12.34, 13.49, 16.0})
            QTest::newRow(qPrintable(QStringLiteral("%1 pt").arg(points))) << points << -1;
        // A positive pixel size takes precedence and the points are ignored; the rows above pass
        // -1 to use their points.
        QTest::newRow("15 px") << -1.0 << 15;
    }
    void desktopPixelsAreTheFontsOwn()
    {
        QFETCH(double, points);
        QFETCH(int, pixels);
        const QFont before = QGuiApplication::font();
        QFont font = before;
        if (pixels > 0)
            font.setPixelSize(pixels);
        else
            font.setPointSizeF(points);
        QGuiApplication::setFont(font);
        const int measured = ViewPrefs::shared().desktopPixels();
        const int loaded = QFontInfo(QGuiApplication::font()).pixelSize();
        // Put back before the comparison, because a failed QCOMPARE returns at once and would
        // leave the changed font to later tests.
        QGuiApplication::setFont(before);
        QCOMPARE(measured, loaded);
    }

    void toolButtonFrames()
    {
        QQuickItem *button = make("ToolButton { property int runs: 0; symbol: \"archivebox\"; help: \"Archive (e)\";"
                                  " label: \"Archive\"; onClicked: runs++ }");
        QCOMPARE(button->width(), 34.0);
        QCOMPARE(button->height(), 30.0);
        // The corner of the frame, away from the glyph, takes the click too.
        click(button, QPointF(2, 2));
        QCOMPARE(button->property("runs").toInt(), 1);
        // The button already exists, so it must react to the setting as it changes: the label
        // makes it wider than 34 but no taller.
        Prefs::shared().setButtonLabels(true);
        QCOMPARE(button->height(), 30.0);
        QVERIFY(button->width() > 34.0);
    }

    void firstFitShowsTheFirstThatFits()
    {
        // `chosen` is the index of the first child that fits. At 250 the 300 is too wide and the
        // 200 fits, giving 1; at 80 none fits and the last, 2, is used; at 400 the first fits,
        // giving 0.
        QQuickItem *row = make("FirstFit { width: 250; height: 20\n"
                               "  Component { Item { implicitWidth: 300 } }\n"
                               "  Component { Item { implicitWidth: 200 } }\n"
                               "  Component { Item { implicitWidth: 100 } } }");
        QCOMPARE(row->property("chosen").toInt(), 1);
        row->setWidth(80);
        QCOMPARE(row->property("chosen").toInt(), 2);
        row->setWidth(400);
        QCOMPARE(row->property("chosen").toInt(), 0);
    }
};

QTEST_MAIN(TestKitViews)
#include "tst_kitviews.moc"
