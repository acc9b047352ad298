// Meetings the user organises, end to end: the event goes into a throwaway calendar folder,
// the invitations, updates and cancellations go out through the system curl to a loopback
// SMTP sink with a copy in a private Dovecot's Sent, and the meeting record lands in the
// cache. Each row is one road from a new event.
#include "imap/DovecotFixture.h"

#include "calendar/Cal.h"
#include "calendar/CalState.h"
#include "calendar/ICS.h"
#include "calendar/Meetings.h"
#include "imap/IMAPArgs.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPParse.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "model/MIMEParse.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "sync/Sync.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One mail as the sink got it, cut down to what the rows compare. The recipients come from the
// sink's own record of the delivery, and contentType is taken from the raw source so that its
// method parameter can be checked.
struct Sent {
    QString subject;
    QStringList rcpts;
    QString calendar;
    QString contentType;
};

} // namespace

// The rows share one server, one sink and the process-wide Mailbox and Cal, so nothing starts
// clean by itself: roads() empties the calendar, skips earlier mail and takes its counts as
// differences from a baseline.
class TestMeetings : public QObject {
    Q_OBJECT
    DovecotFixture m_dovecot;
    QProcess m_sink;
    QTemporaryDir m_dir;
    // The sink writes one numbered .json file per mail here. The files stay for the whole run, so
    // their number can be compared before and after a step.
    QTemporaryDir m_received;
    std::unique_ptr<Sync> m_sync;
    std::unique_ptr<IMAPSync> m_engine;
    std::unique_ptr<Meetings::Engine> m_meetings;
    Account m_account;
    // How many of the sink's files newMail() has already handed out; it is an index into the
    // numerically sorted list.
    int m_seen = 0;
    std::unique_ptr<IMAPConnection> m_admin;

