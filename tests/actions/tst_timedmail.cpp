// Timed mail on the real engine: a private Dovecot, SMTP through curl to a loopback sink,
// the cache file of the run, the test clock, and a notification server on the bus.
#include "imap/DovecotFixture.h"
#include "imap/ServerSubjects.h"
#include "support/StubNotifications.h"

#include "actions/Actions.h"
#include "time/Timers.h"
#include "prefs/Prefs.h"
#include "app/Root.h"
#include "imap/IMAPArgs.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPParse.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "sync/Sync.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString me = QStringLiteral("tester@example.test");

QByteArray message(const QString &from, const QString &subject, const QString &extra = {})
{
    return QStringLiteral("From: %1\r\nTo: Tester <tester@example.test>\r\nSubject: %2\r\nDate: %3\r\n"
                          "Message-ID: <%4@example.test>\r\n%5Content-Type: text/plain; charset=utf-8\r\n\r\nhello\r\n")
        .arg(from, subject, QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date),
             QString(subject).replace(QLatin1Char(' '), QLatin1Char('.')), extra)
        .toUtf8();
}

} // namespace

class TestTimedMail : public QObject {
    Q_OBJECT
    DovecotFixture m_dovecot;
    QProcess m_sink;
    QTemporaryDir m_dir;
    QTemporaryDir m_received;
    TestClock m_clock{QDateTime::currentDateTimeUtc()};
    StubNotifications m_notices;
    std::unique_ptr<IMAPConnection> m_other;
    std::unique_ptr<Sync> m_sync;
    std::unique_ptr<IMAPSync> m_engine;
    Account m_account;

