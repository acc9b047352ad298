// Flows of the real window that cross its modules, clicked as a user clicks them over the
// demo mailbox, with the calls the program installs at start. No QML warning may be printed
// on the way.
#include "support/DemoChatHost.h"
#include "support/QuickWindow.h"
#include "support/RootWindow.h"
#include "ask/Chat.h"
#include "mailbox/Mailbox.h"
#include "prefs/Prefs.h"
#include "time/Timers.h"
#include "views/app/MenuBarModel.h"
#include "views/app/Palette.h"
#include "views/ask/AskPage.h"
#include "views/list/MailList.h"
#include "views/main/Frame.h"
#include "views/main/Keys.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

class TestRootFlows : public QObject {
    Q_OBJECT
    QQmlApplicationEngine *qml = nullptr;
    QQuickWindow *window = nullptr;
    DemoChatHost host;
    Chat chat;
    QQuickWindow *settings = nullptr;

    QQuickItem *shown(const QString &name) { return drawnItem(window->contentItem(), name); }
    // Clicks the middle of the visible item named `name`; false when there is none.
    bool click(const QString &name)
    {
        QQuickItem *item = nullptr;
        if (!QTest::qWaitFor([&] { return (item = shown(name)) && arrived(item); }, 5000))
            return false;
        QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    }

    // Shows the settings window, made once and shown again as the program keeps it, with
    // the keys.
    bool openSettings()
    {
        if (!settings && !(settings = makeSettingsWindow(*qml, this)))
            return false;
        settings->show();
        settings->requestActivate();
        return QTest::qWaitForWindowActive(settings);
    }

private slots:
    // Any warning of a view fails the step it comes in.
    void init() { QTest::failOnWarning(QRegularExpression(u"qrc:/Tidewick/|TypeError|[Bb]inding loop|ReferenceError"_s)); }

    void initTestCase()
    {
        init();
        Mailbox::registerQml();
        Mailbox::shared().loadDemo();
        // As the program wires the settings and timed mail into the list.
        Prefs::shared().installRules(Mailbox::shared());
        MailList::shared().hooks.stopWaiting = &Timers::stopWaiting;
        // The Ask tab and the palette's place commands, as the program wires them.
        chat.setHost(&host);
        AskPage::install(chat, Mailbox::shared(), nullptr);
        const auto showing = [this] { return chat.open() && chat.asking(); };
        Keys::hooks().chatShowing = showing;
        Frame::hooks().setChatOpen = [this](bool open) { chat.setOpen(open); };
        Frame::hooks().showChat = [this] { chat.show(); };
        Frame::hooks().asking = [this] { return chat.asking(); };
        Frame::hooks().watchChat = [this](QObject *frame, std::function<void()> changed) {
            connect(&chat, &Chat::openChanged, frame, std::move(changed));
        };
        Palette::hooks().askShowing = showing;
        Palette::hooks().asking = [this] { return chat.asking(); };
        Palette::hooks().calendar = [] {
            Mailbox::shared().setSearch(QString());
            Mailbox::shared().setFolder(Folder::calendar);
        };
        Mailbox::shared().hooks.closeChat = [this] { chat.setOpen(false); };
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

    // The settings window closes by Ctrl+W and by Escape, as the program makes it.
    void settingsWindowCloses_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    }
    void settingsWindowCloses()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QVERIFY(openSettings());
        QTest::keyClick(settings, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(!settings->isVisible());
        QVERIFY(window->isVisible());
    }

