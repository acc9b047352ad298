#include "actions/Actions.h"
#include "actions/Notify.h"
#include "actions/StandInServices.h"
#include "mailbox/Mailbox.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/Notifications.h"
#include "support/StubNotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusConnection>
#include <QTest>

using namespace std::chrono_literals;

// What a dock hears of the launcher badge.
class Dock : public QObject {
    Q_OBJECT
public:
    // No real badge is negative, so a comparison can't pass before an update has arrived.
    qint64 count = -1;
public slots:
    void update(const QString &, const QVariantMap &properties)
    {
        // A hidden badge counts as 0, whatever number comes with it.
        count = properties.value("count-visible").toBool() ? properties.value("count").toLongLong() : 0;
    }
};

class TestNotify : public QObject {
    Q_OBJECT
    TestClock m_clock;
    StubNotifications m_server;
    Dock m_dock;
    QStringList m_serverLog;
    StandInServices m_services;
    // While null, sends succeed; otherwise onSend throws it after logging the attempt.
    std::exception_ptr m_sendError;

    // Gid and thread are equal, so different numbers give separate conversations. Number 1 has no
    // sender name, and the others carry markup characters that must reach the summary unchanged.
    Mail row(int n, int minutesAgo)
    {
        Mail mail;
        mail.account = "a@x";
        mail.gid = QString("g%1").arg(n);
        mail.thread = mail.gid;
        mail.fromName = n == 1 ? QString() : QString("Sender <%1> & co").arg(n);
        mail.fromEmail = QString("s%1@y").arg(n);
        mail.subject = "Subject";
        mail.labels = {"INBOX", "UNREAD"};
        mail.date = m_clock.now().addSecs(-60 * minutesAgo);
        return mail;
    }

private slots:
    void initTestCase()
    {
        Clock::setShared(&m_clock);
        m_server.caps = {"actions", "body", "inline-reply"};
        QVERIFY(m_server.serve());
        // Other test processes on the shared private bus send badge counts of their own:
        // hear only this process.
        QVERIFY(StubNotifications::bus().connect(QDBusConnection::sessionBus().baseService(), QString(), "com.canonical.Unity.LauncherEntry", "Update",
                                                 &m_dock, SLOT(update(QString, QVariantMap))));
        // Waits for an answer from the bus, which handles a connection's messages in order: the
        // subscription above is in place before any badge goes out.
        QVERIFY(StubNotifications::bus().interface()->isServiceRegistered("org.freedesktop.DBus"));
        Notify::setup();
        Mailbox::shared().hooks.badgeUpdate = &Notify::updateBadge;
        m_services.onModify = [this](Mail mail, Actions::Labels add, Actions::Labels remove) -> QCoro::Task<> {
            QStringList added(add.begin(), add.end()), removed(remove.begin(), remove.end());
            m_serverLog << QString("modify %1 +%2 -%3").arg(mail.gid, added.join(','), removed.join(','));
            co_return;
        };
        m_services.onSend = [this](Draft draft) -> QCoro::Task<> {
            m_serverLog << "send " + draft.body;
            if (m_sendError)
                std::rethrow_exception(m_sendError);
            co_return;
        };
        Notify::hooks().replyDraft = [](const Mail &mail, const QString &text) {
            Draft draft;
            draft.from = mail.account;
            draft.to = mail.fromEmail;
            draft.replyTo = mail;
            draft.body = text;
            return std::optional(draft);
        };
    }
    // The clock is a member of this object, so the shared pointer must not outlive it.
    void cleanupTestCase() { Clock::setShared(nullptr); }

    // Ten new messages and one that came too late: five notifications, the first five
    // new ones in order, with archive, read and a reply field; the badge counts all.
    void postsAtMostFive()
    {
        // Sixteen minutes old: too late for a notification, yet still unread, so the badge is 1 +
        // 10 = 11.
        QList<Mail> mails{row(0, 16)};
        for (int n = 1; n <= 10; ++n)
            mails.append(row(n, 1));
        Mailbox::shared().setMails(mails);
        QTRY_COMPARE(m_dock.count, 11);
        Notify::post(mails);
        QTRY_COMPARE(m_server.shown.size(), 5);
        // The wait above ends at the fifth notification; this pause gives a wrong sixth time to
        // show up.
        QTest::qWait(200);
        QCOMPARE(m_server.shown.size(), 5);
        QCOMPARE(m_server.shown[0].summary, "s1@y"); // no name: the address
        QCOMPARE(m_server.shown[1].summary, "Sender <2> & co");
        QCOMPARE(m_server.shown[4].summary, "Sender <5> & co");
        // Keys and labels alternate in one flat list; "default" has an empty label.
        QCOMPARE(m_server.shown[0].actions, (QStringList{"default", "", "archive", "Archive", "read", "Mark as Read",
                                                         "inline-reply", "Reply"}));
    }

    // No reply field while nothing can build the reply: typed text would be lost.
    void noReplyFieldWithoutABuilder()
    {
        // The builder goes back only once the notification has arrived, and the reply case below
        // needs it.
        const auto builder = std::exchange(Notify::hooks().replyDraft, nullptr);
        const qsizetype before = m_server.shown.size();
        const QList<Mail> mails{row(20, 1)};
        Notify::post(mails);
        QTRY_COMPARE(m_server.shown.size(), before + 1);
        Notify::hooks().replyDraft = builder;
        QCOMPARE(m_server.shown.last().actions, (QStringList{"default", "", "archive", "Archive", "read", "Mark as Read"}));
    }

    void readFromTheNotification()
    {
        // Positions count from 0 as in `shown`, so 1 is mail g2.
        m_server.emitSignal("ActionInvoked", {StubNotifications::idOf(1), QString("read")});
        QTRY_COMPARE(m_serverLog, QStringList{"modify g2 + -UNREAD"});
        QTRY_COMPARE(m_dock.count, 10);
    }

    void replyFailsIntoADraft()
    {
        m_serverLog.clear();
        m_sendError = std::make_exception_ptr(TextFailure("The server said no."));
        // A blank reply must send nothing: the log below holds only the second text.
        m_server.emitSignal("NotificationReplied", {StubNotifications::idOf(2), QString("   \n ")});
        m_server.emitSignal("NotificationReplied", {StubNotifications::idOf(2), QString("On my way")});
        QTRY_COMPARE(m_serverLog, QStringList{"send On my way"});
        QTRY_VERIFY(Mailbox::shared().toast());
        QCOMPARE(Mailbox::shared().toast()->text, "Couldn't send the reply (kept as a draft): The server said no.");
        QCOMPARE(Mailbox::shared().drafts().value("a@x/g3").body, "On my way");
        QCOMPARE(m_dock.count, 10); // still unread

        m_sendError = nullptr;
        m_server.emitSignal("NotificationReplied", {StubNotifications::idOf(3), QString("Thanks")});
        // The failure toast is still up at first, so this retries until the new text replaces it.
        QTRY_COMPARE(Mailbox::shared().toast()->text, "Reply sent to Sender <4> & co");
        // A reply that went out also marks its mail read, unlike the failed one: 10 becomes 9.
        QTRY_COMPARE(m_dock.count, 9);
    }
};

QTEST_MAIN(TestNotify)
#include "tst_notify.moc"
