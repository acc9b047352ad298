// Answering an invitation end to end: the invitation is read from a private Dovecot, the
// REPLY goes out through the system curl to a loopback SMTP sink, the event lands in the
// calendar folder, and declining removes only that event.
#include "imap/DovecotFixture.h"

#include "app/Root.h"
#include "prefs/Prefs.h"
#include "calendar/Cal.h"
#include "calendar/ICS.h"
#include "calendar/RSVP.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "sync/Sync.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

// Sets the title and the times and leaves the other fields at their defaults, so the event has
// nothing to do with the invitation.
CalEvent timed(const QString &title, const QDateTime &start, const QDateTime &end)
{
    CalEvent e;
    e.title = title;
    e.start = start;
    e.end = end;
    return e;
}

// The test functions run in the order they are declared. acceptThenDecline() expects the sink and
// the calendar folder to be empty at its start, so a test that sends mail or saves events must not
// be put before it.
class TestRSVP : public QObject {
    Q_OBJECT
    DovecotFixture m_dovecot;
    QProcess m_sink;
    QTemporaryDir m_dir;
    QTemporaryDir m_received;
    std::unique_ptr<Sync> m_sync;
    std::unique_ptr<IMAPSync> m_engine;
    // A calendar of the test's own in a temporary folder, handed to RSVP::answer on each call
    // instead of being reached through Cal::shared().
    std::unique_ptr<Cal> m_cal;
    Account m_account;

