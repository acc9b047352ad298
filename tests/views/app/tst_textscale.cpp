// The text scale changed while the real window is open, as Settings changes it: every text
// of the header, the list's title, the pills, the reader's header and toolbar, the calendar
// and the settings window takes the new size at once, without a restart, and is laid out
// again so that none is drawn over another, also after steps the window did not draw.
// A tooltip showing while the appearance changes takes the new colours at once. The menu
// bar, its menus and the tooltips follow the text size too.
#include "support/DrawnText.h"
#include "support/QuickWindow.h"
#include "support/RootWindow.h"
#include "calendar/Cal.h"
#include "calendar/CalState.h"
#include "mailbox/Mailbox.h"
#include "model/Theme.h"
#include "prefs/Prefs.h"
#include "views/app/MenuBarModel.h"
#include "views/app/MenuCommands.h"
#include "views/compose/DraftBuilders.h"
#include "views/calendar/CalendarView.h"
#include "views/kit/Look.h"
#include "views/main/Frame.h"

#include <QColor>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

using namespace DrawnText;

class TestTextScale : public QObject {
    Q_OBJECT
    QQmlApplicationEngine *qml = nullptr;
    QQuickWindow *window = nullptr;
    QQuickWindow *settings = nullptr;
    MenuCommands commands; // the menu bar's table, outliving the windows that read it

    // The settings window, made once and shown again as the program keeps it.
    bool openSettings()
    {
        if (!settings && !(settings = makeSettingsWindow(*qml, this)))
            return false;
        settings->show();
        return QTest::qWaitForWindowExposed(settings);
    }

    // The text size slider moved to `scale` a step at a time, as a drag moves it, in the
    // settings window over the main one, which is then shown again. A desktop may draw no
    // frame of a covered window (Xvfb does, so it is hidden here): the main window takes
    // in every step before it lays out again.
    bool slideCovered(double scale)
    {
        Prefs::shared().setSettingsTab(u"reading"_s);
        if (!openSettings())
            return false;
        auto *slider = drawnItem(settings->contentItem(), u"textScale"_s);
        if (!slider)
            return false;
        slider->forceActiveFocus();
        window->hide();
        for (int steps = 0; std::abs(Prefs::shared().textScale() - scale) > 0.001 && steps < 20; ++steps)
            QTest::keyClick(settings, Prefs::shared().textScale() < scale ? Qt::Key_Right : Qt::Key_Left);
        settings->close();
        window->show();
        return QTest::qWaitForWindowExposed(window) && std::abs(Prefs::shared().textScale() - scale) <= 0.001;
    }

