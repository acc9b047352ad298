/*
 * Drives Chat directly, with no window, and reads the outcome back from the shared Mailbox and a
 * recording Host. Before each test, init resets the mailbox to the same five mails and makes a new
 * chat, since the shared mailbox outlives a test. Actions go from Chat to the mailbox, the search
 * hook or the host's composer. The demo tests run on a clock that moves only when told to, so they
 * alternate between advancing it and letting events run.
 */
#include "actions/StandInServices.h"

#include "ask/Chat.h"
#include "mailbox/Demo.h"
#include "mailbox/Mailbox.h"
#include "platform/Clock.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString me = u"me@tidewick.example"_s;
const QString work = u"work@tidewick.example"_s;

Mail row(const QString &gid, const QSet<QString> &labels, const QString &account = me)
{
    Mail mail;
    mail.gid = gid;
    mail.account = account;
    mail.thread = u"t"_s + gid;
    mail.fromName = u"Tamsin Quillan"_s;
    mail.fromEmail = u"tamsin@quillan.example"_s;
    mail.subject = u"Subject "_s + gid;
    mail.date = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    mail.labels = labels;
    return mail;
}

// What the chat asks of the program: here only the demo flag, the composer and signatures.
struct Host : ChatHost {
    bool demo_ = false;
    // Mails handed to reply, in order. An empty list shows that an action was stopped before it
    // reached the composer.
    QList<Mail> replies;
    AIProvider provider() const override { return AIProvider::off; }
    bool demo() const override { return demo_; }
    QStringList addresses() const override { return {me}; }
    Store *cache() override { return nullptr; }
    QCoro::Task<QList<AskSource>> sources(QString, QStringList) override { co_return {}; }
    QCoro::Task<QString> ask(AIProvider, QString) override { co_return QString(); }
    std::optional<QString> tool(const QString &) const override { return std::nullopt; }
    QString executable() const override { return {}; }
    Agent::Limits limits() const override { return {}; }
    // Records the mail and also sets a draft on the shared mailbox, as an opened composer would.
    void reply(const Mail &mail) override
    {
        replies.append(mail);
        Draft draft;
        draft.replyTo = mail;
        Mailbox::shared().setDraft(draft);
    }
    Draft sign(Draft draft) override
    {
        // Puts the sender in the body, so composeFrom can tell that the sending account was
        // already chosen when the signature was added.
        draft.body = u"\n\n-- \nSigned "_s + draft.from;
        return draft;
    }
};

Gen::Act act(const QString &kind, const QStringList &ids, const QString &query = {})
{
    return {kind, QString(), ids, query};
}

// An unknown id gives the same empty set as a mail without labels, so checking that a label is
// gone means something only for mails that init put in.
QSet<QString> labelsOf(const QString &id)
{
    for (const Mail &mail : Mailbox::shared().mails())
        if (mail.id() == id)
            return mail.labels;
    return {};
}

} // namespace

// The answer's buttons and cards acting on the shared mailbox through the mail actions,
// and the demo mailbox's scripted answer on a test clock.
class AnswersTest : public QObject {
    Q_OBJECT

    StandInServices services;
    // Queries that reached the search service, in order. The hook is installed once for the class,
    // so init clears this list between tests.
    QStringList searched;
    Host host;
    std::unique_ptr<Chat> chat;
    TestClock clock;

private slots:
    void initTestCase()
    {
        services.onSearch = [this](QString query, QStringList) -> QCoro::Task<QSet<QString>> {
            searched.append(query);
            co_return {};
        };
        // From here on the script's waits follow the test clock, and no demo step falls due until
        // a test advances it. cleanupTestCase takes the pointer back before the clock is
        // destroyed.
        Clock::setShared(&clock);
    }
    void cleanupTestCase() { Clock::setShared(nullptr); }

