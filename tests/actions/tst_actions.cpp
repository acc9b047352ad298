#include "actions/Actions.h"
#include "actions/StandInServices.h"
#include "time/Timers.h"
#include "prefs/Prefs.h"
#include "gmail/MailError.h"
#include "mailbox/Mailbox.h"
#include "platform/Clock.h"
#include "platform/Connection.h"

#include <QCoroTimer>
#include <QProcess>
#include <QTest>

using namespace std::chrono_literals;
using Actions::Labels;

namespace {

Mail row(const QString &gid, const QString &thread, Labels labels, int hoursAgo)
{
    Mail mail;
    mail.account = "a@x";
    mail.gid = gid;
    mail.thread = thread;
    mail.labels = std::move(labels);
    mail.fromEmail = "ann@y";
    mail.date = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC).addSecs(-3600 * hoursAgo);
    return mail;
}

QString text(const Labels &labels)
{
    QStringList list(labels.begin(), labels.end());
    list.sort();
    return list.join(',');
}

Labels labelsOf(const QString &gid)
{
    for (const Mail &mail : Mailbox::shared().mails())
        if (mail.gid == gid)
            return mail.labels;
    return {};
}

Draft draft(const QString &body)
{
    Draft d;
    d.from = "a@x";
    d.to = "bob@z";
    d.subject = "Plans";
    d.body = body;
    return d;
}

// "from|Perrin@Example.com |archive": a rule with that condition, text and action.
MailRule rule(const QString &line)
{
    const QStringList parts = line.split('|');
    MailRule made;
    made.field = *MailRule::fieldFrom(parts[0]);
    made.text = parts[1];
    made.action = *MailRule::actionFrom(parts[2]);
    return made;
}

QStringList lines(const MailRules &rules)
{
    QStringList out;
    for (const MailRule &one : rules)
        out.append(MailRule::raw(one.field) + '|' + one.text + '|' + MailRule::raw(one.action));
    return out;
}

} // namespace

// The server side as the sync engine offers it: each call takes `delay` on the test
// clock, is logged when it lands, and fails for the listed messages.
class FakeServer : public StandInServices {
public:
    explicit FakeServer(TestClock &clock) : m_clock(clock)
    {
        onModify = [this](Mail mail, Labels add, Labels remove) { return modify(mail, add, remove); };
        onUntrash = [this](Mail mail) { return untrash(mail); };
        onSend = [this](Draft d) { return send(d); };
        onSaveDraft = [this](Draft d) { return saveDraft(d); };
        onDeleteDraft = [this](QString, QString id) { return deleteDraft(id); };
        onIsIMAP = [this](const QString &address) { return imap.contains(address); };
    }
    ~FakeServer() override { *m_alive = false; }

    QStringList log;
    QSet<QString> failing;
    std::chrono::milliseconds delay{0};
    std::exception_ptr sendError;
    bool failSave = false;
    QSet<QString> imap;        // accounts whose drafts stay local
    QStringList sentDraftIds;  // each send's body and the server draft it knew
    // The draft saves and deletions of the log (sends left over from other tests wake
    // with the clock too).
    QStringList saves() const
    {
        QStringList out;
        for (const QString &entry : log)
            if (entry.startsWith("save ") || entry.startsWith("delete "))
                out << entry;
        return out;
    }

private:
    // A call still sleeping when its test ends wakes with a later test's clock: by then this
    // server is gone, so it ends without touching it.
    QCoro::Task<> modify(Mail mail, Labels add, Labels remove)
    {
        const auto alive = m_alive;
        if (delay.count())
            co_await m_clock.sleep(delay);
        if (!*alive)
            co_return;
        log << QString("modify %1 +%2 -%3").arg(mail.gid, text(add), text(remove));
        if (failing.contains(mail.gid))
            throw TextFailure("The server refused the change.");
    }
    QCoro::Task<> untrash(Mail mail)
    {
        log << "untrash " + mail.gid;
        co_return;
    }
    QCoro::Task<> send(Draft d)
    {
        const auto alive = m_alive;
        if (delay.count())
            co_await m_clock.sleep(delay);
        if (!*alive)
            co_return;
        log << "send " + d.body;
        sentDraftIds << d.body + ' ' + d.gmailID.value_or("-");
        if (sendError)
            std::rethrow_exception(sendError);
    }
    // A new server draft is r1, r2, ...; a known id is updated.
    QCoro::Task<QString> saveDraft(Draft d)
    {
        const auto alive = m_alive;
        if (delay.count())
            co_await m_clock.sleep(delay);
        if (!*alive)
            co_return d.gmailID.value_or(QStringLiteral("gone"));
        log << QString("save %1 %2").arg(d.gmailID.value_or("-"), d.body);
        if (failSave)
            throw TextFailure("The server is busy.");
        co_return d.gmailID.value_or(QString("r%1").arg(++m_made));
    }
    QCoro::Task<> deleteDraft(QString id)
    {
        log << "delete " + id;
        co_return;
    }