    // Escape in an open menu of a pane closes the menu alone; the next one the window.
    void escapeClosesAnOpenMenuFirst()
    {
        Prefs::shared().setSettingsTab(u"advanced"_s);
        QVERIFY(openSettings());
        QQuickItem *menu = nullptr;
        QTRY_VERIFY((menu = drawnItem(settings->contentItem(), u"autoAdvance"_s)) && arrived(menu));
        QTest::mouseClick(settings, Qt::LeftButton, {}, menu->mapToScene(QPointF(menu->width() / 2, menu->height() / 2)).toPoint());
        const auto option = [this] { return drawnItem(settings->contentItem(), u"option0"_s); };
        QTRY_VERIFY(option());
        // Once the open menu has the keys (the window's own root holds every item, and
        // having the keys there is not the menu having them).
        QTRY_VERIFY([&] {
            for (QQuickItem *item = option(); item && item != settings->contentItem(); item = item->parentItem())
                if (item == settings->activeFocusItem())
                    return true;
            return false;
        }());
        QTest::keyClick(settings, Qt::Key_Escape);
        QTRY_VERIFY(!option());
        QVERIFY(settings->isVisible());
        QTest::keyClick(settings, Qt::Key_Escape);
        QTRY_VERIFY(!settings->isVisible());
    }

    // Waiting On offers "Clear all"; it asks first, and Clear takes every thread off the
    // place, which then shows its empty state and no control.
    void clearAllInWaitingOn()
    {
        Mailbox &box = Mailbox::shared();
        Prefs::shared().setNotWaiting({});
        box.setFolder(Folder::waiting);
        const QList<Mail> waiting = box.visible();
        QVERIFY2(!waiting.isEmpty(), "the demo mailbox has nobody to wait on");
        QVERIFY(click(u"clearAll"_s));
        QTRY_VERIFY(shown(u"clearQuestion"_s));
        QCOMPARE(shown(u"clearQuestion"_s)->property("text").toString(), u"Clear %1?"_s.arg(waiting.size()));
        QVERIFY(!shown(u"clearAll"_s));

        // Cancel keeps every thread.
        QVERIFY(click(u"clearCancel"_s));
        QTRY_VERIFY(shown(u"clearAll"_s));
        QCOMPARE(box.visible().size(), waiting.size());

        QVERIFY(click(u"clearAll"_s));
        QVERIFY(click(u"clearConfirm"_s));
        QTRY_VERIFY(box.visible().isEmpty());
        for (const Mail &mail : waiting)
            QVERIFY(Prefs::shared().notWaiting().contains(mail.id()));
        QTRY_VERIFY(!shown(u"waitingControl"_s));
        QVERIFY(!shown(u"clearAll"_s) && !shown(u"clearQuestion"_s));

        // Elsewhere there is no such control.
        Prefs::shared().setNotWaiting({});
        box.setFolder(Folder::sent);
        QTRY_VERIFY(shown(u"pill-waiting"_s));
        QVERIFY(!shown(u"clearAll"_s));
        box.setFolder(Folder::waiting);
        QTRY_VERIFY(shown(u"clearAll"_s));
        box.setFolder(Folder::inbox);
    }

    // With the Ask tab open, the palette's Calendar shows the calendar in its place.
    void paletteCalendarOverAsk()
    {
        Mailbox &box = Mailbox::shared();
        box.setFolder(Folder::inbox);
        chat.show();
        QTRY_VERIFY(shown(u"askView"_s));
        QVERIFY(!shown(u"calendarPane"_s));
        box.setPalette(true);
        QTRY_VERIFY(shown(u"paletteRow"_s));
        QQuickItem *rows = shown(u"paletteRows"_s);
        QVERIFY(rows);
        QQuickItem *calendar = nullptr;
        QTRY_VERIFY([&] {
            for (QQuickItem *row : rows->property("contentItem").value<QQuickItem *>()->childItems())
                if (row->objectName() == u"paletteRow"_s && row->property("modelData").toMap().value(u"title"_s) == u"Calendar"_s)
                    calendar = row;
            return calendar != nullptr;
        }());
        QTRY_VERIFY(arrived(calendar));
        QTest::mouseClick(window, Qt::LeftButton, {}, calendar->mapToScene(QPointF(calendar->width() / 2, calendar->height() / 2)).toPoint());
        QTRY_VERIFY(shown(u"calendarPane"_s));
        QVERIFY(!chat.open());
        QVERIFY(!shown(u"askView"_s));
        QCOMPARE(box.folder(), Folder::calendar);
        box.setFolder(Folder::inbox);
    }