    void init()
    {
        Mailbox &box = Mailbox::shared();
        // A draft left by an earlier test would block reply and compose, and a leftover toast
        // could satisfy a check that this test's action never earned.
        box.setDraft(std::nullopt);
        box.setToast(std::nullopt);
        box.setSearch(QString());
        box.setAccountFilter(std::nullopt);
        box.setFolder(Folder::inbox);
        Account first;
        first.email = me;
        Account second;
        second.email = work;
        // The order matters: with no account filter, compose sends from the first account.
        box.setAccounts({first, second});
        // Mails 1 and 2 are plain inbox mails, 3 is archived under the second account, and 4 and 5
        // are starred. The tests rely on these roles.
        box.setMails({row(u"1"_s, {u"INBOX"_s}), row(u"2"_s, {u"INBOX"_s}), row(u"3"_s, {}, work),
                      row(u"4"_s, {u"INBOX"_s, u"STARRED"_s}), row(u"5"_s, {u"INBOX"_s, u"STARRED"_s})});
        searched.clear();
        host = Host();
        chat = std::make_unique<Chat>();
        chat->setHost(&host);
        // Starts open, so that a test can tell the actions that leave the chat from those that
        // stay in it.
        chat->setOpen(true);
    }

    // Mail 9 isn't in the mailbox, so three ids give two archived mails. The toast must count
    // those two, not the three that were asked for.
    void archiveSkipsWhatIsNotCached()
    {
        chat->perform(act(u"archive"_s, {me + u"/1"_s, me + u"/9"_s, me + u"/2"_s}));
        QVERIFY(!labelsOf(me + u"/1"_s).contains(u"INBOX"_s));
        QVERIFY(!labelsOf(me + u"/2"_s).contains(u"INBOX"_s));
        QCOMPARE(Mailbox::shared().toast()->text, u"Archived 2"_s);
        QVERIFY(Mailbox::shared().toast()->undo);
        QVERIFY(chat->open());
    }

