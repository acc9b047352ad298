// Flows of the real window that cross its modules, clicked as a user clicks them over the
// demo mailbox, with the calls the program installs at start. No QML warning may be printed
// on the way.
#include "support/QuickWindow.h"
#include "support/RootWindow.h"
#include "mailbox/Mailbox.h"
#include "prefs/Prefs.h"
#include "time/Timers.h"
#include "views/list/MailList.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

class TestRootFlows : public QObject {
    Q_OBJECT
    QQmlApplicationEngine *qml = nullptr;
    QQuickWindow *window = nullptr;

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

private slots:
    void initTestCase()
    {
        QTest::failOnWarning(QRegularExpression(u"qrc:/Tidewick/|TypeError|[Bb]inding loop|ReferenceError"_s));
        Mailbox::registerQml();
        Mailbox::shared().loadDemo();
        // As the program wires the settings and timed mail into the list.
        Prefs::shared().installRules(Mailbox::shared());
        MailList::shared().hooks.stopWaiting = &Timers::stopWaiting;
        qml = new QQmlApplicationEngine(this);
        window = openRootWindow(*qml, this);
        QVERIFY(window);
    }
    void cleanupTestCase()
    {
        delete qml;
        qml = nullptr;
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
};

QTEST_MAIN(TestRootFlows)
#include "tst_rootflows.moc"