    TestClock &m_clock;
    int m_made = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class TestActions : public QObject {
    Q_OBJECT
    TestClock m_clock;
    // The draft-save tests run on a clock of their own: waking the sends that earlier tests
    // left inside their windows would run them against servers that are gone.
    TestClock m_draftClock;

    void press(std::optional<Toast> toast)
    {
        QVERIFY(toast && toast->undo);
        toast->undo();
    }

private slots:
    void init()
    {
        Clock::setShared(&m_clock);
        Actions::useTimed(&Timers::forActions());
        auto &box = Mailbox::shared();
        box.setDemo(false);
        box.setToast(std::nullopt);
        box.setDraft(std::nullopt);
        box.setDrafts({});
        box.setErrors({});
        box.setScheduled({});
        // A send an earlier case left inside its window names a record no longer listed.
        Timers::sending().clear();
        box.setSelected(std::nullopt);
        auto settings = box.settings();
        settings.conversationView = true;
        box.setSettings(settings);
        // t1: three inbox messages; t2: an inbox message and the user's sent reply.
        box.setMails({row("m1", "t1", {"INBOX", "UNREAD"}, 1), row("m2", "t1", {"INBOX"}, 2),
                      row("m3", "t1", {"INBOX", "UNREAD"}, 3), row("m4", "t2", {"INBOX"}, 4),
                      row("s4", "t2", {"SENT"}, 5)});
        Prefs::shared().setUndoSendSeconds(10);
    }
    void cleanup() { Clock::setShared(nullptr); }

    // Archive shows at once; the server takes the changes in turn and only the message it
    // refused comes back, with its account's error.
    void archiveWithOneFailure()
    {
        FakeServer server(m_clock);
        server.failing = {"m2"};
        std::optional<bool> allTaken;
        Actions::archive(Mailbox::shared().mails().first(), [&](bool ok) { allTaken = ok; });
        QCOMPARE(Mailbox::shared().toast()->text, "Archived");
        QCOMPARE(Mailbox::shared().toast()->seconds, 6.0);
        QTRY_VERIFY(allTaken.has_value());
        QCOMPARE(*allTaken, false);
        // Oldest first, as the conversation lists them.
        QCOMPARE(server.log, (QStringList{"modify m3 + -INBOX", "modify m2 + -INBOX", "modify m1 + -INBOX"}));
        QVERIFY(!labelsOf("m1").contains("INBOX"));
        QVERIFY(labelsOf("m2").contains("INBOX"));
        QVERIFY(!labelsOf("m3").contains("INBOX"));
        QVERIFY(labelsOf("m4").contains("INBOX")); // another conversation
        QCOMPARE(Mailbox::shared().errors().value("a@x"), "The server refused the change.");
    }

    // The header's inbox count (the server's total) follows the list at once: each message
    // an action takes out of the inbox, and each one Undo or a refused change puts back,
    // moves it, before a pass reads the server's count again. An account the server has
    // not counted stays uncounted.
    void inboxCountFollowsTheList()
    {
        FakeServer server(m_clock);
        server.delay = 1000ms;
        server.failing = {"m2"};
        auto &box = Mailbox::shared();
        box.setTotals({{"a@x", 40}, {"b@x", 7}});
        std::optional<bool> allTaken;
        Actions::archive(box.mails().first(), [&](bool ok) { allTaken = ok; });
        QCOMPARE(box.totals(), (Totals{{"a@x", 37}, {"b@x", 7}})); // the conversation's three
        for (int i = 0; i < 6 && !allTaken; ++i) {
            QCoreApplication::processEvents();
            m_clock.advance(1000ms);
        }
        QTRY_VERIFY(allTaken.has_value());
        server.delay = 0ms;
        QCOMPARE(box.inboxTotal(), 38 + 7); // the refused one is back
        press(box.toast());
        QCOMPARE(box.totals().value("a@x"), 40);
        Actions::star(box.mails()[3]);
        QCOMPARE(box.totals().value("a@x"), 40); // still in the inbox
        box.setTotals({});
        Actions::trash(box.mails()[3]);
        QVERIFY(box.totals().isEmpty());
        // Every change has reached the server before it goes.
        QTRY_COMPARE(server.log.size(), 8);
    }

    // Undo takes back what each message changed, nothing more: the sent copy that never
    // was in the inbox does not gain INBOX, and a star added since stays.
    void undoReversesEachMessagesOwnChange()
    {
        FakeServer server(m_clock);
        const Mail m4 = Mailbox::shared().mails()[3];
        Actions::trash(m4);
        QCOMPARE(labelsOf("s4"), (Labels{"SENT", "TRASH"}));
        const auto toast = Mailbox::shared().toast();
        QCOMPARE(toast->text, "Moved to Trash");
        QTRY_COMPARE(server.log.size(), 2);
        Mailbox::shared().changeMails([](QList<Mail> &rows) { rows[3].labels.insert("STARRED"); });
        server.log.clear();
        press(toast);
        QCOMPARE(labelsOf("m4"), (Labels{"INBOX", "STARRED"}));
        QCOMPARE(labelsOf("s4"), (Labels{"SENT"}));
        QCOMPARE(Mailbox::shared().selected().value_or(""), m4.id());
        QTRY_COMPARE(server.log, (QStringList{"untrash s4", "untrash m4", "modify m4 +INBOX -"}));
    }

    // An Undo pressed while the change is still on its way reaches the server after it.
    void undoWaitsForTheForwardChange()
    {
        FakeServer server(m_clock);
        server.delay = 1000ms;
        server.failing = {"m3"};
        Actions::archive(Mailbox::shared().mails().first());
        press(Mailbox::shared().toast());
        QCOMPARE(labelsOf("m1"), (Labels{"INBOX", "UNREAD"}));
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            m_clock.advance(1000ms);
        }
        QTRY_COMPARE(server.log.size(), 5);
        // The refused message has nothing to take back on the server.
        QCOMPARE(server.log, (QStringList{"modify m3 + -INBOX", "modify m2 + -INBOX", "modify m1 + -INBOX",
                                          "modify m2 +INBOX -", "modify m1 +INBOX -"}));
    }

    void demoTouchesNoServer()
    {
        FakeServer server(m_clock);
        Mailbox::shared().setDemo(true);
        bool called = false;
        Actions::archive(Mailbox::shared().mails().first(), [&](bool) { called = true; });
        press(Mailbox::shared().toast());
        QTest::qWait(50);
        QVERIFY(server.log.isEmpty());
        QVERIFY(!called);
        QCOMPARE(labelsOf("m2"), (Labels{"INBOX"}));
    }

