// Send with undo on the real engine: the IMAP engine on a private Dovecot, its SMTP through
// the system curl to a loopback SMTP sink, the undo window on the test clock.
#include "imap/DovecotFixture.h"

#include "actions/Actions.h"
#include "app/Root.h"
#include "prefs/Prefs.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "sync/Sync.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

class TestUndoSend : public QObject {
    Q_OBJECT
    DovecotFixture m_dovecot;
    QProcess m_sink;
    QTemporaryDir m_dir;
    QTemporaryDir m_received; // what the sink took, one JSON file per message
    TestClock m_clock;
    std::unique_ptr<Sync> m_sync;
    std::unique_ptr<IMAPSync> m_engine;
    int m_copies = 0; // messages stored in Sent after going out

    QStringList received() const { return QDir(m_received.path()).entryList({"*.json"}); }

    Draft draft(const QString &subject) const
    {
        Draft d;
        d.from = QStringLiteral("tester@example.test");
        d.to = QStringLiteral("Bo <bo@example.test>");
        d.subject = subject;
        d.body = QStringLiteral("See you at eight.");
        return d;
    }

    // The engine of one run of the program on the test's cache, wired as the window wires it.
    void start()
    {
        std::tie(m_sync, m_engine) = m_dovecot.engine(Mailbox::shared(), m_dir.filePath(QStringLiteral("mail.sqlite")));
        // Each filed Sent copy is counted here instead of waking the account's loop.
        QObject::disconnect(m_engine.get(), &IMAPSync::sentFiled, m_sync.get(), nullptr);
        connect(m_engine.get(), &IMAPSync::sentFiled, this, [this] { ++m_copies; });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dovecot.start());
        m_dovecot.trust(QStringLiteral("ca.pem"));
        {
            IMAPConnection admin(QStringLiteral("127.0.0.1"), m_dovecot.port);
            Async::wait(admin.open());
            Async::wait(admin.login(m_dovecot.user, m_dovecot.password));
            Async::wait(admin.run(QStringLiteral("CREATE Sent")));
        }
        Account account = m_dovecot.account();
        account.smtpHost = QStringLiteral("127.0.0.1");
        account.smtpPort = m_dovecot.startSink(m_sink, m_received.path(), account.email);
        QVERIFY(account.smtpPort > 0);
        account.smtpTLS = true;

        Clock::setShared(&m_clock);
        Mailbox::shared().setAccounts({account});
        start();
        Prefs::shared().setUndoSendSeconds(5);
    }
    void cleanupTestCase()
    {
        m_sync.reset();
        m_engine.reset();
        Clock::setShared(nullptr);
        m_sink.kill();
        m_sink.waitForFinished();
        m_dovecot.stop();
    }

    // Undo inside the window: the sink hears nothing, also well after the window would
    // have ended, and the message is back in the composer.
    void undoInsideTheWindow()
    {
        auto &box = Mailbox::shared();
        const Draft d = draft(QStringLiteral("Undone"));
        Actions::sendWithUndo(d);
        QVERIFY(!box.draft());
        m_clock.advance(4s);
        const std::optional<Toast> toast = box.toast();
        QVERIFY(toast && toast->undo);
        toast->undo();
        m_clock.advance(10s);
        QTest::qWait(1500);
        QCOMPARE(received(), QStringList());
        QCOMPARE(box.draft()->id, d.id);
        QVERIFY(Actions::waiting().isEmpty());
    }

    // Without Undo the same path delivers once the window is over, so the quiet sink
    // above is the Undo's doing.
    void sentAfterTheWindow()
    {
        auto &box = Mailbox::shared();
        box.setDraft(std::nullopt);
        Actions::sendWithUndo(draft(QStringLiteral("Delivered")));
        m_clock.advance(4s);
        QTest::qWait(200);
        QCOMPARE(received(), QStringList());
        m_clock.advance(1s);
        QTRY_COMPARE_WITH_TIMEOUT(received(), QStringList{"1.json"}, 20000);
        QFile message(m_received.filePath(QStringLiteral("1.json")));
        QVERIFY(message.open(QIODevice::ReadOnly));
        QVERIFY(message.readAll().contains("Subject: Delivered"));
        QTRY_COMPARE(box.toast()->text, QStringLiteral("Sent"));
        QTRY_COMPARE_WITH_TIMEOUT(m_copies, 1, 10000); // the Sent copy is done before teardown
    }

    // Sent while the SMTP port refuses: the message waits in the Outbox, which is kept in
    // the cache through a restart, and goes out exactly once when the port accepts again.
    void outboxSurvivesARestart()
    {
        auto &box = Mailbox::shared();
        box.setDraft(std::nullopt);
        Account account = box.accounts().first();
        const std::optional<int> open = account.smtpPort;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            account.smtpPort = probe.serverPort();
        }
        box.setAccounts({account});
        m_sync->services()->timersLoad();
        Actions::sendWithUndo(draft(QStringLiteral("Queued")));
        m_clock.advance(5s);
        // The Outbox holds it from the moment the send begins; the refusal leaves it there.
        QTRY_COMPARE_WITH_TIMEOUT(box.toast()->text, QStringLiteral("No connection: it will send when you're back online"), 20000);
        QCOMPARE(box.scheduled().size(), 1);

        // Quit and start again: a new engine on the same cache, the lists empty.
        m_sync.reset();
        m_engine.reset();
        box.setScheduled({});
        start();
        m_sync->services()->timersLoad();
        QCOMPARE(box.scheduled().size(), 1);
        QCOMPARE(box.scheduled().first().draft.subject, QStringLiteral("Queued"));

        account.smtpPort = open;
        box.setAccounts({account});
        // A tick and the window becoming active at once.
        m_sync->services()->sendDue(std::nullopt, QDateTime::currentDateTimeUtc());
        m_sync->services()->sendDue(std::nullopt, QDateTime::currentDateTimeUtc());
        QTRY_COMPARE_WITH_TIMEOUT(received().size(), 2, 20000);
        QTRY_VERIFY(box.scheduled().isEmpty());
        QCOMPARE(box.toast()->text, QStringLiteral("Back online: sent 1 message from the Outbox"));
        QTRY_COMPARE_WITH_TIMEOUT(m_copies, 2, 10000);
        QTest::qWait(1000);
        QCOMPARE(received().size(), 2);
    }
};

QTEST_MAIN(TestUndoSend)
#include "tst_undosend.moc"