    // The visible text under `item` whose words start with `start`; null when none does.
    static QQuickItem *textShowing(QQuickItem *item, const QString &start)
    {
        for (QQuickItem *child : item->childItems()) {
            if (!child->isVisible())
                continue;
            if (isText(child) && child->property("text").toString().startsWith(start))
                return child;
            if (QQuickItem *found = textShowing(child, start))
                return found;
        }
        return nullptr;
    }

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(u"qrc:/Tidewick/|TypeError|[Bb]inding loop|ReferenceError"_s)); }

    void initTestCase()
    {
        init();
        Prefs::shared().setTextScale(1.0);
        Mailbox::registerQml();
        Mailbox::shared().loadDemo();
        Prefs::shared().installRules(Mailbox::shared());
        Prefs::shared().setHiddenCalendars({});
        CalendarView::shared().use(&CalState::shared(), &Cal::shared());
        qml = new QQmlApplicationEngine(this);
        window = openRootWindow(*qml, this);
        QVERIFY(window);
    }
    void cleanupTestCase()
    {
        delete settings;
        settings = nullptr;
        delete qml;
        qml = nullptr;
    }
    void cleanup() { Prefs::shared().setTextScale(1.0); }

    // Each part of the window, shown, then the scale raised from 100 % to 140 % and
    // lowered to 85 %.
    void everyTextFollowsAChange_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("part");
        QTest::addColumn<bool>("covered");
        QTest::newRow("header") << u"inbox"_s << u"header"_s << false;
        QTest::newRow("list title") << u"inbox"_s << u"listTitle"_s << false;
        QTest::newRow("pills") << u"inbox"_s << u"pills"_s << false;
        QTest::newRow("reader header") << u"inbox"_s << u"messageHeader"_s << false;
        QTest::newRow("reader toolbar") << u"inbox"_s << u"readerToolbar"_s << false;
        QTest::newRow("calendar bar") << u"calendar"_s << u"calendarBar"_s << false;
        QTest::newRow("calendar") << u"calendar"_s << u"calendarPane"_s << false;
        QTest::newRow("settings window") << u"settings"_s << u"settings"_s << false;
        // The slider dragged in Settings while the window waits behind it, undrawn.
        QTest::newRow("list title, behind Settings") << u"inbox"_s << u"listTitle"_s << true;
    }
    void everyTextFollowsAChange()
    {
        QFETCH(QString, place);
        QFETCH(QString, part);
        QFETCH(bool, covered);
        Mailbox &box = Mailbox::shared();
        box.setSearch(QString());
        box.setFolder(place == "calendar"_L1 ? Folder::calendar : Folder::inbox);
        if (place == "inbox"_L1) {
            QTRY_VERIFY(!box.visible().isEmpty());
            box.setSelected(box.visible().first().id());
        }
        QQuickItem *shown = nullptr;
        if (place == "settings"_L1) {
            Prefs::shared().setSettingsTab(u"reading"_s);
            QVERIFY(openSettings());
            shown = settings->contentItem();
        } else {
            QTRY_VERIFY((shown = drawnItem(window->contentItem(), part)) && arrived(shown));
        }

        for (const double scale : {1.4, 0.85}) {
            QList<Sized> before;
            // Once the part has drawn its texts (the calendar reads its events first).
            QTRY_VERIFY2((before.clear(), collect(shown, before), before.size() >= 2), qPrintable(part));
            const double factor = scale / Prefs::shared().textScale();
            if (covered)
                QVERIFY(slideCovered(scale));
            else
                Prefs::shared().setTextScale(scale);
            QTRY_VERIFY2(notFollowing(before, factor).isEmpty(), qPrintable(notFollowing(before, factor).join(u'\n')));
            // Laid out again for the new size: no text is drawn over its neighbour.
            QTRY_VERIFY2(overlapping(shown).isEmpty(), qPrintable(overlapping(shown).join(u'\n')));
            QTRY_VERIFY2(spilling(shown).isEmpty(), qPrintable(spilling(shown).join(u'\n')));
            // The settings window grows to the room its panes need at the new size.
            if (settings && settings->isVisible())
                QTRY_VERIFY(settings->width() >= settings->minimumWidth() && settings->height() >= settings->minimumHeight());
            // The slider's value stays within its own room, clear of the slider.
            if (place == "settings"_L1) {
                const QQuickItem *percent = drawnItem(shown, u"textPercent"_s);
                QVERIFY(percent);
                QTRY_VERIFY2(percent->property("contentWidth").toReal() <= percent->width() + 0.5,
                             qPrintable(u"%1 in %2"_s.arg(percent->property("contentWidth").toReal()).arg(percent->width())));
            }
        }
        if (settings)
            settings->close();
    }

    // At the window's minimum width and the largest text size, the search field gives way
    // to the account chips in whole pixels, so that they are not scrolled.
    void chipsWholeAtTheNarrowest()
    {
        window->resize(1080, 680);
        Mailbox::shared().setFolder(Folder::inbox);
        Prefs::shared().setTextScale(1.4);
        QQuickItem *search = nullptr;
        QTRY_VERIFY((search = drawnItem(window->contentItem(), u"search"_s)) && search->width() < Frame::searchWidth);
        const QQuickItem *chips = drawnItem(window->contentItem(), u"chips"_s);
        QVERIFY(chips);
        QTRY_VERIFY2(chips->width() + 0.01 >= chips->property("contentWidth").toReal(),
                     qPrintable(u"%1 of %2"_s.arg(chips->width()).arg(chips->property("contentWidth").toReal())));
        window->resize(1380, 860);
    }

    // The controls' shared tooltip, showing over the window while the appearance is switched
    // (as the rail's appearance button does under the pointer), is drawn in the new look's
    // colours, not the ones it was shown with.
    void aShowingToolTipFollowsTheAppearance()
    {
        QQmlComponent component(qml);
        component.setData("import QtQuick\nimport QtQuick.Controls\n"
                          "Item { x: 300; y: 300; width: 40; height: 30; property bool shown; readonly property var tip: ToolTip.toolTip;"
                          "       ToolTip.text: \"Appearance\"; ToolTip.visible: shown }",
                          QUrl());
        std::unique_ptr<QObject> anchor(component.createWithInitialProperties({{u"parent"_s, QVariant::fromValue(window->contentItem())}}));
        QVERIFY2(anchor, qPrintable(component.errorString()));
        QObject *tip = anchor->property("tip").value<QObject *>();
        const Look *look = &Look::shared();
        QVERIFY(tip);
        anchor->setProperty("shown", true);
        QTRY_VERIFY(tip->property("opened").toBool());
        for (const Theme theme : {Theme::dark, Theme::light}) {
            Themes::apply(theme);
            QTRY_COMPARE(look->dark(), theme == Theme::dark);
            const QObject *palette = tip->property("palette").value<QObject *>();
            QVERIFY(palette);
            QTRY_COMPARE(palette->property("toolTipBase").value<QColor>(), look->card());
        }
        anchor->setProperty("shown", false);
        Themes::apply(Theme::autoTheme);
    }

    // The stock controls of the app's windows (the menu bar and its menus, the shared
    // tooltip) take the text size too, from the desktop's own size, and a menu opened
    // before a change stays as wide as its widest title and shortcut after it.
    void stockControlsFollowTheTextSize()
    {
        qml->rootContext()->setContextProperty(u"commands"_s, &commands);
        QQmlComponent component(qml);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Tidewick.Kit\nimport Tidewick.App\n"
                          "LookWindow { width: 600; height: 500; visible: true\n"
                          "    menuBar: MainMenuBar {}\n"
                          "    Item { objectName: \"anchor\"; x: 100; y: 400; width: 40; height: 30; property bool shown\n"
                          "           readonly property var tip: ToolTip.toolTip\n"
                          "           ToolTip.text: \"Appearance\"; ToolTip.visible: shown } }",
                          QUrl());
        std::unique_ptr<QObject> made(component.create());
        QVERIFY2(made, qPrintable(component.errorString()));
        auto *shown = qobject_cast<QQuickWindow *>(made.get());
        QVERIFY(shown && QTest::qWaitForWindowExposed(shown));
        QObject *anchor = made->findChild<QObject *>(u"anchor"_s);
        QObject *bar = made->property("menuBar").value<QObject *>();
        QVERIFY(anchor && bar);
        const QQmlListReference menus(bar, "menus");
        QObject *menu = nullptr;
        for (qsizetype index = 0; index < menus.count() && !menu; ++index)
            if (menus.at(index)->property("title") == u"Message"_s)
                menu = menus.at(index);
        QVERIFY(menu);
        const auto pixels = [](const QObject *control) { return control->property("font").value<QFont>().pixelSize(); };
        const int desktop = QFontInfo(QGuiApplication::font()).pixelSize();
        QVERIFY(desktop > 0);
        for (const double scale : {1.0, 1.4, 0.85}) {
            Prefs::shared().setTextScale(scale);
            anchor->setProperty("shown", true);
            const QObject *tip = anchor->property("tip").value<QObject *>();
            QVERIFY(tip);
            QTRY_VERIFY(tip->property("opened").toBool());
            for (const QObject *control : {static_cast<const QObject *>(bar), tip})
                QTRY_VERIFY2(std::abs(pixels(control) - desktop * scale) < 1,
                             qPrintable(u"%1: %2 px at %3"_s.arg(QString::fromLatin1(control->metaObject()->className())).arg(pixels(control)).arg(scale)));
            anchor->setProperty("shown", false);
            QMetaObject::invokeMethod(menu, "open");
            QTRY_VERIFY(menu->property("opened").toBool());
            // Each title clear of its shortcut, and both within the menu.
            QQuickItem *items = menu->property("contentItem").value<QQuickItem *>();
            QVERIFY(items);
            QTRY_VERIFY2(overlapping(items).isEmpty(), qPrintable(overlapping(items).join(u'\n')));
            QTRY_VERIFY2(spilling(items).isEmpty(), qPrintable(spilling(items).join(u'\n')));
            QMetaObject::invokeMethod(menu, "close");
            QTRY_VERIFY(!menu->property("visible").toBool());
        }
    }

    // The labels once cut at the largest text and the window's minimum width, each whole or
    // ending in "…", none reaching past its box or drawn over another: the reply's recipient
    // beside "Cc Bcc", the calendar's event titles (wrapped between words only), the event
    // editor's Calendar menu, the Then of a rule beside its action menu, the default-app
    // row of General, and the tray panel's buttons.
    void labelsWholeAtTheLargestTextAndTheNarrowestWindow()
    {
        window->resize(1080, 680);
        Prefs::shared().setTextScale(1.4);
        Mailbox &box = Mailbox::shared();
        box.setSearch(QString());
        box.setFolder(Folder::inbox);
        QTRY_VERIFY(!box.visible().isEmpty());
        const QList<Mail> rows = box.visible();
        const auto marisol = std::find_if(rows.cbegin(), rows.cend(), [](const Mail &m) { return m.fromName == u"Marisol from Pennrook"_s; });
        QVERIFY(marisol != rows.cend());
        box.setSelected(marisol->id());
        Keys::reply(box, *marisol, false);
        QQuickItem *to = nullptr;
        QTRY_VERIFY((to = drawnItem(window->contentItem(), u"replyTo"_s)) && arrived(to) && !to->hasActiveFocus());
        const QString addresses = to->property("addresses").toString();
        QVERIFY(addresses.startsWith(u"Marisol from Pennrook"_s));
        QTRY_VERIFY2(to->property("contentWidth").toReal() <= to->width() - to->property("leftPadding").toReal() -
                                                                 to->property("rightPadding").toReal() + 0.5,
                     qPrintable(to->property("text").toString()));
        const QString shown = to->property("text").toString();
        QVERIFY2(shown == addresses || (shown.endsWith(u'…') && addresses.startsWith(shown.chopped(1))), qPrintable(shown));
        box.setDraft(std::nullopt);

        // Event titles in the week: inside their blocks, and broken only between words.
        box.setFolder(Folder::calendar);
        CalState::shared().setModeName(u"week"_s);
        QList<QQuickItem *> titles;
        const std::function<void(QQuickItem *)> gather = [&](QQuickItem *under) {
            for (QQuickItem *child : under->childItems()) {
                if (!child->isVisible())
                    continue;
                if (child->objectName() == u"eventTitle"_s)
                    titles.append(child);
                gather(child);
            }
        };
        QTRY_VERIFY((titles.clear(), gather(window->contentItem()), !titles.isEmpty()));
        QTest::qWait(200); // laid out at this width
        titles.clear();
        gather(window->contentItem());
        for (const QQuickItem *title : std::as_const(titles)) {
            const QString text = title->property("text").toString();
            QVERIFY2(title->property("contentWidth").toReal() <= title->width() + 0.5, qPrintable(text));
            if (title->property("lineCount").toInt() > 1) {
                const QFontMetricsF metrics(title->property("font").value<QFont>());
                for (const QString &word : text.split(u' ', Qt::SkipEmptyParts))
                    QVERIFY2(metrics.horizontalAdvance(word) <= title->width(), qPrintable(text + u" wraps inside "_s + word));
            }
        }

        // The event editor's Calendar menu names the calendar, no dot left hanging.
        CalState::shared().newEvent();
        QQuickItem *calendarMenu = nullptr;
        QTRY_VERIFY((calendarMenu = drawnItem(window->contentItem(), u"calendarMenu"_s)) && arrived(calendarMenu));
        const QString face = calendarMenu->property("faceTitle").toString();
        QVERIFY2(!face.trimmed().endsWith(u'·'), qPrintable(face));
        QVERIFY2(spilling(calendarMenu).isEmpty(), qPrintable(spilling(calendarMenu).join(u'\n')));
        CalState::shared().close();

        // Rules: the Then word ends before its action menu starts.
        Prefs::shared().setSettingsTab(u"rules"_s);
        QVERIFY(openSettings());
        QQuickItem *add = nullptr;
        QTRY_VERIFY((add = drawnItem(settings->contentItem(), u"addRule"_s)) && arrived(add));
        QMetaObject::invokeMethod(add, "clicked");
        QQuickItem *rule = nullptr;
        QTRY_VERIFY((rule = drawnItem(settings->contentItem(), u"rule 0"_s)));
        QQuickItem *action = drawnItem(rule, u"action"_s);
        QVERIFY(action);
        const QQuickItem *then = textShowing(rule, u"Then"_s);
        QVERIFY(then);
        QTRY_VERIFY2(inked(then).right() <= action->mapRectToScene(action->boundingRect()).left() + 0.5,
                     qPrintable(where(inked(then)) + u" against "_s + where(action->mapRectToScene(action->boundingRect()))));

        // General: the default-app row keeps its explanation in at most two lines.
        settings->close();
        Prefs::shared().setSettingsTab(u"general"_s);
        QVERIFY(openSettings());
        QQuickItem *defaultRow = nullptr;
        QTRY_VERIFY((defaultRow = drawnItem(settings->contentItem(), u"defaultRow"_s)));
        const QQuickItem *detail = textShowing(defaultRow, u"Email links"_s);
        QVERIFY(detail);
        QTRY_VERIFY2(detail->property("lineCount").toInt() <= 2, qPrintable(QString::number(detail->width())));
        QVERIFY2(overlapping(defaultRow).isEmpty(), qPrintable(overlapping(defaultRow).join(u'\n')));
        QVERIFY2(spilling(defaultRow).isEmpty(), qPrintable(spilling(defaultRow).join(u'\n')));
        settings->close();

        // The tray panel: both buttons whole inside it.
        MenuBarModel inbox(box);
        qml->rootContext()->setContextProperty(u"inbox"_s, &inbox);
        QQmlComponent component(qml, QUrl(u"qrc:/Tidewick/App/MenuBarPanel.qml"_s));
        std::unique_ptr<QQuickWindow> panel(qobject_cast<QQuickWindow *>(component.create(qml->rootContext())));
        QVERIFY2(panel, qPrintable(component.errorString()));
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        QQuickItem *buttons = drawnItem(panel->contentItem(), u"panelButtons"_s);
        QVERIFY(buttons);
        const QQuickItem *open = textShowing(buttons, u"Open Tidewick"_s);
        QVERIFY(open);
        QTRY_VERIFY2(within(inked(open), QRectF(QPointF(0, 0), panel->size())), qPrintable(where(inked(open))));
        QVERIFY2(spilling(buttons).isEmpty(), qPrintable(spilling(buttons).join(u'\n')));
        panel->close();
        box.setFolder(Folder::inbox);
        window->resize(1380, 860);
    }

    // A long answer to a check for updates wraps inside its dialog at either size, and the
    // dialog takes its width without reading it back from the wrapped text.
    void theUpdateDialogWrapsItsText()
    {
        QQmlComponent component(qml, QUrl(u"qrc:/Tidewick/App/UpdateDialog.qml"_s));
        for (const double scale : {1.0, 1.4}) {
            Prefs::shared().setTextScale(scale);
            QObject *dialog = component.createWithInitialProperties({{u"parent"_s, QVariant::fromValue(window->contentItem())}});
            QVERIFY2(dialog, qPrintable(component.errorString()));
            dialog->setProperty("text", u"A newer version, 0.2.0, is ready. It is installed the next time Tidewick starts; "
                                        u"until then the one you have keeps running."_s);
            QMetaObject::invokeMethod(dialog, "open");
            QTRY_VERIFY(dialog->property("opened").toBool());
            QQuickItem *label = nullptr;
            for (QQuickItem *item : dialog->property("contentItem").value<QQuickItem *>()->childItems())
                if (item->property("wrapMode").isValid())
                    label = item;
            QVERIFY(label);
            QVERIFY(label->property("lineCount").toInt() > 1);
            QVERIFY(label->width() <= dialog->property("availableWidth").toReal() + 0.5);
            QVERIFY(spilling(label->parentItem()).isEmpty());
            delete dialog;
        }
    }
};

QTEST_MAIN(TestTextScale)
#include "tst_textscale.moc"