    void readAndStar()
    {
        FakeServer server(m_clock);
        const Mail m2 = Mailbox::shared().mails()[1];
        Actions::toggleRead(m2); // read: the message alone becomes unread
        QCOMPARE(labelsOf("m2"), (Labels{"INBOX", "UNREAD"}));
        Actions::markRead(m2); // the whole conversation becomes read
        for (const char *gid : {"m1", "m2", "m3"})
            QVERIFY(!labelsOf(gid).contains("UNREAD"));
        Actions::star(m2);
        QVERIFY(labelsOf("m2").contains("STARRED"));
        QVERIFY(!Mailbox::shared().toast());
        QTRY_COMPARE(server.log.size(), 5);
    }

    void pickedReadState()
    {
        FakeServer server(m_clock);
        auto &box = Mailbox::shared();
        box.setPicked({"a@x/m1", "a@x/m4"});
        Actions::toggleReadPicked(); // one is unread: both conversations become read
        for (const char *gid : {"m1", "m2", "m3", "m4"})
            QVERIFY(!labelsOf(gid).contains("UNREAD"));
        Actions::toggleReadPicked(); // all read: the picked rows themselves become unread
        QVERIFY(labelsOf("m1").contains("UNREAD") && labelsOf("m4").contains("UNREAD"));
        QVERIFY(!labelsOf("m3").contains("UNREAD"));
        QCOMPARE(box.picked().size(), 2);
        QVERIFY(!box.toast());
    }

    void starRows()
    {
        FakeServer server(m_clock);
        const QList<Mail> rows = Mailbox::shared().mails().mid(0, 2);
        Actions::star(rows, std::nullopt);
        QVERIFY(labelsOf("m1").contains("STARRED") && labelsOf("m2").contains("STARRED"));
        QVERIFY(!Mailbox::shared().toast());
        Actions::star(Mailbox::shared().mails().mid(0, 2), QString("Starred 2"));
        QCOMPARE(Mailbox::shared().toast()->text, "Unstarred 2");
        QVERIFY(!labelsOf("m1").contains("STARRED"));
        Actions::star(Mailbox::shared().mails().mid(0, 2), QString("Starred 2"));
        QCOMPARE(Mailbox::shared().toast()->text, "Starred 2");
    }

    void muteConversation()
    {
        FakeServer server(m_clock);
        auto &prefs = Prefs::shared();
        const Mail m4 = Mailbox::shared().mails()[3];
        Actions::toggleMute(m4);
        QVERIFY(prefs.mutedThreads().contains("a@x/t2"));
        QVERIFY(!labelsOf("m4").contains("INBOX"));
        QCOMPARE(Mailbox::shared().toast()->text, "Muted: new replies skip the inbox");
        press(Mailbox::shared().toast());
        QVERIFY(labelsOf("m4").contains("INBOX"));
        QVERIFY(!prefs.mutedThreads().contains("a@x/t2"));

        Actions::toggleMute(m4);
        Actions::toggleMute(m4);
        QCOMPARE(Mailbox::shared().toast()->text, "Unmuted");
        QVERIFY(!Mailbox::shared().toast()->undo);
        QVERIFY(!labelsOf("m4").contains("INBOX")); // unmuting does not bring it back
        QVERIFY(!prefs.mutedThreads().contains("a@x/t2"));
    }

    // Muting a sender adds the rule, or takes away the first rule that mutes them however
    // it was typed; other rules stay as they are, and Undo puts the list back.
    void muteSender_data()
    {
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("toast");
        const QString address = "perrin@example.com";
        const QString added = "from|" + address + "|archive";
        const QString muted = "Muted Perrin: new mail from them skips the inbox";
        QTest::newRow("new sender") << QStringList{"subject|x|star", "from|ann@y|archive"}
                                    << QStringList{"subject|x|star", "from|ann@y|archive", added} << muted;
        QTest::newRow("rules that only name the address")
            << QStringList{"from|" + address + "|read", "to|" + address + "|archive"}
            << QStringList{"from|" + address + "|read", "to|" + address + "|archive", added} << muted;
        QTest::newRow("typed by hand") << QStringList{"subject|x|star", "from| \tPerrin@Example.COM |archive", "to|z|read"}
                                       << QStringList{"subject|x|star", "to|z|read"} << "Unmuted Perrin";
        QTest::newRow("only the first") << QStringList{"from|perrin@example.com|archive", "from|Perrin@example.com|archive"}
                                        << QStringList{"from|Perrin@example.com|archive"} << "Unmuted Perrin";
    }
    void muteSender()
    {
        QFETCH(QStringList, rules);
        QFETCH(QStringList, after);
        QFETCH(QString, toast);
        auto &prefs = Prefs::shared();
        MailRules before;
        for (const QString &line : rules)
            before.append(rule(line));
        prefs.setRules(before);
        const QList<Mail> mails = Mailbox::shared().mails();
        Actions::toggleMuteSender("perrin@example.com", "Perrin");
        QCOMPARE(lines(prefs.rules()), after);
        QCOMPARE(Mailbox::shared().toast()->text, toast);
        QCOMPARE(Mailbox::shared().toast()->seconds, 6.0);
        QCOMPARE(Mailbox::shared().mails(), mails); // only later mail is affected
        for (const MailRule &one : prefs.rules())
            QVERIFY(one.value.isEmpty());
        press(Mailbox::shared().toast());
        QCOMPARE(prefs.rules(), before);
    }