    QString cache() const { return m_dir.filePath(QStringLiteral("mail.sqlite")); }
    QStringList received() const { return QDir(m_received.path()).entryList({"*.json"}, QDir::Files, QDir::Name); }
    QByteArray receivedText(const QString &name) const
    {
        QFile file(m_received.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    IMAPReply as(const QString &command, std::optional<QByteArray> literal = std::nullopt)
    {
        return Async::wait(m_other->run(command, literal));
    }
    QStringList subjects(const QString &folder) { return serverSubjects(*m_other, folder); }
    void reload()
    {
        Async::wait(m_engine->once(m_account));
        Async::wait(Actions::services()->reload());
    }
    std::optional<Mail> row(const QString &subject)
    {
        for (const Mail &mail : Mailbox::shared().mails())
            if (mail.subject == subject)
                return mail;
        return std::nullopt;
    }
    QStringList noticesAbout(const QString &what) const
    {
        QStringList found;
        for (const auto &shown : m_notices.shown)
            if (shown.summary == what || shown.body.contains(what))
                found << shown.summary + u'|' + shown.body;
        return found;
    }
    // One run of the program on the test's cache: the engine wired as the window wires
    // it, and the timed lists loaded from the cache.
    void start()
    {
        std::tie(m_sync, m_engine) = m_dovecot.engine(Mailbox::shared(), cache());
        // The filed Sent copy wakes nothing: the test drives the passes itself.
        QObject::disconnect(m_engine.get(), &IMAPSync::sentFiled, m_sync.get(), nullptr);
        Mailbox::shared().setSnoozed({});
        Mailbox::shared().setScheduled({});
        Mailbox::shared().setFollowUps({});
        m_sync->services()->timersLoad();
    }
    Draft draft(const QString &subject) const
    {
        Draft d;
        d.from = me;
        d.to = QStringLiteral("Bo <bo@example.test>");
        d.subject = subject;
        d.body = QStringLiteral("See you at eight.");
        return d;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_notices.serve());
        QVERIFY(m_dovecot.start());
        m_dovecot.trust(QStringLiteral("ca.pem"));
        m_other = m_dovecot.signedIn();
        for (const char *folder : {"Sent", "Archive", "Trash"})
            as(QStringLiteral("CREATE ") + QString::fromLatin1(folder));
        m_account.email = me;
        m_account.kind = QStringLiteral("imap");
        m_account.imapHost = QStringLiteral("127.0.0.1");
        m_account.imapPort = m_dovecot.port;
        m_account.smtpHost = QStringLiteral("127.0.0.1");
        m_account.smtpPort = m_dovecot.startSink(m_sink, m_received.path(), me);
        QVERIFY(m_account.smtpPort > 0);
        m_account.smtpTLS = true;
        Clock::setShared(&m_clock);
        Mailbox::shared().setAccounts({m_account});
        start();
    }
    void cleanupTestCase()
    {
        Timers::useServer(nullptr);
        Timers::unload();
        m_sync.reset();
        m_engine.reset();
        m_other.reset();
        Clock::setShared(nullptr);
        m_sink.kill();
        m_sink.waitForFinished();
        m_dovecot.stop();
    }

    // Scheduled for a minute ahead: stored in the cache, nothing sent a second early, then
    // one delivery even with a tick and an activation's run at the same moment.
    void scheduledMailGoesOutOnceAtItsTime()
    {
        auto &box = Mailbox::shared();
        const int before = int(received().size());
        const QDateTime t = m_clock.now();
        box.setDraft(draft(QStringLiteral("Later on")));
        Timers::schedule(*box.draft(), t.addSecs(60));
        QVERIFY(!box.draft());
        QCOMPARE(box.scheduled().size(), 1);
        QVERIFY(box.toast()->text.startsWith(QStringLiteral("Scheduled for ")));
        {
            Store other(cache());
            QCOMPARE(other.timedRows(QStringLiteral("send")).size(), 1);
        }
        Async::wait(Timers::tick(std::nullopt, t.addSecs(59)));
        QCOMPARE(int(received().size()), before);

        auto tick = Timers::tick(std::nullopt, t.addSecs(61));
        auto activation = Timers::sendDue(std::nullopt, t.addSecs(61));
        Async::wait(std::move(tick));
        Async::wait(std::move(activation));
        QTRY_COMPARE_WITH_TIMEOUT(int(received().size()), before + 1, 20000);
        QVERIFY(receivedText(received().last()).contains("Subject: Later on"));
        QVERIFY(box.scheduled().isEmpty());
        Store other(cache());
        QVERIFY(other.timedRows(QStringLiteral("send")).isEmpty());
        QTest::qWait(500);
        QCOMPARE(int(received().size()), before + 1);
    }

    // Cancelling keeps the message as a saved draft, and its Undo puts it back on the schedule.
    void cancelKeepsADraft()
    {
        auto &box = Mailbox::shared();
        box.setDrafts({});
        Timers::schedule(draft(QStringLiteral("Maybe not")), m_clock.now().addSecs(3600));
        const ScheduledMail record = box.scheduled().first();
        Timers::cancel(record);
        QVERIFY(box.scheduled().isEmpty());
        QCOMPARE(box.toast()->text, QStringLiteral("Not sending: kept as a draft"));
        QCOMPARE(box.drafts().value(QStringLiteral("new-") + record.id).subject, QStringLiteral("Maybe not"));
        box.toast()->undo();
        QCOMPARE(box.scheduled().size(), 1);
        QVERIFY(!box.drafts().contains(QStringLiteral("new-") + record.id));
        box.setScheduled({});
        Timers::persist();
    }

    // A message from an address that is no account is never sent and never lost: it goes
    // back to the saved drafts at the next tick.
    void mailOfARemovedAccountBecomesADraft()
    {
        auto &box = Mailbox::shared();
        box.setDrafts({});
        const int before = int(received().size());
        Draft stranger = draft(QStringLiteral("From elsewhere"));
        stranger.from = QStringLiteral("Gone@Elsewhere.test");
        Timers::outbox(stranger);
        Draft mine = draft(QStringLiteral("Case differs"));
        mine.from = me.toUpper();
        Timers::schedule(mine, m_clock.now().addSecs(3600));
        const QString kept = box.scheduled().first().id;
        Async::wait(Timers::tick(std::nullopt, m_clock.now()));
        QCOMPARE(box.scheduled().size(), 1); // the upper-case address is still the account's
        QCOMPARE(box.drafts().value(QStringLiteral("new-") + kept).subject, QStringLiteral("From elsewhere"));
        QTest::qWait(300);
        QCOMPARE(int(received().size()), before);
        box.setScheduled({});
        Timers::persist();
    }

    // Snooze takes the conversation out of the inbox on the server; the wake brings it
    // back, unread, with "Back from snooze".
    void snoozeLeavesTheInboxAndWakes()
    {
        auto &box = Mailbox::shared();
        as(QStringLiteral("APPEND INBOX ()"), message(QStringLiteral("Ann <ann@example.test>"), QStringLiteral("Snooze me")));
        reload();
        const std::optional<Mail> mail = row(QStringLiteral("Snooze me"));
        QVERIFY(mail);
        const QDateTime until = m_clock.now().addSecs(3600);
        Timers::snooze(*mail, until);
        QVERIFY(box.toast()->text.startsWith(QStringLiteral("Snoozed until ")));
        QTRY_VERIFY_WITH_TIMEOUT(subjects("Archive").contains("Snooze me"), 20000);
        QVERIFY(!subjects("INBOX").contains("Snooze me"));
        QTRY_VERIFY_WITH_TIMEOUT(!box.snoozed().isEmpty() && box.snoozed().first().mails.first().gid.endsWith("|Archive"), 20000);

        Async::wait(Timers::tick(std::nullopt, until.addSecs(-1)));
        QCOMPARE(box.snoozed().size(), 1);
        Async::wait(Timers::tick(std::nullopt, until));
        QVERIFY(box.snoozed().isEmpty());
        QVERIFY(subjects("INBOX").contains("Snooze me"));
        QTRY_COMPARE(noticesAbout(QStringLiteral("Back from snooze")).size(), 1);
        QVERIFY(noticesAbout(QStringLiteral("Back from snooze")).first().startsWith(QStringLiteral("Ann|Snooze me")));
    }

    // The timed rows come back after a restart; a follow-up with no answer fires once.
    void followUpFiresOnceAfterARestart()
    {
        auto &box = Mailbox::shared();
        Draft sent = draft(QStringLiteral("Any news?"));
        sent.thread = QStringLiteral("no-such-thread");
        sent.remind = 86400;
        const QDateTime at = m_clock.now();
        Timers::remember(sent, at);
        QCOMPARE(box.followUps().size(), 1);

        m_sync.reset();
        m_engine.reset();
        start();
        QCOMPARE(box.followUps().size(), 1);
        QCOMPARE(box.followUps().first().subject, QStringLiteral("Any news?"));

        // Follow-ups wait until every account has finished a pass in this run.
        box.setLastSync({});
        Async::wait(Timers::tick(std::nullopt, at.addSecs(86401)));
        QVERIFY(!box.followUps().first().fired);
        box.setLastSync({{me, at}});
        Async::wait(Timers::tick(std::nullopt, at.addSecs(86401)));
        Async::wait(Timers::tick(std::nullopt, at.addSecs(86461)));
        QVERIFY(box.followUps().first().fired);
        QTRY_COMPARE(noticesAbout(QStringLiteral("No reply yet")).size(), 1);
        QTest::qWait(300);
        QCOMPARE(noticesAbout(QStringLiteral("No reply yet")).size(), 1);
        QVERIFY(noticesAbout(QStringLiteral("No reply yet")).first().contains(QStringLiteral("Any news?")));
        box.setFollowUps({});
        Timers::persist();
    }

    // Out of office: each person gets one reply marked as automatic; list, bulk and
    // robot mail get none. The mail arrives through the account's pass.
    void outOfOfficeAnswersPeopleOnce()
    {
        // What reached the inbox before (the woken snoozed message) is taken in first.
        reload();
        Prefs &prefs = Prefs::shared();
        prefs.setVacationOn(true);
        prefs.setVacationSince(m_clock.now().addSecs(-3600));
        prefs.setVacationUntil(m_clock.now().addSecs(86400));
        prefs.setVacationReplied({});
        const int before = int(received().size());
        as(QStringLiteral("APPEND INBOX ()"), message(QStringLiteral("Pat <pat@example.test>"), QStringLiteral("Lunch?")));
        as(QStringLiteral("APPEND INBOX ()"), message(QStringLiteral("Pat <pat@example.test>"), QStringLiteral("Lunch again?")));
        as(QStringLiteral("APPEND INBOX ()"), message(QStringLiteral("Shop <noreply@shop.test>"), QStringLiteral("Receipt")));
        as(QStringLiteral("APPEND INBOX ()"),
           message(QStringLiteral("Dev list <dev@lists.test>"), QStringLiteral("Digest"), QStringLiteral("List-Id: <dev.lists.test>\r\n")));
        as(QStringLiteral("APPEND INBOX ()"),
           message(QStringLiteral("News <news@shop.test>"), QStringLiteral("Offers"), QStringLiteral("Precedence: bulk\r\n")));
        reload(); // the pass hands the new mail to the responder, as in the window
        QTRY_COMPARE_WITH_TIMEOUT(int(received().size()), before + 1, 20000);
        const QByteArray reply = receivedText(received().last());
        QVERIFY(reply.contains("Auto-Submitted: auto-replied"));
        QVERIFY2(reply.contains("pat@example.test"), reply.constData());
        QVERIFY(reply.contains("Subject: Out of office"));
        QTest::qWait(1000);
        QCOMPARE(int(received().size()), before + 1);
        prefs.setVacationOn(false);
    }
};

QTEST_GUILESS_MAIN(TestTimedMail)
#include "tst_timedmail.moc"