    QStringList received() const { return QDir(m_received.path()).entryList({"*.json"}, QDir::Files, QDir::Name); }
    // The sink keeps each mail as a JSON object; its "data" field is the raw message, headers
    // included, so one string can be searched for both headers and calendar lines.
    QString receivedData(const QString &name) const
    {
        QFile f(m_received.filePath(name));
        f.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("data")).toString();
    }
    // Looks one level down: each calendar is a folder, and each event in it is one .ics file.
    int eventCount() const
    {
        int n = 0;
        for (const QString &c : QDir(m_cal->folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            n += int(QDir(m_cal->folder() + QLatin1Char('/') + c).entryList({"*.ics"}).size());
        return n;
    }

    // The attendee line spells the user's address with capitals and the To header without, so the
    // user's own line is found only if case is ignored. The calendar sits beside a plain text
    // part, as in an ordinary invitation.
    static QByteArray invitationMail()
    {
        const QByteArray ics = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:rsvp-1@example.test\r\nSEQUENCE:0\r\n"
                               "DTSTART:20301115T150000Z\r\nDTEND:20301115T160000Z\r\nSUMMARY:Design review\r\n"
                               "ORGANIZER;CN=Dorian:mailto:dorian@example.test\r\n"
                               "ATTENDEE;CN=Tess Ter;PARTSTAT=NEEDS-ACTION:mailto:Tester@Example.test\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        return "From: Dorian <dorian@example.test>\r\nTo: tester@example.test\r\nSubject: Invitation: Design review\r\n"
               "Message-ID: <inv-1@example.test>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
               "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nPlease come.\r\n"
               "--b\r\nContent-Type: text/calendar; method=REQUEST; charset=utf-8\r\n\r\n" +
               ics + "--b--\r\n";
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
            // The message must be in the inbox before the engine is made, as the test runs a
            // single sync pass. The empty brackets set no flags.
            Async::wait(admin.run(QStringLiteral("APPEND INBOX ()"), invitationMail()));
        }
        m_account = m_dovecot.account();
        m_account.smtpHost = QStringLiteral("127.0.0.1");
        m_account.smtpPort = m_dovecot.startSink(m_sink, m_received.path(), m_account.email);
        QVERIFY(m_account.smtpPort > 0);
        m_account.smtpTLS = true;
        // The list holds a copy of m_account, so the SMTP fields have to be filled in above.
        Mailbox::shared().setAccounts({m_account});
        std::tie(m_sync, m_engine) = m_dovecot.engine(Mailbox::shared(), m_dir.filePath(QStringLiteral("mail.sqlite")));
        m_cal = std::make_unique<Cal>(m_dir.filePath(QStringLiteral("calendars")));
    }
    void cleanupTestCase()
    {
        // Sync and engine go before the server they talk to is stopped.
        m_sync.reset();
        m_engine.reset();
        m_sink.kill();
        m_sink.waitForFinished();
        m_dovecot.stop();
    }

    void acceptThenDecline()
    {
        // One pass brings the message into the store; the calendar text is then taken from the
        // opened body. The size check guards the call to first().
        Async::wait(m_engine->once(m_account));
        const QList<Mail> rows = m_sync->store().all(50);
        QCOMPARE(rows.size(), 1);
        const Mail mail = rows.first();
        const Opened opened = Async::wait(m_sync->body(mail));
        const std::optional<Invite> invite = ICS::parse(opened.ics);
        QVERIFY(invite);
        QCOMPARE(invite->uid, QStringLiteral("rsvp-1@example.test"));

        Async::wait(RSVP::answer(*invite, QStringLiteral("ACCEPTED"), mail, *m_sync, *m_cal));
        // The sink's file is polled for up to 30 seconds, since it may show up after answer() has
        // returned.
        QTRY_COMPARE_WITH_TIMEOUT(received().size(), 1, 30000);
        const QString sent = receivedData(received().first());
        QVERIFY(sent.contains(QLatin1String("Subject: Accepted: Design review")));
        QVERIFY(sent.contains(QLatin1String("Tess Ter has accepted this invitation.")));
        QVERIFY(sent.contains(QLatin1String("text/calendar; method=REPLY")));
        // The reply repeats the address exactly as the invitation wrote it, capitals included, so
        // that the organizer's program can match the line.
        QVERIFY(sent.contains(QLatin1String("ATTENDEE;PARTSTAT=ACCEPTED;CN=\"Tess Ter\":mailto:Tester@Example.test")));
        // The answer is stored under the invitation's UID, so a later answer to the same event
        // replaces it, as the decline below shows.
        QCOMPARE(Prefs::shared().rsvps().value(invite->uid), QStringLiteral("ACCEPTED"));
        QCOMPARE(eventCount(), 1);
        // The calendar keeps the invitation's own event, with the answer on the user's line.
        const std::optional<CalEvent> saved = m_cal->event(invite->uid);
        QVERIFY(saved);
        QCOMPARE(saved->organizer.email, QStringLiteral("dorian@example.test"));
        // The one attendee went in as NEEDS-ACTION and comes back as ACCEPTED, with name and
        // address unchanged.
        QCOMPARE(saved->attendees, (QList<Invite::Person>{{"Tester@Example.test", "Tess Ter", "ACCEPTED"}}));
        QCOMPARE(Mailbox::shared().toast()->text, QStringLiteral("Accepted · Dorian was told"));

        // A meeting of the user's own stays when the invitation is declined.
        CalEvent own = timed(QStringLiteral("Gym"), invite->start->addDays(1), invite->end->addDays(1));
        m_cal->saveEvent(own);
        QCOMPARE(eventCount(), 2);
        Async::wait(RSVP::answer(*invite, QStringLiteral("DECLINED"), mail, *m_sync, *m_cal));
        // Two in all: the acceptance from before and now the refusal.
        QTRY_COMPARE_WITH_TIMEOUT(received().size(), 2, 30000);
        // The count drops from 2 to 1, and the lookup below shows that the event left is the
        // user's own.
        QCOMPARE(eventCount(), 1);
        QVERIFY(m_cal->event(own.identifier));
        QCOMPARE(Prefs::shared().rsvps().value(invite->uid), QStringLiteral("DECLINED"));
    }

    void aSendFailureRecordsNothing()
    {
        Invite invite;
        invite.uid = QStringLiteral("fail-1");
        invite.summary = QStringLiteral("x");
        invite.start = QDateTime::currentDateTimeUtc().addDays(3);
        invite.end = invite.start->addSecs(3600);
        // An organizer that cannot be one address never reaches the transport.
        invite.organizer = {QStringLiteral("a@b.example, c@d.example"), {}, {}};
        Mail mail;
        mail.account = m_account.email;
        // Earlier tests have left mail in the folder, so the check is that the number does not
        // change.
        const int before = int(received().size());
        Async::wait(RSVP::answer(invite, QStringLiteral("ACCEPTED"), mail, *m_sync, *m_cal));
        // Just the beginning is compared, because the reason for the failure follows the colon.
        QVERIFY(Mailbox::shared().toast()->text.startsWith(QLatin1String("Couldn't send your answer: ")));
        // An answer may be stored only once it has been sent; otherwise the user would see a reply
        // that the organizer never got.
        QVERIFY(!Prefs::shared().rsvps().contains(QStringLiteral("fail-1")));
        QCOMPARE(int(received().size()), before);
    }
};

QTEST_GUILESS_MAIN(TestRSVP)
#include "tst_rsvp.moc"
