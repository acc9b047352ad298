/*
 * Tests desktop notifications and the launcher badge over a real session bus. StubNotifications
 * plays the notification server on a connection of its own, so calls and signals cross the bus as
 * they would between two programs. The tests set its capabilities, post through the Notifications
 * layer, and look at what arrived or send signals back. They share the one stub server and run in
 * order: the first needs the bus without a server and then starts it for the rest.
 */
#include "platform/LauncherEntry.h"
#include "platform/Notifications.h"
#include "support/StubNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

// What a dock hears of the launcher badge.
class Dock : public QObject {
    Q_OBJECT
public:
    // Holds the latest update only; each signal overwrites both fields.
    QString uri;
    QVariantMap properties;
public slots:
    void update(const QString &appUri, const QVariantMap &props)
    {
        uri = appUri;
        properties = props;
    }
};

class TestDesktopBus : public QObject {
    Q_OBJECT
    QDBusConnection m_stubBus{StubNotifications::bus()};
    // Lives as long as the test object, so later tests set caps and clear shown themselves before
    // they post.
    StubNotifications m_server;

    // The body holds an ampersand and tags, so that escaped and plain text can be told apart. The
    // first field is the id that comes back with the user's answers.
    Notifications::Request request()
    {
        return {"a@x/17",
                "Ann <ann@x>",
                "Lunch & <b>plans</b>",
                "email.arrived",
                {{"archive", "Archive"}, {"read", "Mark as Read"}},
                Notifications::Action{"reply", "Reply"},
                "Send",
                "Reply"};
    }

private slots:
    void initTestCase() { QVERIFY2(m_stubBus.isConnected(), "the tests run on a private session bus"); }

    // Before any server is there nothing is shown and nothing fails; once one appears,
    // the next post reaches it.
    void silentWithoutServer()
    {
        // A server already on this bus would answer the post below and spoil the case without one.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(StubNotifications::service));
        Notifications layer(QDBusConnection::sessionBus());
        layer.post(request());
        // Nothing is expected to arrive, so there is no condition to wait for. The pause just
        // gives a failed call time to come back.
        QTest::qWait(300);
        QVERIFY(layer.capabilities().isEmpty());

        m_server.caps = {"actions", "body"};
        QVERIFY(m_server.serve());
        layer.post(request());
        // One, not two: the post made before the server existed is not sent again later.
        QTRY_COMPARE(m_server.shown.size(), 1);
    }

    void presentation_data()
    {
        QTest::addColumn<QStringList>("caps");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("actions");
        // The action list alternates key and label, led by the "default" pair. The body is escaped
        // only for a server that reads markup; for the others "&amp;" would show up as typed.
        QTest::newRow("markup, actions, inline reply")
            << QStringList{"actions", "body", "body-markup", "inline-reply"} << "Lunch &amp; &lt;b&gt;plans&lt;/b&gt;"
            << QStringList{"default", "", "archive", "Archive", "read", "Mark as Read", "inline-reply", "Reply"};
        // Without an inline field the reply action is left out altogether, not offered as an
        // ordinary button.
        QTest::newRow("plain body, no reply field") << QStringList{"actions", "body"} << "Lunch & <b>plans</b>"
                                                    << QStringList{"default", "", "archive", "Archive", "read",
                                                                   "Mark as Read"};
        QTest::newRow("no buttons") << QStringList{"body"} << "Lunch & <b>plans</b>" << QStringList{};
    }
    void presentation()
    {
        QFETCH(QStringList, caps);
        QFETCH(QString, body);
        QFETCH(QStringList, actions);
        m_server.caps = caps;
        m_server.shown.clear();
        Notifications layer(QDBusConnection::sessionBus());
        layer.post(request());
        layer.post(request());
        QTRY_COMPARE(m_server.shown.size(), 2);
        // The first post is the one examined. It was made right after the layer was built, so even
        // that one must be shaped by the server's capabilities.
        const auto &shown = m_server.shown.first();
        QCOMPARE(shown.summary, "Ann <ann@x>");
        QCOMPARE(shown.body, body);
        QCOMPARE(shown.actions, actions);
        QCOMPARE(shown.hints.value("category").toString(), "email.arrived");
        QCOMPARE(shown.hints.contains("x-kde-reply-placeholder-text"), caps.contains("inline-reply"));
    }

    void answers()
    {
        m_server.caps = {"actions", "body", "inline-reply"};
        m_server.shown.clear();
        Notifications layer(QDBusConnection::sessionBus());
        QSignalSpy acted(&layer, &Notifications::actionInvoked);
        QSignalSpy replied(&layer, &Notifications::replied);
        layer.post(request());
        QTRY_COMPARE(m_server.shown.size(), 1);
        // The server's number for the notification. Signals carry this number, and the layer has
        // to turn it back into "a@x/17".
        const uint id = StubNotifications::idOf(0);
        QTest::qWait(100); // the id reaches the layer with the answer to Notify

        m_server.emitSignal("ActionInvoked", {id, QString("read")});
        QTRY_COMPARE(acted.size(), 1);
        QCOMPARE(acted.first(), (QVariantList{"a@x/17", "read"}));

        // The reply field's own action key is not a button press; its text comes apart.
        m_server.emitSignal("ActionInvoked", {id, QString("inline-reply")});
        m_server.emitSignal("NotificationReplied", {id, QString("See you at one")});
        QTRY_COMPARE(replied.size(), 1);
        QCOMPARE(replied.first(), (QVariantList{"a@x/17", "See you at one"}));

        // Another program's notification, and one of ours after it closed, are not ours to act on.
        m_server.emitSignal("ActionInvoked", {uint(999), QString("archive")});
        // The close must come before the next action: it is what makes the layer forget the
        // number.
        m_server.emitSignal("NotificationClosed", {id, uint(2)});
        m_server.emitSignal("ActionInvoked", {id, QString("archive")});
        QTest::qWait(200);
        // Still the single "read" press: the reply key, the foreign number and the closed
        // notification have added nothing.
        QCOMPARE(acted.size(), 1);
    }

    void launcherBadge()
    {
        Dock dock;
        // Only signals from this process's own session connection are matched, so another
        // program's badge cannot disturb the test. The empty path accepts any object path.
        QVERIFY(m_stubBus.connect(QDBusConnection::sessionBus().baseService(), QString(), "com.canonical.Unity.LauncherEntry", "Update", &dock,
                                  SLOT(update(QString, QVariantMap))));
        // A call answered by the bus after the match rule: the rule is in place before
        // the first signal goes out.
        QVERIFY(m_stubBus.interface()->isServiceRegistered("org.freedesktop.DBus"));
        LauncherEntry::setCount(12);
        QTRY_COMPARE(dock.properties.value("count").toLongLong(), 12);
        QCOMPARE(dock.uri, "application://app.tidewick.Tidewick.desktop");
        QCOMPARE(dock.properties.value("count-visible").toBool(), true);

        LauncherEntry::setCount(0);
        // A count of zero hides the badge. The flag was true just before, so this waits for the
        // second signal and cannot pass on the first.
        QTRY_COMPARE(dock.properties.value("count-visible").toBool(), false);
    }
};

QTEST_GUILESS_MAIN(TestDesktopBus)
#include "tst_desktopbus.moc"
