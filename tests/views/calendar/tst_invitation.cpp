// The invitation card's decisions and its answer in flight: who may answer, what the
// conflict line says, the conflicts read again when the store changes, one answer at a
// time per invitation, and an answer that goes on after its card is gone.
#include "views/calendar/Invitation.h"

#include "calendar/Cal.h"
#include "mailbox/Mailbox.h"
#include "prefs/Prefs.h"

#include <QCoroSignal>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks the decisions behind the invitation card without drawing anything. The table tests hand
// plain values to Invitation's static functions, while the later tests build cards on one Cal kept
// in a temporary directory and drive them through their calls. That Cal, the Mailbox account set
// in initTestCase and the shared Prefs live through the whole run, so conflictsFollowTheStore puts
// the store back before it ends. Gate plays the sending of an answer and keeps it pending for as
// long as a test needs.
Q_DECLARE_METATYPE(Invite)
Q_DECLARE_METATYPE(QList<CalEvent>)

namespace {

// The baseline that the table rows vary: 14:00 to 15:00 UTC on 6 March 2030. The uid is fixed
// because remembered answers are looked up by it. start is optional and must be set before end,
// which is computed from it.
Invite invite(const QString &method = u"REQUEST"_s, const QString &organizer = u"boss@example.com"_s)
{
    Invite i;
    i.method = method;
    i.uid = u"uid-1@example.com"_s;
    i.summary = u"Planning"_s;
    i.organizer.email = organizer;
    i.start = QDateTime(QDate(2030, 3, 6), QTime(14, 0), QTimeZone::utc());
    i.end = i.start->addSecs(3600);
    return i;
}

CalEvent booked(const QString &title, int hour, int minute)
{
    CalEvent e;
    e.title = title;
    e.start = QDateTime(QDate(2030, 3, 6), QTime(hour, minute), QTimeZone::utc());
    e.end = e.start.addSecs(1800);
    return e;
}

// Each call gives the same gid and account, so two cards made from it belong to the same message;
// oneAnswerAtATime relies on that.
Mail mail()
{
    Mail m;
    m.gid = u"7|INBOX"_s;
    m.account = u"me@example.com"_s;
    return m;
}

// An answer that ends when the test opens the gate.
struct Gate : QObject {
    Q_OBJECT
public:
    int calls = 0;
    QStringList answers;
    Invitation::Calls calls_()
    {
        Invitation::Calls c;
        // The task runs at once up to the co_await, so the call is already counted when answer()
        // returns and the test need not turn the event loop first. Nothing captured is read after
        // the wait, so the closure need not outlive it.
        c.answer = [this](Invite, QString answer, Mail) -> QCoro::Task<> {
            ++calls;
            answers << answer;
            co_await qCoro(this, &Gate::open);
        };
        return c;
    }
signals:
    void open();
};

} // namespace

class TestInvitation : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<Cal> m_cal;