    void muteSenderUndo()
    {
        auto &prefs = Prefs::shared();
        const MailRules others{rule("subject|x|star"), rule("to|z|read")};
        const QString address = "perrin@example.com";

        // Muting: its Undo removes every rule that carries the new id.
        prefs.setRules(others);
        Actions::toggleMuteSender(address, "Perrin");
        const MailRule made = prefs.rules().last();
        QVERIFY(!others.contains(made));
        prefs.changeRules([&](MailRules &list) { list.prepend(made); });
        press(Mailbox::shared().toast());
        QCOMPARE(prefs.rules(), others);

        // Unmuting: its Undo puts the rule back where it was, or at the end of a list that
        // has become shorter since.
        const MailRule mute = rule("from|Perrin@example.com|archive");
        prefs.setRules({others[0], others[1], mute});
        Actions::toggleMuteSender(address, "Perrin");
        const auto unmuted = Mailbox::shared().toast();
        prefs.changeRules([&](MailRules &list) { list.removeFirst(); });
        press(unmuted);
        QCOMPARE(prefs.rules(), (MailRules{others[1], mute}));

        prefs.setRules({others[0], mute, others[1]});
        Actions::toggleMuteSender(address, "Perrin");
        press(Mailbox::shared().toast());
        QCOMPARE(prefs.rules(), (MailRules{others[0], mute, others[1]}));
        prefs.setRules({});
    }

    // Report Spam moves exactly the given message: the sent reply of its conversation
    // stays out of Junk.
    void spamMovesOnlyTheGivenMessages()
    {
        FakeServer server(m_clock);
        const Mail m4 = Mailbox::shared().mails()[3];
        Actions::reportSpam({m4});
        QVERIFY(labelsOf("m4").contains("SPAM"));
        QVERIFY(!labelsOf("m4").contains("INBOX"));
        QCOMPARE(labelsOf("s4"), (Labels{"SENT"}));
        QCOMPARE(Mailbox::shared().toast()->text, "Moved to Spam");
        press(Mailbox::shared().toast());
        QCOMPARE(labelsOf("m4"), (Labels{"INBOX"}));
        Actions::notSpam({m4});
        QCOMPARE(labelsOf("s4"), (Labels{"SENT"}));
    }

    void moveAndLabel()
    {
        FakeServer server(m_clock);
        const MailLabel clients{"a@x", "Label_1", "Clients", std::nullopt, std::nullopt};
        Actions::move({Mailbox::shared().mails()[1]}, clients, true, std::nullopt);
        for (const char *gid : {"m1", "m2", "m3"})
            QVERIFY(labelsOf(gid).contains("Label_1") && labelsOf(gid).contains("INBOX"));
        QCOMPARE(Mailbox::shared().toast()->text, "Labelled Clients");
        Mailbox::shared().setToast(std::nullopt);
        Actions::move({Mailbox::shared().mails()[1]}, {"b@x", "Label_9", "Other", std::nullopt, std::nullopt}, false,
                      std::nullopt);
        QVERIFY(!Mailbox::shared().toast()); // another account's label: nothing at all
    }

    void imapSpamNeedsAJunkFolder()
    {
        FakeServer server(m_clock);
        auto &box = Mailbox::shared();
        Account imap;
        imap.email = "i@x";
        imap.kind = "imap";
        box.setAccounts({imap});
        Mail mail = row("9", "t9", {"INBOX"}, 1);
        mail.account = "i@x";
        box.changeMails([&](QList<Mail> &rows) { rows.append(mail); });
        QList<MailLabel> answer{{"i@x", "Archive", "Archive", std::nullopt, "Archive"}};
        QStringList moved;
        server.onLabels = [&](QString) -> QCoro::Task<QList<MailLabel>> { co_return answer; };
        server.onImapMove = [&](Account, Mail m, QString folder) -> QCoro::Task<> {
            moved << m.gid + " " + folder;
            co_return;
        };
        Actions::reportSpam({mail});
        QTRY_COMPARE(box.toast()->text, "This account has no Junk folder");
        QVERIFY(labelsOf("9").contains("INBOX"));

        box.setLabelLists({});
        answer.append({"i@x", "SPAM", "Junk", std::nullopt, "Junk"});
        Actions::reportSpam({mail});
        QTRY_COMPARE(moved, QStringList{"9 Junk"});
        QCOMPARE(box.toast()->text, "Moved to Junk");
        box.setAccounts({});
        box.setLabelLists({});
    }

    void dragAndDrop()
    {
        FakeServer server(m_clock);
        // Two keys separated by an empty line, and one no longer cached.
        QCOMPARE(Actions::dragged({"a@x/m2\n\na@x/s4", "a@x/gone"}).size(), 2);
        Mailbox::shared().changeMails([](QList<Mail> &rows) { rows[1].labels.insert("STARRED"); });
        QVERIFY(!Actions::drop({"a@x/m2"}, Folder::starred)); // all starred already
        QVERIFY(Actions::drop({"a@x/m2\na@x/m3"}, Folder::starred));
        QVERIFY(labelsOf("m3").contains("STARRED"));
        QVERIFY(!Actions::drop({"a@x/m1"}, Folder::inbox)); // in the inbox already
        QVERIFY(Actions::drop({"a@x/s4"}, Folder::inbox));
        QVERIFY(labelsOf("s4").contains("INBOX"));
        QVERIFY(!Actions::drop({"a@x/s4"}, Folder::sent));
    }

    void openALabel()
    {
        auto &box = Mailbox::shared();
        box.setSearch("from:ann");
        const MailLabel travel{"a@x", "Label_2", "Travel", std::nullopt, std::nullopt};
        bool fetching = false;
        StandInServices services;
        services.onOpenLabel = [&](MailLabel) -> QCoro::Task<> {
            fetching = Mailbox::shared().labelLoading();
            throw TextFailure("The label could not be read.");
            co_return;
        };
        Actions::open(travel);
        QCOMPARE(box.search(), "");
        QCOMPARE(box.folder(), Folder::labels);
        QCOMPARE(box.label(), std::optional(travel));
        QTRY_VERIFY(!box.labelLoading());
        QVERIFY(fetching);
        QCOMPARE(box.errors().value("a@x"), "The label could not be read.");
        box.setFolder(Folder::inbox);
    }

    // ---- sending ----