    QStringList files() const
    {
        return QDir(m_received.path()).entryList({"*.json"}, QDir::Files, QDir::Name);
    }
    // The mails the sink got since the last call, in the order they came.
    QList<Sent> newMail()
    {
        QStringList names = files();
        // The directory lists by name, which puts 10.json before 2.json. Taking off the five
        // characters of ".json" and comparing numbers restores the order of arrival, which m_seen
        // relies on.
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            return QStringView(a).chopped(5).toInt() < QStringView(b).chopped(5).toInt();
        });
        QList<Sent> out;
        for (qsizetype i = m_seen; i < names.size(); ++i) {
            QFile f(m_received.filePath(names.at(i)));
            f.open(QIODevice::ReadOnly);
            const QJsonObject got = QJsonDocument::fromJson(f.readAll()).object();
            const QByteArray data = got.value(QStringLiteral("data")).toString().toUtf8();
            const ParsedMail parsed = MIMEParse::parse(data);
            // The slice runs from the first "text/calendar" in the raw mail to the end of that
            // line, and trimming drops the carriage return. A mail without a calendar part gives
            // -1 here and an empty contentType.
            const qsizetype at = data.indexOf("text/calendar");
            out.append(Sent{parsed.headers.value(QStringLiteral("subject")), got.value("rcpts").toVariant().toStringList(),
                            parsed.calendar.value_or(QString()),
                            at < 0 ? QString() : QString::fromUtf8(data.mid(at, data.indexOf('\n', at) - at)).trimmed()});
        }
        m_seen = int(names.size());
        return out;
    }
    // Messages in Sent, on one connection of the test's own (Dovecot limits connections).
    int sentCopies()
    {
        if (!m_admin) {
            m_admin = std::make_unique<IMAPConnection>(QStringLiteral("127.0.0.1"), m_dovecot.port);
            Async::wait(m_admin->open());
            Async::wait(m_admin->login(m_dovecot.user, m_dovecot.password));
        }
        // Selecting again on each call gives a fresh view of the folder, and the UNSELECT at the
        // end lets go of it without expunging, so the connection can be used for the next count.
        Async::wait(m_admin->run(QStringLiteral("SELECT Sent")));
        int n = 0;
        // The first token of the reply is the SEARCH keyword and the others are UIDs, so a reply
        // with three UIDs has four tokens and adds 3, and one without UIDs adds 0.
        for (const auto &tokens : IMAPParse::untagged(Async::wait(m_admin->run(QStringLiteral("UID SEARCH ALL")))))
            n += int(tokens.size()) - 1;
        Async::wait(m_admin->run(QStringLiteral("UNSELECT")));
        return n;
    }
    QString toast() const { return Mailbox::shared().toast() ? Mailbox::shared().toast()->text : QString(); }

    // Apart from the invitees and the event, the fields are the same on every call, so two saves
    // in a row differ just in who is invited. No event means a new one; a given event means an
    // edit. The date lies in 2030, inside the range that only() and clearCalendar() look at.
    EventDraft draft(const QString &invitees, const std::optional<CalEvent> &event = std::nullopt) const
    {
        EventDraft d;
        d.event = event;
        d.title = QStringLiteral("Budget review");
        d.start = QDateTime(QDate(2030, 11, 20), QTime(15, 0), QTimeZone::utc());
        d.end = d.start.addSecs(3600);
        d.location = QStringLiteral("Room 4");
        d.invitees = invitees;
        d.from = m_account.email;
        d.alert = 15;
        return d;
    }
    // Empty both for no event and for more than one, so checking it after a save also catches an
    // edit that added a second event instead of changing the first.
    std::optional<CalEvent> only() const
    {
        const QList<CalEvent> events = Cal::shared().events(QDateTime(QDate(2030, 1, 1), QTime(0, 0), QTimeZone::utc()),
                                                            QDateTime(QDate(2031, 1, 1), QTime(0, 0), QTimeZone::utc()));
        return events.size() == 1 ? std::optional<CalEvent>(events.first()) : std::nullopt;
    }
    // Removes straight from Cal and not through Meetings::deleteEvent, the road that tells
    // invitees, so tidying up between rows is kept apart from what the rows measure.
    void clearCalendar()
    {
        const QDateTime from(QDate(2030, 1, 1), QTime(0, 0), QTimeZone::utc());
        for (const CalEvent &e : Cal::shared().events(from, from.addYears(1)))
            Cal::shared().removeOccurrence(e);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dovecot.start());
        m_dovecot.trust(QStringLiteral("ca.pem"));
        {
            // The inner scope destroys this connection before the engine is made. Sent has to
            // exist by then, because the copies of outgoing mail are counted there.
            IMAPConnection admin(QStringLiteral("127.0.0.1"), m_dovecot.port);
            Async::wait(admin.open());
            Async::wait(admin.login(m_dovecot.user, m_dovecot.password));
            Async::wait(admin.run(QStringLiteral("CREATE Sent")));
        }
        m_account = m_dovecot.account();
        m_account.smtpHost = QStringLiteral("127.0.0.1");
        m_account.smtpPort = m_dovecot.startSink(m_sink, m_received.path(), m_account.email);
        QVERIFY(m_account.smtpPort > 0);
        m_account.smtpTLS = true;
        Mailbox::shared().setDemo(false);
        // The braces copy m_account, so its SMTP host, port and TLS flag must be set before this
        // line; later changes to the member would not reach the mailbox.
        Mailbox::shared().setAccounts({m_account});
        std::tie(m_sync, m_engine) = m_dovecot.engine(Mailbox::shared(), m_dir.filePath(QStringLiteral("mail.sqlite")));
        m_meetings = std::make_unique<Meetings::Engine>(*m_sync);
        // Meetings::save and Meetings::deleteEvent take no engine, so it is registered here before
        // the first row. m_meetings keeps the ownership.
        Meetings::setServices(m_meetings.get());
        QVERIFY(Async::wait(Cal::shared().access()));
    }
    void cleanupTestCase()
    {
        // The registration is taken back before the Sync that the engine was built on goes away.
        // The server stops last, after the connections to it are closed.
        Meetings::setServices(nullptr);
        m_admin.reset();
        m_sync.reset();
        m_engine.reset();
        m_sink.kill();
        m_sink.waitForFinished();
        m_dovecot.stop();
    }

    // Each row: the invitee lists saved one after another (the first makes the event),
    // then what happens last: nothing, a delete, or a delete with mail down; and what the
    // last step sent, as "subject prefix|recipients|SEQUENCE".
    void roads_data()
    {
        QTest::addColumn<QStringList>("saves");
        QTest::addColumn<QString>("finish");
        QTest::addColumn<QStringList>("mails");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QStringList>("recorded"); // the record's attendees; empty: no record
        QTest::addColumn<bool>("kept");             // the event is still in the calendar

        const QString two = QStringLiteral("Ann Lee <ann@x.example>, bo@y.example");
        QTest::newRow("new event, two invitees")
            << QStringList{two} << "" << QStringList{"Invitation: Budget review @ |ann@x.example,bo@y.example|0"}
            << "Added to Personal · invitations sent to 2" << QStringList{"Ann Lee <ann@x.example>", "bo@y.example"} << true;
        // Saving without any change still sends an update, and the SEQUENCE goes from 0 to 1 so
        // that calendar programs take it as newer than the invitation.
        QTest::newRow("saved again")
            << QStringList{two, two} << "" << QStringList{"Updated invitation: Budget review @ |ann@x.example,bo@y.example|1"}
            << "Saved · invitations sent to 2" << QStringList{"Ann Lee <ann@x.example>", "bo@y.example"} << true;
        // One save sends two mails: an update to whoever stays and a cancellation to whoever was
        // removed, both with SEQUENCE 1. The toast counts just the one who stays.
        QTest::newRow("one invitee taken off")
            << QStringList{two, "bo@y.example"} << ""
            << QStringList{"Updated invitation: Budget review @ |bo@y.example|1", "Cancelled: Budget review @ |ann@x.example|1"}
            << "Saved · invitations sent to 1" << QStringList{"bo@y.example"} << true;
        // Addresses are matched without regard to case, so the old spelling gets no cancellation;
        // the new spelling is the one mailed and recorded.
        QTest::newRow("only a letter case changed") << QStringList{two, "Ann Lee <ANN@x.example>, bo@y.example"} << ""
                                                    << QStringList{"Updated invitation: Budget review @ |ANN@x.example,bo@y.example|1"}
                                                    << "Saved · invitations sent to 2"
                                                    << QStringList{"Ann Lee <ANN@x.example>", "bo@y.example"} << true;
        // With nobody left there is no update to send, only the cancellation. The meeting record
        // goes, while the event itself stays as a plain one.
        QTest::newRow("everybody taken off")
            << QStringList{two, ""} << "" << QStringList{"Cancelled: Budget review @ |ann@x.example,bo@y.example|1"}
            << "Saved · cancellation sent" << QStringList{} << true;
        QTest::newRow("no invitees") << QStringList{""} << "" << QStringList{} << "Added to Personal" << QStringList{} << true;
        QTest::newRow("deleted") << QStringList{two} << "delete"
                                 << QStringList{"Cancelled: Budget review @ |ann@x.example,bo@y.example|1"}
                                 << "Deleted · 2 told" << QStringList{} << false;
        // The bad entries are a quoted part with a line break, a stray quote, two addresses with
        // just a space between them, and a word without an at sign. Each is dropped on its own,
        // and the save still invites the one good address.
        QTest::newRow("entries that are no one address")
            << QStringList{"bo@y.example, \"x\r\n@evil.example\", q\"uote@evil.example, two@evil.example three@evil.example, noat"}
            << "" << QStringList{"Invitation: Budget review @ |bo@y.example|0"} << "Added to Personal · invitations sent to 1"
            << QStringList{"bo@y.example"} << true;
        // Last: the sink does not come back.
        QTest::newRow("deleted with mail down")
            << QStringList{two} << "delete, mail down" << QStringList{}
            << "Not deleted: the cancellation didn't go out (" << QStringList{"Ann Lee <ann@x.example>", "bo@y.example"} << true;
    }
    void roads()
    {
        QFETCH(QStringList, saves);
        QFETCH(QString, finish);
        QFETCH(QStringList, mails);
        QFETCH(QString, toast);
        QFETCH(QStringList, recorded);
        QFETCH(bool, kept);
        clearCalendar();
        // Moves m_seen past the mail of earlier rows. The two baselines below are taken before the
        // first save, so they cover the whole row and not just its last step.
        newMail();
        const int copiesBefore = sentCopies();
        const qsizetype filesBefore = files().size();

        QString uid;
        for (qsizetype i = 0; i < saves.size(); ++i) {
            // With a finishing step the mail of the saves is dropped further down instead, where
            // got is replaced after the delete.
            if (i == saves.size() - 1 && finish.isEmpty())
                newMail(); // only the last step's mail is compared
            // The first save makes the event; later ones edit it as read back from the calendar,
            // which also tests that what was stored is enough to carry on from.
            QVERIFY(Async::wait(Meetings::save(draft(saves.at(i), i == 0 ? std::nullopt : only()))));
            QVERIFY(only());
            // The identifier given at the first save must be the UID of every mail compared below,
            // since recipients match updates and cancellations to the event by it.
            if (i == 0)
                uid = only()->identifier;
        }
        QList<Sent> got = newMail();
        // Copied before the delete, because afterwards only() may be empty, while the identifier
        // is still needed to look up the record.
        const CalEvent event = *only();
        if (finish == QLatin1String("delete")) {
            Async::wait(Meetings::deleteEvent(event));
            got = newMail();
        } else if (finish == QLatin1String("delete, mail down")) {
            // Waiting for the process to end makes sure that nothing accepts the cancellation. The
            // delete must then leave both event and record in place.
            m_sink.kill();
            m_sink.waitForFinished();
            Async::wait(Meetings::deleteEvent(event));
            got = newMail();
        }

        QStringList described;
        for (const Sent &s : got) {
            const std::optional<Invite> invite = ICS::parse(s.calendar);
            QVERIFY2(invite, qPrintable(s.subject));
            QCOMPARE(invite->uid, uid);
            QStringList rcpts = s.rcpts;
            // Keeps the subject up to and including " @ ", as the rows leave out what follows.
            // Without that mark the index is -1 and just two characters remain, so the comparison
            // fails.
            QString prefix = s.subject.left(s.subject.indexOf(QLatin1String(" @ ")) + 3);
            described << prefix + QLatin1Char('|') + rcpts.join(QLatin1Char(',')) + QLatin1Char('|') + QString::number(invite->sequence);
            const bool cancel = prefix.startsWith(QLatin1String("Cancelled"));
            QCOMPARE(s.contentType.contains(cancel ? QLatin1String("method=CANCEL") : QLatin1String("method=REQUEST")), true);
            // Nobody who was not invited reaches the envelope or the invitation.
            QVERIFY(!s.calendar.contains(QLatin1String("evil")));
            QVERIFY(!s.rcpts.join(QLatin1Char(',')).contains(QLatin1String("evil")));
        }
        // The order counts too: the update has to go out before the cancellation.
        QCOMPARE(described, mails);
        QVERIFY2(this->toast().startsWith(toast), qPrintable(this->toast()));
        // An expected text that ends in an opening bracket is a prefix, since the reason for the
        // failure follows it; the others must match to the last character. The fetched toast hides
        // the method of that name, hence this->.
        if (!toast.endsWith(QLatin1Char('(')))
            QCOMPARE(this->toast(), toast);

        const std::optional<QByteArray> row = m_sync->store().meeting(event.identifier);
        // An empty list in the row stands for no record at all, not for a record without
        // attendees.
        QCOMPARE(row.has_value(), !recorded.isEmpty());
        if (row)
            QCOMPARE(MeetingRecord::fromJson(*row)->attendees, recorded);
        QCOMPARE(only().has_value(), kept);
        // Every mail that went out has its copy in Sent.
        const int sends = int(files().size() - filesBefore);
        // Counts the mails of all steps: "saved again" sends two, though its row lists one, so
        // Sent must grow by 2. The count is polled because a copy may arrive after the save has
        // returned.
        if (sends > 0)
            QTRY_COMPARE_WITH_TIMEOUT(sentCopies(), copiesBefore + sends, 30000);
    }
};

QTEST_GUILESS_MAIN(TestMeetings)
#include "tst_meetings.moc"
