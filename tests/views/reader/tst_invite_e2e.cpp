// An invitation answered from the reader as a user does it, against a private Dovecot and
// a loopback SMTP sink: the card names the calendar's clashing event, Accept pressed twice
// and the message closed at once sends one REPLY, the event lands in the calendar and the
// Accept pill is on when the message is opened again; with the sink gone the failure is
// told and nothing is recorded; a calendars folder that is a file shows the access note.
#include "imap/DovecotFixture.h"

#include "app/Root.h"
#include "calendar/Cal.h"
#include "calendar/RSVP.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "prefs/Prefs.h"
#include "sync/Sync.h"
#include "views/calendar/Invitation.h"
#include "views/reader/Reader.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Matches DTSTART in invitationMail(), 20301115T090000Z. The clash in initTestCase() and the
// search window in acceptOnceThenReopen() are offsets from it, so the two have to change together.
const QDateTime meeting(QDate(2030, 11, 15), QTime(9, 0), QTimeZone::utc());

QByteArray invitationMail()
{
    // The UID doubles as the key under which acceptOnceThenReopen() looks up the recorded answer.
    // The text ends in a line break, which puts the closing boundary appended below on a line of
    // its own.
    const QByteArray ics = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:e2e-1@example.test\r\nSEQUENCE:0\r\n"
                           "DTSTART:20301115T090000Z\r\nDTEND:20301115T100000Z\r\nSUMMARY:Design review\r\n"
                           "ORGANIZER;CN=Dorian:mailto:dorian@example.test\r\n"
                           "ATTENDEE;CN=Tess Ter;PARTSTAT=NEEDS-ACTION:mailto:tester@example.test\r\nEND:VEVENT\r\n"
                           "END:VCALENDAR\r\n";
    return "From: Dorian <dorian@example.test>\r\nTo: tester@example.test\r\nSubject: Invitation: Design review\r\n"
           "Message-ID: <e2e-1@example.test>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
           "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nPlease come.\r\n"
           "--b\r\nContent-Type: text/calendar; method=REQUEST; charset=utf-8\r\n\r\n" +
           ics + "--b--\r\n";
}

} // namespace

// The slots share one server, one mail and one calendar, and Qt Test runs them in the order they
// are declared. That order matters: the first leaves ACCEPTED on record, which the second expects
// to find untouched after its failed send, and the second stops the sink for good.
class TestInviteE2E : public QObject {
    Q_OBJECT
    DovecotFixture m_dovecot;
    QProcess m_sink;
    QTemporaryDir m_dir;
    // The sink's output folder. Its JSON files are counted as sent mails, so nothing else may
    // write one here.
    QTemporaryDir m_received;
    std::unique_ptr<Sync> m_sync;
    std::unique_ptr<IMAPSync> m_engine;
    std::unique_ptr<Root::EngineBodies> m_bodies;
    std::unique_ptr<Cal> m_cal;
    Account m_account;
    Mail m_mail;