    void undoInsideTheWindow()
    {
        FakeServer server(m_clock);
        Draft reply = draft("See you");
        reply.replyTo = Mailbox::shared().mails().first();
        Actions::sendWithUndo(reply);
        auto &box = Mailbox::shared();
        QVERIFY(!box.draft());
        QCOMPARE(box.toast()->text, "Sending…");
        QCOMPARE(box.toast()->seconds, 10.0);
        m_clock.advance(9s);
        const Draft other = draft("another message");
        box.setDraft(other);
        press(box.toast());
        m_clock.advance(5s);
        QTest::qWait(20);
        QCOMPARE(server.log, QStringList{"save - another message"}); // nothing sent
        QCOMPARE(box.draft()->id, reply.id);
        QCOMPARE(box.selected().value_or(""), "a@x/m1");
        QCOMPARE(box.drafts().value(other.key()).body, "another message"); // closed first
        QVERIFY(Actions::waiting().isEmpty());
    }

    void sentAfterTheWindow()
    {
        FakeServer server(m_clock);
        bool archived = false;
        const Draft d = draft("Hello");
        Actions::sendWithUndo(d, [&] { archived = true; });
        m_clock.advance(10s);
        QTRY_COMPARE(server.log, QStringList{"send Hello"});
        QCOMPARE(Mailbox::shared().toast()->text, "Sent");
        QVERIFY(archived);
        QVERIFY(Actions::waiting().isEmpty() && Actions::started().isEmpty());
        // Undo after the window does nothing.
        QVERIFY(!Mailbox::shared().draft());
    }