    // The direction depends on the mails found: if all are starred, as 4 and 5 are, the action
    // unstars them, otherwise it stars them. A missing id neither counts in the toast nor sways
    // the choice.
    void star_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("starred");
        QTest::newRow("two unstarred") << QStringList{me + u"/1"_s, me + u"/2"_s} << u"Starred 2"_s << true;
        QTest::newRow("all starred: unstars") << QStringList{me + u"/4"_s, me + u"/5"_s} << u"Unstarred 2"_s << false;
        QTest::newRow("one missing") << QStringList{me + u"/9"_s, me + u"/1"_s} << u"Starred 1"_s << true;
    }
    void star()
    {
        QFETCH(QStringList, ids);
        QFETCH(QString, toast);
        QFETCH(bool, starred);
        chat->perform(act(u"star"_s, ids));
        QVERIFY(Mailbox::shared().toast()->text.startsWith(toast));
        for (const QString &id : ids)
            if (id != me + u"/9"_s)
                QCOMPARE(labelsOf(id).contains(u"STARRED"_s), starred);
    }

    // The account is part of the id, so mail 3 is found under the second account but not under the
    // first. The miss must leave the chat open and the composer untouched. Starting in Sent makes
    // the later change of folder visible.
    void replyRevealsAndOpensTheComposer()
    {
        Mailbox::shared().setFolder(Folder::sent);
        chat->perform(act(u"reply"_s, {me + u"/3"_s}));
        QVERIFY(host.replies.isEmpty()); // not cached under that account
        QVERIFY(chat->open());
        chat->perform(act(u"reply"_s, {work + u"/3"_s}));
        QCOMPARE(host.replies.size(), 1);
        QCOMPARE(host.replies.first().id(), work + u"/3"_s);
        QVERIFY(!chat->open());
        QCOMPARE(Mailbox::shared().folder(), Folder::all); // archived: All Mail
        QCOMPARE(Mailbox::shared().selected(), work + u"/3"_s);
    }

    void anOpenDraftBlocksReplyAndCompose()
    {
        Draft open;
        open.to = u"someone@else.example"_s;
        Mailbox::shared().setDraft(open);
        chat->perform(act(u"reply"_s, {me + u"/1"_s}));
        QCOMPARE(Mailbox::shared().toast()->text, Chat::finishFirst());
        QCOMPARE(Mailbox::shared().toast()->seconds, 6.0);
        QVERIFY(!Mailbox::shared().toast()->undo);
        // Cleared so that the check after compose can't pass on the toast that reply left behind.
        Mailbox::shared().setToast(std::nullopt);
        chat->compose(u"ann@example.org"_s);
        QCOMPARE(Mailbox::shared().toast()->text, Chat::finishFirst());
        QVERIFY(host.replies.isEmpty());
        QVERIFY(chat->open());
        QCOMPARE(Mailbox::shared().draft()->to, u"someone@else.example"_s);
    }

    void searchLeavesTheTab()
    {
        chat->perform(act(u"search"_s, {}, u"from:apple"_s));
        QVERIFY(!chat->open());
        QCOMPARE(Mailbox::shared().search(), u"from:apple"_s);
        // The mailbox has the query at once, but the service may be asked later, so this check
        // waits while events run.
        QTRY_COMPARE(searched, QStringList{u"from:apple"_s});
    }

    void unknownKindDoesNothing()
    {
        chat->perform(act(u"delete"_s, {me + u"/1"_s}));
        QVERIFY(chat->open());
        QVERIFY(!Mailbox::shared().toast());
        QVERIFY(labelsOf(me + u"/1"_s).contains(u"INBOX"_s));
    }

    void composeFrom_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("from");
        QTest::newRow("limited to one account") << work << work;
        QTest::newRow("all accounts: the first") << QString() << me;
    }
    void composeFrom()
    {
        QFETCH(QString, filter);
        QFETCH(QString, from);
        // An empty cell stands for no filter at all, so the filter is then left unset rather than
        // set to an empty string.
        if (!filter.isEmpty())
            Mailbox::shared().setAccountFilter(filter);
        chat->compose(u"ann@example.org"_s);
        QVERIFY(!chat->open());
        const std::optional<Draft> draft = Mailbox::shared().draft();
        QVERIFY(draft);
        QCOMPARE(draft->from, from);
        QCOMPARE(draft->to, u"ann@example.org"_s);
        QVERIFY(draft->subject.isEmpty() && draft->cc.isEmpty() && !draft->replyTo && !draft->thread);
        QCOMPARE(draft->body, u"\n\n-- \nSigned "_s + from);
        QVERIFY(draft->slot.startsWith(u"new-"_s));
    }

    void readLeavesTheListAlone()
    {
        Mailbox &box = Mailbox::shared();
        box.setFolder(Folder::sent);
        // Selects a different mail from the one being read. If reading moved the selection, it
        // would change from 2 to 1 and the last check would fail.
        box.setSelected(me + u"/2"_s);
        chat->read(row(u"1"_s, {u"INBOX"_s}));
        QCOMPARE(chat->reading()->id(), me + u"/1"_s);
        QVERIFY(chat->open());
        QCOMPARE(box.folder(), Folder::sent);
        QCOMPARE(box.selected(), me + u"/2"_s);
    }

    void openInMailboxGoesToItsFolder_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<Folder>("folder");
        QTest::newRow("inbox") << me + u"/1"_s << Folder::inbox;
        QTest::newRow("archived: All Mail") << work + u"/3"_s << Folder::all;
    }
    void openInMailboxGoesToItsFolder()
    {
        QFETCH(QString, id);
        QFETCH(Folder, folder);
        Mailbox &box = Mailbox::shared();
        box.setFolder(Folder::sent);
        // The result is dereferenced without a test for the end, so every data row has to name a
        // mail that init put in.
        const Mail mail = *std::find_if(box.mails().cbegin(), box.mails().cend(), [&](const Mail &m) { return m.id() == id; });
        chat->read(mail);
        chat->openInMailbox(mail);
        QVERIFY(!chat->open());
        QCOMPARE(box.folder(), folder);
        QCOMPARE(box.selected(), id);
        // The message stays beside the chat for the next visit.
        QCOMPARE(chat->reading()->id(), id);
    }

    // ---- the demo answer ----

    void demoPlaysTheScript()
    {
        host.demo_ = true;
        chat->send(u"Who is waiting on me?"_s);
        // Fetches a fresh copy on each call, so each check sees the turn as it is at that moment.
        // If there is no turn, it gives a default one.
        const auto turn = [this] { return chat->current().turns.value(0); };
        QVERIFY(turn().pending);
        // The list of steps exists but is empty as soon as the question is sent, unlike a turn
        // that failed before it began, which has no list.
        QCOMPARE(turn().steps, QList<Step>());
        QCOMPARE(TurnView::working(turn()).endsWith(u" is starting on your computer…"_s), true);
        clock.advance(600ms);
        QTRY_COMPARE(turn().steps->size(), 1);
        QCOMPARE(turn().steps->first().id, u"thinking"_s);
        clock.advance(900ms);
        QTRY_COMPARE(turn().steps->size(), 2);
        QCOMPARE(turn().steps->at(0).kind, Step::Kind::thinking);
        // While it is the newest step, the thinking step goes by the fixed id "thinking". Once the
        // search follows, it keeps its kind and place but has an id of its own.
        QVERIFY(turn().steps->at(0).id != u"thinking"_s);
        QCOMPARE(turn().steps->at(1).tool, u"search_mail"_s);
        QVERIFY(!turn().steps->at(1).ok);
        clock.advance(900ms);
        QTRY_COMPARE(turn().steps->size(), 3);
        const QList<Account> demo = Demo::accounts();
        // Two mails from the first demo account and one from the second. The order counts, because
        // the same list must match both the search step and the card in the answer.
        const QStringList keys{demo[0].email + u"/demo1"_s, demo[0].email + u"/demo6"_s, demo[1].email + u"/demo4"_s};
        QCOMPARE(turn().steps->at(1).ids, keys);
        clock.advance(700ms);
        QTRY_COMPARE(turn().steps->size(), 4);
        QCOMPARE(turn().steps->at(2).title, u"UX feedback · Dorian Halvorsen"_s);
        QCOMPARE(Agent::readable(turn().steps->at(2)).left(22), u"We're refining our pro"_s);
        // The four waits above add up to 3100 ms. The answer then arrives in pieces, and this loop
        // allows at most 40 x 18 = 720 ms for it. Events run after each advance so that the script
        // can resume and set its next wait, and the limit keeps a stuck script from looping for
        // ever.
        for (int i = 0; i < 40 && turn().pending; ++i) {
            clock.advance(18ms);
            QTest::qWait(0);
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY(!turn().pending);
        QCOMPARE(turn().seconds, 4);
        QVERIFY(!turn().error);
        const Step last = turn().steps->last();
        QCOMPARE(last.id, u"t3"_s);
        QVERIFY(last.text.startsWith(u"Two people are waiting on you:\n\n- **Dorian Halvorsen**"_s));
        // The step keeps the raw answer with its closing fence, while parts holds the same answer
        // split into text and a mail card.
        QVERIFY(last.text.endsWith(u"```"_s));
        QCOMPARE(turn().parts.size(), 2);
        QCOMPARE(turn().parts[1], Gen::Part::makeMessages(keys));
        QVERIFY(!chat->running());

        // A second question plays the same script for its own turn.
        chat->send(u"And now?"_s);
        // Only the outcome matters here, so the clock moves in coarse steps of 600 ms, for at most
        // 60 rounds.
        for (int i = 0; i < 60 && chat->running(); ++i) {
            clock.advance(600ms);
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY(!chat->running());
        QCOMPARE(chat->current().turns.value(1).parts, turn().parts);
    }

    void stoppingEndsTheScript()
    {
        host.demo_ = true;
        chat->send(u"Who is waiting on me?"_s);
        clock.advance(600ms);
        QTRY_COMPARE(chat->current().turns.value(0).steps->size(), 1);
        chat->stop();
        // Ten seconds is far more than the script needs. If it were still alive after the stop, it
        // would add steps beyond the one already shown.
        clock.advance(10s);
        QCoreApplication::processEvents();
        const Turn turn = chat->current().turns.value(0);
        QCOMPARE(turn.error, u"Stopped."_s);
        QCOMPARE(turn.steps->size(), 1);
        QVERIFY(!turn.pending);
    }

    // Starts a new chat while the demo turn is still pending, then lets ten seconds pass. The old
    // script must neither add a turn to the new conversation nor keep the chat marked as running.
    void aNewChatLeavesTheOldTurnAlone()
    {
        host.demo_ = true;
        chat->send(u"Who is waiting on me?"_s);
        chat->newChat();
        for (int i = 0; i < 10; ++i) {
            clock.advance(1s);
            QCoreApplication::processEvents();
        }
        QVERIFY(chat->current().turns.isEmpty());
        QVERIFY(!chat->running());
    }
};

QTEST_MAIN(AnswersTest)
#include "tst_answers.moc"