    QStringList received() const { return QDir(m_received.path()).entryList({"*.json"}, QDir::Files, QDir::Name); }
    // A file that can't be read or parsed gives an empty string, which then fails the caller's
    // checks on the text.
    QString receivedData(const QString &name) const
    {
        QFile f(m_received.filePath(name));
        f.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("data")).toString();
    }
    // Selects the mail and runs the event loop until the reader has a card, for up to 20 seconds.
    // Gives null on timeout or if the object is not an Invitation, so callers check it first. If a
    // card is already showing, the wait ends at once.
    Invitation *opened()
    {
        Mailbox::shared().setSelected(m_mail.id());
        if (!QTest::qWaitFor([] { return Reader::shared().invitation() != nullptr; }, 20000))
            return nullptr;
        return qobject_cast<Invitation *>(Reader::shared().invitation());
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
            // The empty flag list stores the mail without \Seen, so it arrives unread.
            Async::wait(admin.run(QStringLiteral("APPEND INBOX ()"), invitationMail()));
        }
        m_account = m_dovecot.account();
        m_account.smtpHost = QStringLiteral("127.0.0.1");
        m_account.smtpPort = m_dovecot.startSink(m_sink, m_received.path(), m_account.email);
        QVERIFY(m_account.smtpPort > 0);
        m_account.smtpTLS = true;
        Mailbox::shared().setAccounts({m_account});
        Prefs::shared().setMarkReadDelay(3600);
        // The pair that comes back is assigned straight to the two owning members.
        std::tie(m_sync, m_engine) = m_dovecot.engine(Mailbox::shared(), m_dir.filePath(QStringLiteral("mail.sqlite")));
        m_bodies = std::make_unique<Root::EngineBodies>(*m_sync);
        m_cal = std::make_unique<Cal>(m_dir.filePath(QStringLiteral("calendars")));
        Reader::shared().setSource(m_bodies.get());
        Reader::shared().setCalendar(m_cal.get());
        // As the program's wiring installs it, with this test's engine and store.
        Reader::hooks().answer = [this](Invite invite, QString answer, Mail mail) -> QCoro::Task<> {
            // The arguments are taken by value and moved on because the answer outlives the click:
            // acceptOnceThenReopen() closes the card while the coroutine is still running.
            co_await RSVP::answer(std::move(invite), std::move(answer), std::move(mail), *m_sync, *m_cal);
        };
        Async::wait(m_engine->once(m_account));
        // The mails are read from the store that the sync pass above has filled, so a failed sync
        // shows up as a wrong count on the next line.
        Mailbox::shared().setMails(m_sync->store().all(50));
        QCOMPARE(Mailbox::shared().mails().size(), 1);
        m_mail = Mailbox::shared().mails().first();

        CalEvent standup;
        standup.title = QStringLiteral("Standup");
        // 09:30 to 09:45, inside the meeting's 09:00 to 10:00, so the card has a clash to name.
        standup.start = meeting.addSecs(1800);
        standup.end = standup.start.addSecs(900);
        m_cal->saveEvent(standup);
    }
    void cleanupTestCase()
    {
        // The reader and mailbox are shared objects that outlive this one, so they let go of the
        // bodies, calendar and hook before the members go away.
        Mailbox::shared().setSelected(std::nullopt);
        Reader::shared().setSource(nullptr);
        Reader::shared().setCalendar(nullptr);
        Reader::hooks().answer = nullptr;
        m_sync.reset();
        m_engine.reset();
        m_sink.kill();
        m_sink.waitForFinished();
        m_dovecot.stop();
    }

    void acceptOnceThenReopen()
    {
        // A QPointer turns null when its object is deleted, which is how the check further down
        // can tell that the card is gone.
        QPointer<Invitation> card = opened();
        QVERIFY(card);
        QVERIFY(card->answerable());
        QVERIFY(card->conflictText().startsWith(QLatin1String("Overlaps Standup (")));
        card->answer(QStringLiteral("ACCEPTED"));
        // The second press comes before the event loop has run again. The count of one received
        // mail below shows that it sent nothing.
        card->answer(QStringLiteral("ACCEPTED"));
        Mailbox::shared().setSelected(std::nullopt); // closed while the answer is on its way
        QVERIFY(!Reader::shared().invitation());
        QTRY_VERIFY(!card); // the card is gone, its answer is not

        QTRY_COMPARE_WITH_TIMEOUT(received().size(), 1, 30000);
        // Waited for separately, since the record may follow the mail's arrival at the sink.
        QTRY_COMPARE_WITH_TIMEOUT(Prefs::shared().rsvps().value(QStringLiteral("e2e-1@example.test")),
                                  QStringLiteral("ACCEPTED"), 30000);
        const QString sent = receivedData(received().first());
        QVERIFY(sent.contains(QLatin1String("Subject: Accepted: Design review")));
        QVERIFY(sent.contains(QLatin1String("method=REPLY")));
        // From 09:00 to 10:00 the calendar holds the standup and the meeting just accepted.
        QCOMPARE(m_cal->events(meeting, meeting.addSecs(3600)).size(), 2);

        Invitation *again = opened();
        QVERIFY(again);
        // This is a new card, so its choice comes from what was recorded and not from the press.
        QCOMPARE(again->chosen(), QStringLiteral("ACCEPTED"));
        QCOMPARE(again->busy(), QString());
        QCOMPARE(received().size(), 1); // still one mail
    }

    void aFailedSendRecordsNothing()
    {
        m_sink.kill();
        // Waits for the process to end, so that its port no longer takes connections when the
        // answer is sent.
        m_sink.waitForFinished();
        Invitation *card = opened();
        QVERIFY(card);
        card->answer(QStringLiteral("DECLINED"));
        QTRY_COMPARE_WITH_TIMEOUT(card->busy(), QString(), 60000);
        QVERIFY(Mailbox::shared().toast());
        QVERIFY2(Mailbox::shared().toast()->text.startsWith(QLatin1String("Couldn't send your answer: ")),
                 qPrintable(Mailbox::shared().toast()->text));
        // The answer recorded by acceptOnceThenReopen() stands; DECLINED was not kept.
        QCOMPARE(card->chosen(), QStringLiteral("ACCEPTED"));
    }

    void calendarsAsAFileShowsTheNote()
    {
        const QString path = m_dir.filePath(QStringLiteral("blocked"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Cal blocked(path);
        // The access check is asynchronous; its outcome can be read once it has been waited for.
        Async::wait(blocked.access());
        QVERIFY(blocked.isDenied());
        // Closes the card left by the previous test. Otherwise opened() could return that one,
        // made with the working calendar.
        Mailbox::shared().setSelected(std::nullopt);
        Reader::shared().setCalendar(&blocked);
        Invitation *card = opened();
        QVERIFY(card);
        QCOMPARE(card->conflictKind(), QStringLiteral("note"));
        // The card is closed and the reader given the lasting calendar again before the local one
        // goes out of scope.
        Mailbox::shared().setSelected(std::nullopt);
        Reader::shared().setCalendar(m_cal.get());
    }
};

QTEST_GUILESS_MAIN(TestInviteE2E)
#include "tst_invite_e2e.moc"