private slots:
    // The account's capitals differ from the address in mail() and from the organizer in the
    // answerable rows, so a match by exact text would fail.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(u"en_US"_s));
        m_cal = std::make_unique<Cal>(m_dir.filePath(u"calendars"_s));
        Account account;
        account.email = u"Me@Example.com"_s;
        Mailbox::shared().setAccounts({account});
    }

    void answerable_data()
    {
        QTest::addColumn<Invite>("invite");
        QTest::addColumn<bool>("answerable");
        Invite cancelled = invite();
        cancelled.status = u"CANCELLED"_s;
        QTest::newRow("request") << invite() << true;
        QTest::newRow("method cancel") << invite(u"CANCEL"_s) << false;
        QTest::newRow("status cancelled") << cancelled << false;
        QTest::newRow("publish") << invite(u"PUBLISH"_s) << false;
        QTest::newRow("organised by me, other case") << invite(u"REQUEST"_s, u"ME@example.COM"_s) << false;
        QTest::newRow("no organizer address") << invite(u"REQUEST"_s, QString()) << false;
    }
    void answerable()
    {
        QFETCH(Invite, invite);
        QFETCH(bool, answerable);
        QCOMPARE(Invitation::answerable(invite, Mailbox::shared().accounts()), answerable);
    }

    // An empty kind means that the card shows no conflict line. The rows also fix which check wins
    // when several apply.
    void conflictKind_data()
    {
        QTest::addColumn<Invite>("invite");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("conflicts");
        QTest::addColumn<QString>("kind");
        Invite allDay = invite();
        allDay.allDay = true;
        Invite noEnd = invite();
        noEnd.end.reset();
        QTest::newRow("cancelled, no line") << invite(u"CANCEL"_s) << false << int(Cal::fullAccess) << 0 << QString();
        QTest::newRow("not asked yet") << invite() << false << int(Cal::notDetermined) << 0 << u"ask"_s;
        QTest::newRow("write only") << invite() << false << int(Cal::writeOnly) << 0 << u"note"_s;
        QTest::newRow("denied") << invite() << false << int(Cal::denied) << 0 << u"note"_s;
        // The demo flag outranks the access status: notDetermined would give ask, yet the two
        // events give overlap.
        QTest::newRow("demo needs no access") << invite() << true << int(Cal::notDetermined) << 2 << u"overlap"_s;
        QTest::newRow("all day, nothing") << allDay << false << int(Cal::fullAccess) << 0 << QString();
        // An all-day invitation has no line when nothing overlaps, but missing access still shows
        // the note, so access is decided first.
        QTest::newRow("all day without access") << allDay << false << int(Cal::denied) << 0 << u"note"_s;
        QTest::newRow("start without end") << noEnd << false << int(Cal::fullAccess) << 0 << u"clear"_s;
        QTest::newRow("publish still looks") << invite(u"PUBLISH"_s) << false << int(Cal::fullAccess) << 1
                                             << u"overlap"_s;
    }
    void conflictKind()
    {
        QFETCH(Invite, invite);
        QFETCH(bool, demo);
        QFETCH(int, status);
        QFETCH(int, conflicts);
        QFETCH(QString, kind);
        QList<CalEvent> found;
        for (int i = 0; i < conflicts; ++i)
            found << booked(u"E"_s, 14, 0);
        // writeOnly counts as denied because events cannot be read with it; notDetermined does
        // not, which leaves it to give ask.
        const bool denied = status == Cal::restricted || status == Cal::denied || status == Cal::writeOnly;
        QCOMPARE(Invitation::conflictKind(invite, demo, status, denied, found), kind);
    }

    void overlaps_data()
    {
        QTest::addColumn<QList<CalEvent>>("events");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        // Two events are named and the others counted: five events give 5 - 2 = 3 more. On 6 March
        // New York is still five hours behind UTC, so 14:30 reads 9:30 AM.
        const QList<CalEvent> five{booked(u"Standup"_s, 14, 30), booked(u"Review"_s, 15, 0), booked(u"C"_s, 15, 0),
                                   booked(u"D"_s, 15, 5), booked(u"E"_s, 15, 10)};
        QTest::newRow("one") << QList<CalEvent>{booked(u"Standup"_s, 14, 30)} << u"America/New_York"_s << u"en_US"_s
                             << u"Overlaps Standup (9:30 AM)"_s;
        QTest::newRow("two") << five.mid(0, 2) << u"America/New_York"_s << u"en_US"_s
                             << u"Overlaps Standup (9:30 AM), Review (10:00 AM)"_s;
        QTest::newRow("three") << five.mid(0, 3) << u"America/New_York"_s << u"en_US"_s
                               << u"Overlaps Standup (9:30 AM), Review (10:00 AM) and 1 more"_s;
        QTest::newRow("five") << five << u"America/New_York"_s << u"en_US"_s
                              << u"Overlaps Standup (9:30 AM), Review (10:00 AM) and 3 more"_s;
        // An empty title reads as "an event". Berlin is one hour ahead, so 14:30 becomes 15:30, in
        // the 24-hour form of the German locale, while the words stay English.
        QTest::newRow("untitled") << QList<CalEvent>{booked(QString(), 14, 30), booked(u"Review"_s, 15, 0)}
                                  << u"Europe/Berlin"_s << u"de_DE"_s << u"Overlaps an event (15:30), Review (16:00)"_s;
    }
    void overlaps()
    {
        QFETCH(QList<CalEvent>, events);
        QFETCH(QString, zone);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        // ICU may set a narrow space before AM and PM.
        QCOMPARE(Invitation::overlaps(events, QTimeZone(zone.toLatin1()), QLocale(locale)).replace(QChar(0x202F), u' '),
                 text);
    }

    // The conflicts are read when the card is made and again when the store changes.
    void conflictsFollowTheStore()
    {
        Invitation card(mail(), invite(), *m_cal, {});
        QCOMPARE(card.conflictKind(), u"clear"_s);
        CalEvent standup = booked(u"Standup"_s, 14, 30);
        m_cal->saveEvent(standup);
        // A saved or removed event may need a turn of the event loop to reach the card, hence the
        // retries; the setStatus changes below must show at once, without one.
        QTRY_COMPARE(card.conflictKind(), u"overlap"_s);
        QVERIFY(card.conflictText().startsWith(u"Overlaps Standup ("_s));
        // Leaves the store empty again for the tests that follow.
        m_cal->removeEvent(standup.identifier);
        QTRY_COMPARE(card.conflictKind(), u"clear"_s);
        m_cal->setStatus(Cal::writeOnly);
        QCOMPARE(card.conflictKind(), u"note"_s);
        m_cal->setStatus(Cal::fullAccess);
        QCOMPARE(card.conflictKind(), u"clear"_s);
    }

    // A second press while the answer is sent does nothing, also from a card made anew
    // for the same message; the card may go while the answer is sent.
    void oneAnswerAtATime()
    {
        Gate gate;
        auto *card = new Invitation(mail(), invite(), *m_cal, gate.calls_());
        QVERIFY(card->answerable());
        card->answer(u"ACCEPTED"_s);
        card->answer(u"DECLINED"_s);
        QCOMPARE(gate.calls, 1);
        QCOMPARE(card->busy(), u"ACCEPTED"_s);
        delete card; // the message is closed while the answer is on its way
        // The new card is busy from the start, so the pending answer is remembered per message,
        // outside the card that sent it.
        Invitation again(mail(), invite(), *m_cal, gate.calls_());
        QCOMPARE(again.busy(), u"ACCEPTED"_s);
        // This press is dropped, not queued: TENTATIVE does not turn up in gate.answers below.
        again.answer(u"TENTATIVE"_s);
        QCOMPARE(gate.calls, 1);
        emit gate.open();
        QTRY_COMPARE(again.busy(), QString());
        again.answer(u"DECLINED"_s);
        QCOMPARE(gate.answers, (QStringList{u"ACCEPTED"_s, u"DECLINED"_s}));
        // Ends the second answer too, so that nothing is pending on this local gate when it goes
        // out of scope.
        emit gate.open();
        QTRY_COMPARE(again.busy(), QString());
    }

    // The pill of the remembered answer is on; an uninstalled answer shows no pills, and
    // Show in Calendar needs its call and a start.
    void chosenAndHiddenParts()
    {
        Prefs::shared().setRsvps({});
        Invitation card(mail(), invite(), *m_cal, {});
        // The invitation itself could be answered, as the request row shows, but with empty Calls
        // there is nothing to send the answer with.
        QVERIFY(!card.answerable());
        QVERIFY(!card.showsCalendar());
        QSignalSpy chosen(&card, &Invitation::chosenChanged);
        Prefs::shared().setRsvps({{u"uid-1@example.com"_s, u"TENTATIVE"_s}});
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(card.chosen(), u"TENTATIVE"_s);

        QDateTime shown;
        Invitation::Calls calls;
        calls.show = [&](QDateTime day) { shown = day; };
        Invitation withShow(mail(), invite(), *m_cal, calls);
        QVERIFY(withShow.showsCalendar());
        withShow.showInCalendar();
        QCOMPARE(shown, *invite().start);
        Invite noStart = invite();
        // The end stays set, which shows that a missing start alone empties the time and hides
        // Show in Calendar. The day then falls back to today's.
        noStart.start.reset();
        noStart.summary.clear();
        Invitation undated(mail(), noStart, *m_cal, calls);
        QVERIFY(!undated.showsCalendar());
        QCOMPARE(undated.title(), u"(no title)"_s);
        QCOMPARE(undated.time(), QString());
        QCOMPARE(undated.day(), QString::number(QDate::currentDate().day()));
    }
};

QTEST_GUILESS_MAIN(TestInvitation)
#include "tst_invitation.moc"