    // Filtered to a few commands, the palette shows every row whole, the last one too.
    void paletteShowsItsLastRowWhole_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("one row") << u"toggle theme"_s;
        QTest::newRow("a few rows") << u"go to s"_s;
    }
    void paletteShowsItsLastRowWhole()
    {
        QFETCH(QString, query);
        Mailbox &box = Mailbox::shared();
        box.setFolder(Folder::inbox);
        box.setPalette(true);
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = shown(u"paletteQuery"_s)) && field->hasActiveFocus());
        for (const QChar c : query)
            QTest::keyClick(window, c.toLatin1());
        QQuickItem *rows = shown(u"paletteRows"_s);
        QVERIFY(rows);
        const auto drawn = [&] {
            QList<QQuickItem *> out;
            for (QQuickItem *row : rows->property("contentItem").value<QQuickItem *>()->childItems())
                if (row->objectName() == u"paletteRow"_s && row->isVisible())
                    out.append(row);
            return out;
        };
        QTRY_VERIFY(!drawn().isEmpty() && drawn().size() == rows->property("count").toInt());
        QVERIFY2(rows->height() < 360, "the query leaves few enough rows to show them all");
        const QRectF view(0, 0, rows->width(), rows->height());
        QTRY_VERIFY([&] {
            for (QQuickItem *row : drawn())
                if (!view.contains(row->mapRectToItem(rows, QRectF(0, 0, row->width(), row->height()))))
                    return false;
            return true;
        }());
        box.setPalette(false);
        QTRY_VERIFY(!shown(u"paletteRows"_s));
    }

    // A scrolled settings pane passes below a rule under the title, clipped there.
    void settingsPaneScrollsBelowItsTitle()
    {
        Prefs::shared().setSettingsTab(u"general"_s);
        QVERIFY(openSettings());
        QQuickItem *pane = nullptr;
        QTRY_VERIFY((pane = drawnItem(settings->contentItem(), u"pane"_s)) && pane->property("item").value<QQuickItem *>());
        QQuickItem *page = pane->property("item").value<QQuickItem *>();
        QQuickItem *header = drawnItem(settings->contentItem(), u"header"_s);
        QQuickItem *rule = drawnItem(settings->contentItem(), u"titleRule"_s, false);
        QVERIFY(header && rule);
        QVERIFY(!rule->isVisible());
        page->setProperty("contentY", 120);
        QTRY_VERIFY(rule->isVisible());
        const QRectF title = header->mapRectToScene(QRectF(0, 0, header->width(), header->height()));
        const QRectF shownPane = pane->mapRectToScene(QRectF(0, 0, pane->width(), pane->height()));
        QVERIFY(pane->clip());
        QVERIFY(shownPane.top() >= title.bottom());
        QCOMPARE(rule->mapRectToScene(QRectF(0, 0, rule->width(), rule->height())).top(), shownPane.top());
        page->setProperty("contentY", 0);
        QTRY_VERIFY(!rule->isVisible());
        settings->close();
    }

    // The tray icon's panel is edged all round and goes away with Escape.
    void trayPanelHasAnEdgeAndClosesWithEscape()
    {
        MenuBarModel inbox(Mailbox::shared());
        qml->rootContext()->setContextProperty(u"inbox"_s, &inbox);
        QQmlComponent component(qml, QUrl(u"qrc:/Tidewick/App/MenuBarPanel.qml"_s));
        std::unique_ptr<QQuickWindow> panel(qobject_cast<QQuickWindow *>(component.create(qml->rootContext())));
        QVERIFY2(panel, qPrintable(component.errorString()));
        panel->show();
        panel->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(panel.get()));
        QQuickItem *edge = drawnItem(panel->contentItem(), u"panelEdge"_s);
        QVERIFY(edge);
        QTRY_COMPARE(edge->mapRectToScene(QRectF(0, 0, edge->width(), edge->height())), QRectF(QPointF(0, 0), panel->size()));
        QCOMPARE(edge->property("border").value<QObject *>()->property("width").toInt(), 1);
        QTest::keyClick(panel.get(), Qt::Key_Escape);
        QTRY_VERIFY(!panel->isVisible());
    }
};

QTEST_MAIN(TestRootFlows)
#include "tst_rootflows.moc"