    void failures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("outbox");
        QTest::newRow("refused port") << int(Connection::Kind::unreached)
                                      << "No connection: it will send when you're back online" << 6.0 << true;
        QTest::newRow("dropped") << int(Connection::Kind::dropped)
                                 << "It may have been sent (the connection dropped): check Sent before sending again"
                                 << 10.0 << false;
        QTest::newRow("refused by server") << int(Connection::Kind::other) << "Couldn't send: it broke" << 4.0 << false;
    }
    void failures()
    {
        QFETCH(int, kind);
        QFETCH(QString, toast);
        QFETCH(double, seconds);
        QFETCH(bool, outbox);
        FakeServer server(m_clock);
        server.sendError = std::make_exception_ptr(Connection::Failure(Connection::Kind(kind), "it broke"));
        const Draft d = draft("Hello");
        Actions::sendWithUndo(d);
        m_clock.advance(10s);
        auto &box = Mailbox::shared();
        QTRY_COMPARE(box.toast()->text, toast);
        QCOMPARE(box.toast()->seconds, seconds);
        QCOMPARE(box.scheduled().size(), outbox ? 1 : 0);
        if (outbox)
            QCOMPARE(box.scheduled().first().outbox, std::optional<bool>(true));
        QCOMPARE(box.draft().has_value(), !outbox);
        // The attempt is over: a second send of the same draft has its own window again.
        QVERIFY(Actions::started().isEmpty() && Actions::waiting().isEmpty());
        Actions::sendWithUndo(d);
        Actions::keepWaiting();
        QVERIFY(box.drafts().contains(d.key()));
    }

    void failureWithAnotherDraftOpen()
    {
        FakeServer server(m_clock);
        server.delay = 1000ms;
        server.sendError = std::make_exception_ptr(TextFailure("no"));
        const Draft d = draft("Hello");
        Actions::sendWithUndo(d);
        Mailbox::shared().setDraft(draft("second"));
        m_clock.advance(10s);
        QCoreApplication::processEvents();
        m_clock.advance(1s);
        QTRY_COMPARE(Mailbox::shared().toast()->text, "Couldn't send: no");
        QCOMPARE(Mailbox::shared().draft()->body, "second");
        QCOMPARE(Mailbox::shared().drafts().value(d.key()).body, "Hello");
    }

    void noWindow()
    {
        FakeServer server(m_clock);
        Prefs::shared().setUndoSendSeconds(0);
        Actions::sendWithUndo(draft("now"));
        QCOMPARE(Mailbox::shared().toast()->seconds, 1.0);
        QVERIFY(!Mailbox::shared().toast()->undo);
        QVERIFY(server.log.isEmpty()); // not before the call returned
        QTRY_COMPARE(server.log, QStringList{"send now"});
    }

    // Quitting keeps what is inside its window, not what is already on its way.
    void keptAtQuit()
    {
        FakeServer server(m_clock);
        server.delay = 5000ms;
        const Draft sending = draft("on its way"), waiting = draft("still waiting");
        Actions::sendWithUndo(sending);
        m_clock.advance(5s);
        Actions::sendWithUndo(waiting);
        m_clock.advance(6s); // the first is being sent, the second is in its window
        QCOMPARE(Actions::started().size(), 1);
        Actions::keepWaiting();
        const auto saved = SavedDraft::load();
        QVERIFY(saved.contains(waiting.key()));
        QVERIFY(!saved.contains(sending.key()));
        QVERIFY(Actions::waiting().isEmpty());
        // The kept one leaves the Outbox; the one on its way stays there until it went.
        const QList<ScheduledMail> &outbox = Mailbox::shared().scheduled();
        QCOMPARE(outbox.size(), 1);
        QCOMPARE(outbox.first().draft.body, "on its way");
    }

    // Inside its window the message already waits in the Outbox, due when the window
    // ends and out of reach of the Outbox's own runs; Undo takes it out again, and the send
    // after the window once the message went. (Quitting: keptAtQuit.)
    void outboxHoldsTheWindow_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("undone") << "undo";
        QTest::newRow("sent") << "send";
    }
    void outboxHoldsTheWindow()
    {
        QFETCH(QString, end);
        FakeServer server(m_clock);
        auto &box = Mailbox::shared();
        const Draft d = draft("Held");
        Actions::sendWithUndo(d);
        QCOMPARE(box.scheduled().size(), 1);
        const ScheduledMail held = box.scheduled().first();
        QCOMPARE(held.draft.body, "Held");
        QVERIFY(held.isOutbox());
        QCOMPARE(held.at, m_clock.now().addSecs(10));
        QVERIFY(!held.tried.value_or(false));
        QVERIFY(Timers::sending().contains(held.id));
        // Not sent yet in the user's eyes: no list shows it as waiting for a connection.
        QVERIFY(held.inUndoWindow(m_clock.now()));
        QVERIFY(!held.inUndoWindow(m_clock.now().addSecs(10)));
        // A run of the Outbox past the window's end leaves it to the send of the window.
        Async::wait(Timers::sendDue(std::nullopt, m_clock.now().addSecs(60)));
        QVERIFY(!server.log.contains("send Held"));
        QCOMPARE(box.scheduled().size(), 1);

        if (end == "undo") {
            press(box.toast());
            QCOMPARE(box.draft()->id, d.id);
        } else {
            m_clock.advance(10s);
            QTRY_VERIFY(server.log.contains("send Held"));
            QTRY_COMPARE(box.toast()->text, "Sent");
        }
        QVERIFY(box.scheduled().isEmpty());
        QVERIFY(!Timers::sending().contains(held.id));
        // (Sends other tests left inside their windows wake with the clock too.)
        m_clock.advance(10s);
        QTest::qWait(50);
        QCOMPARE(server.log.count("send Held"), end == "send" ? 1 : 0);
    }

    // SIGTERM during the window: the process ends through its quit handlers and the
    // message is a saved draft afterwards.
    void keptAtTerminate()
    {
        QProcess child;
        child.start(QCoreApplication::applicationDirPath() + "/send_and_wait");
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(20000));
        QCOMPARE(child.readLine().trimmed(), "waiting");
        child.terminate();
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        bool found = false;
        for (const SavedDraft &saved : SavedDraft::load())
            found = found || saved.body == "kept at SIGTERM";
        QVERIFY(found);
    }

    // kill -9 while a typed message is open: the next start finds it in the composer.
    void typedDraftSurvivesKill()
    {
        const QString text = QStringLiteral("half a thought");
        QProcess typing;
        typing.start(QCoreApplication::applicationDirPath() + "/type_and_wait", {QStringLiteral("type"), text});
        QVERIFY(typing.waitForReadyRead(20000));
        QCOMPARE(typing.readLine().trimmed(), "typed");
        // Saved while the composer stays open, with nothing closing it.
        const auto saved = [&] {
            const SavedDraft::Drafts drafts = SavedDraft::load();
            return std::any_of(drafts.cbegin(), drafts.cend(), [&](const SavedDraft &d) { return d.body == text; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(saved(), 20000);
        typing.kill();
        QVERIFY(typing.waitForFinished(20000));

        QProcess again;
        again.start(QCoreApplication::applicationDirPath() + "/type_and_wait", {QStringLiteral("reopen")});
        QVERIFY(again.waitForFinished(20000));
        QCOMPARE(again.readAllStandardOutput().trimmed(), text.toUtf8());
    }

    void unsubscribe_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("post");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome");
        const QString both = "<https://list.example/u?x=1>, <mailto:leave@list.example>";
        const QString oneClick = "List-Unsubscribe=One-Click";
        QTest::newRow("one click wins") << both << oneClick << 204 << "post https://list.example/u?x=1|toast Unsubscribed from ann@y";
        QTest::newRow("one click refused") << both << oneClick << 404
                                           << "post https://list.example/u?x=1|toast Unsubscribe failed (404); try the link in the email";
        QTest::newRow("mail without one click") << both << "" << 0 << "draft leave@list.example Unsubscribe";
        QTest::newRow("page alone") << "<https://list.example/u?x=1>" << "" << 0 << "open https://list.example/u?x=1";
        QTest::newRow("nothing") << "" << oneClick << 0 << "";
    }
    void unsubscribe()
    {
        QFETCH(QString, header);
        QFETCH(QString, post);
        QFETCH(int, status);
        QFETCH(QString, outcome);
        struct Browser : Actions::Web {
            QStringList seen;
            int status = 0;
            QCoro::Task<int> oneClick(QUrl url) override
            {
                seen << "post " + url.toString();
                co_return status;
            }
            void openUrl(const QUrl &url) override { seen << "open " + url.toString(); }
        } browser;
        browser.status = status;
        QStringList &seen = browser.seen;
        Actions::useWeb(&browser);
        Opened opened;
        opened.unsubscribe = header;
        opened.unsubscribePost = post;
        Actions::unsubscribe(Mailbox::shared().mails().first(), opened);
        auto &box = Mailbox::shared();
        QTRY_VERIFY(seen.size() != 1 || seen.first().startsWith("open") || box.toast());
        if (box.toast())
            seen << "toast " + box.toast()->text;
        if (box.draft())
            seen << QString("draft %1 %2").arg(box.draft()->to, box.draft()->subject);
        Actions::useWeb(nullptr);
        QCOMPARE(seen.join('|'), outcome);
    }

    void closingDrafts()
    {
        auto &box = Mailbox::shared();
        Draft empty = draft("");
        Actions::close(empty);
        QVERIFY(!box.toast());
        QVERIFY(!box.drafts().contains(empty.key()));

        const Draft written = draft("Dear Bob");
        Actions::close(written);
        QCOMPARE(box.toast()->text, "Saved to Drafts");
        QCOMPARE(box.toast()->seconds, 3.0);
        QVERIFY(box.drafts().contains(written.key()));

        Actions::discard(written);
        QVERIFY(!box.drafts().contains(written.key()));
        QCOMPARE(box.toast()->text, "Draft discarded");
        press(box.toast());
        QCOMPARE(box.draft()->id, written.id);
    }

    // Closing the composer on a waiting message keeps the edit with its schedule; a
    // message whose schedule is gone meanwhile closes like any other draft.
    void closingAWaitingMessage_data()
    {
        QTest::addColumn<bool>("recordThere");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("stored"); // the record takes the edit
        QTest::newRow("edit kept") << true << "new text" << true;
        QTest::newRow("only the signature") << true << "\n\n-- \nAnn" << false;
        QTest::newRow("schedule gone") << false << "new text" << false;
    }
    void closingAWaitingMessage()
    {
        QFETCH(bool, recordThere);
        QFETCH(QString, body);
        QFETCH(bool, stored);
        FakeServer server(m_clock);
        server.onSignature = [](const QString &) { return QString("Ann"); };
        // Counts the writes of the scheduled list.
        struct CountingStore : Timers::TimedStore {
            int persisted = 0;
            QList<Store::TimedRow> rows(const QString &) override { return {}; }
            void setRows(const QString &kind, const QList<Store::TimedRow> &) override { persisted += kind == "send"; }
        } timed;
        Timers::load(timed);
        int &persisted = timed.persisted;
        auto &box = Mailbox::shared();
        const Mail answered = box.mails().first();
        ScheduledMail record;
        record.id = "S1";
        record.at = m_clock.now().addDays(1);
        record.draft = SavedDraft(draft("old text"));
        record.reply = answered;
        record.outbox = false;
        if (recordThere)
            box.setScheduled({record});
        Draft open = draft(body);
        open.replyTo = answered;
        open.scheduledID = "S1";
        open.remind = 86400;
        box.setDraft(open);

        Actions::close(open);
        Timers::unload();
        QVERIFY(!box.draft());
        const Toast toast = *box.toast();
        if (!recordThere) {
            QVERIFY(box.scheduled().isEmpty());
            QCOMPARE(box.drafts().value(open.key()).body, body);
            QCOMPARE(toast.text, "Saved to Drafts");
            QTRY_COMPARE(server.saves(), QStringList{"save - new text"});
            return;
        }
        QCOMPARE(box.scheduled().size(), 1);
        const ScheduledMail kept = box.scheduled().first();
        QCOMPARE(kept.id, record.id);
        QCOMPARE(kept.at, record.at);
        QCOMPARE(kept.reply, record.reply);
        QCOMPARE(kept.outbox, record.outbox);
        QCOMPARE(kept.draft.body, stored ? body : "old text");
        QCOMPARE(kept.remind, stored ? 86400.0 : 0.0);
        QCOMPARE(persisted, stored ? 1 : 0);
        QVERIFY(box.drafts().isEmpty());
        QVERIFY2(toast.text.startsWith("Still scheduled for Tomorrow "), qPrintable(toast.text));
        QCOMPARE(toast.seconds, 3.0);
        QVERIFY(!toast.undo);
        QTest::qWait(10);
        QVERIFY(server.saves().isEmpty()); // the waiting message is no saved draft
    }

    // Two closes of one message in quick succession make one server draft: the second save
    // waits for the first and updates what it made. Only the copy still saved learns the id.
    void serverSavesInTurn()
    {
        Clock::setShared(&m_draftClock);
        FakeServer server(m_draftClock);
        server.delay = 1000ms;
        const Draft first = draft("one");
        Draft second = first;
        second.body = "two";
        Actions::close(first);
        Actions::close(second);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            m_draftClock.advance(1000ms);
        }
        QTRY_COMPARE(server.saves().size(), 2);
        QCOMPARE(server.saves(), (QStringList{"save - one", "save r1 two"}));
        QTRY_COMPARE(Mailbox::shared().drafts().value(first.key()).gmailID, std::optional<QString>("r1"));

        // A failed save reports nothing and keeps the id known before it.
        server.failSave = true;
        Actions::close(second);
        m_draftClock.advance(1000ms);
        QTRY_COMPARE(server.saves().size(), 3);
        server.failSave = false;
        Actions::close(second);
        QCoreApplication::processEvents();
        m_draftClock.advance(1000ms);
        QTRY_COMPARE(server.saves().size(), 4);
        QCOMPARE(server.saves().mid(2), (QStringList{"save r1 two", "save r1 two"}));
    }

    // A discard right after a close deletes the server draft once the save has made it;
    // an IMAP account's drafts never reach a server; demo mode saves nothing.
    void discardDeletesTheServerDraft_data()
    {
        QTest::addColumn<bool>("imap");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("gmail") << false << false << QStringList{"save - gone", "delete r1"};
        QTest::newRow("imap") << true << false << QStringList{"save - gone"};
        QTest::newRow("demo") << false << true << QStringList{};
    }
    void discardDeletesTheServerDraft()
    {
        QFETCH(bool, imap);
        QFETCH(bool, demo);
        QFETCH(QStringList, log);
        Clock::setShared(&m_draftClock);
        FakeServer server(m_draftClock);
        server.delay = 1000ms;
        if (imap)
            server.imap = {"a@x"};
        Mailbox::shared().setDemo(demo);
        const Draft gone = draft("gone");
        Actions::close(gone);
        Actions::discard(gone);
        QVERIFY(!Mailbox::shared().drafts().contains(gone.key()));
        QVERIFY(!Actions::draftSaves().contains(gone.key()));
        m_draftClock.advance(1000ms);
        QTest::qWait(20);
        QTRY_COMPARE(server.saves(), log);
        // Undo reopens it without its server draft.
        press(Mailbox::shared().toast());
        QVERIFY(!Mailbox::shared().draft()->gmailID);
    }

    // A send started while the close's save still runs learns the server draft it made.
    void sendLearnsTheSavedDraft()
    {
        Clock::setShared(&m_draftClock);
        FakeServer server(m_draftClock);
        server.delay = 1000ms;
        Prefs::shared().setUndoSendSeconds(1);
        const Draft letter = draft("letter");
        Actions::close(letter);
        Actions::sendWithUndo(letter);
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            m_draftClock.advance(1000ms);
        }
        QTRY_VERIFY(server.sentDraftIds.contains("letter r1"));
        QCOMPARE(server.saves(), QStringList{"save - letter"});
    }

    // ---- Trash and search ----

    // In demo mode only the given account's trashed rows go.
    void emptyTrashInDemo()
    {
        auto &box = Mailbox::shared();
        box.setDemo(true);
        Mail other = row("o1", "t9", {"TRASH"}, 1);
        other.account = "b@x";
        box.setMails({row("m1", "t1", {"TRASH"}, 1), row("m2", "t1", {"INBOX"}, 2), other});
        Actions::emptyTrash("a@x");
        QStringList left;
        for (const Mail &mail : box.mails())
            left << mail.id();
        QCOMPARE(left, (QStringList{"a@x/m2", "b@x/o1"}));
        QCOMPARE(box.toast()->text, "Trash emptied");
        QVERIFY(!box.toast()->undo);
    }

    void emptyTrash_data()
    {
        QTest::addColumn<int>("failure"); // 0 none, else an HTTP status; -1 another error
        QTest::addColumn<QString>("toast");
        QTest::addColumn<double>("seconds");
        QTest::newRow("emptied") << 0 << "Trash emptied" << 6.0;
        QTest::newRow("no full access")
            << 403 << "Gmail lets only apps with full mail access empty Trash; it empties itself after 30 days." << 9.0;
        QTest::newRow("other status") << 500 << "Couldn't empty Trash: " + MailError::http(500, "Backend").description()
                                      << 6.0;
        QTest::newRow("other error") << -1 << "Couldn't empty Trash: The disk is full." << 6.0;
    }
    void emptyTrash()
    {
        QFETCH(int, failure);
        QFETCH(QString, toast);
        QFETCH(double, seconds);
        auto &box = Mailbox::shared();
        const QList<Mail> before = box.mails();
        QString asked;
        StandInServices services;
        services.onEmptyTrash = [&](QString address) -> QCoro::Task<> {
            asked = address;
            if (failure > 0)
                throw MailError::http(failure, "Backend");
            if (failure < 0)
                throw TextFailure("The disk is full.");
            co_return;
        };
        Actions::emptyTrash("a@x");
        QTRY_VERIFY(box.toast());
        QCOMPARE(asked, "a@x");
        QCOMPARE(box.toast()->text, toast);
        QCOMPARE(box.toast()->seconds, seconds);
        QVERIFY(!box.toast()->undo);
        // The list changes only when the engine publishes it.
        QCOMPARE(box.mails(), before);
    }

    // Blanks only start nothing; a filtered list searches its one account; the query loses
    // its blanks but not its line breaks.
    void searchAccounts()
    {
        auto &box = Mailbox::shared();
        Account a, b;
        a.email = "a@x";
        b.email = "b@x";
        box.setAccounts({a, b});
        box.setSearchHits({"a@x/old"});
        QList<QPair<QString, QStringList>> asked;
        StandInServices services;
        services.onSearch = [&](QString query, QStringList accounts) -> QCoro::Task<QSet<QString>> {
            asked.append({query, accounts});
            co_return QSet<QString>{"a@x/m1"};
        };
        box.setSearch(" \t \t");
        Actions::search();
        QVERIFY(!box.searching());
        QVERIFY(asked.isEmpty());
        QCOMPARE(box.searchHits(), QSet<QString>{"a@x/old"});

        box.setSearch("\t dinner\n ");
        Actions::search();
        QTRY_COMPARE(asked.size(), 1);
        QCOMPARE(asked[0].first, "dinner\n");
        QCOMPARE(asked[0].second, (QStringList{"a@x", "b@x"}));
        QTRY_VERIFY(!box.searching());
        QCOMPARE(box.searchHits(), QSet<QString>{"a@x/m1"});

        box.setAccountFilter("b@x");
        box.setSearch("dinner ");
        Actions::search();
        QTRY_COMPARE(asked.size(), 2);
        QCOMPARE(asked[1].first, "dinner");
        QCOMPARE(asked[1].second, QStringList{"b@x"});
        QTRY_VERIFY(!box.searching());

        box.setAccountFilter(std::nullopt);
        box.setAccounts({});
        box.setSearch(QString());
        box.setSearchHits({});
    }

    // A search overtaken by newer text runs to its end, but only the current text's hits stay.
    void searchOvertaken()
    {
        auto &box = Mailbox::shared();
        Account a;
        a.email = "a@x";
        box.setAccounts({a});
        int finished = 0;
        StandInServices services;
        services.onSearch = [&finished](QString query, QStringList) -> QCoro::Task<QSet<QString>> {
            co_await QCoro::sleepFor(query == "din" ? 400ms : 100ms);
            ++finished;
            co_return QSet<QString>{"a@x/" + query};
        };
        box.setSearch("din");
        Actions::search();
        QVERIFY(box.searching());
        box.setSearch("dinner");
        Actions::search();
        QTRY_VERIFY(!box.searching());
        QCOMPARE(finished, 1);
        QCOMPARE(box.searchHits(), QSet<QString>{"a@x/dinner"});
        QTRY_COMPARE(finished, 2);
        QCoreApplication::processEvents();
        QCOMPARE(box.searchHits(), QSet<QString>{"a@x/dinner"});

        // Demo mode filters the cached rows only.
        box.setDemo(true);
        box.setSearch("lunch");
        Actions::search();
        QVERIFY(!box.searching());
        box.setAccounts({});
        box.setSearch(QString());
        box.setSearchHits({});
    }
};

QTEST_MAIN(TestActions)
#include "tst_actions.moc"
