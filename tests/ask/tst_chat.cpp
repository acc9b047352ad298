/*
 * Runs the chat controller end to end: a question goes from Chat through Host to the source picker
 * and the AI layer, which calls a loopback server whose answer each test scripts. The finished
 * turn is then checked in three places: the open chat, its history and the SQLite cache. The
 * layer, server and mailbox are shared by the whole run, while init() gives each test a new chat,
 * a new cache file and a reset Host. Answers arrive through the event loop, so a test must wait
 * for the chat to go idle before it reads the result.
 */
#include "../ai/StandIn.h"
#include "../ai/TestHost.h"

#include "ai/AIFailure.h"
#include "ai/AILayer.h"
#include "ai/AITools.h"
#include "ask/Chat.h"
#include "ask/Sources.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Async.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString me = u"me@tidewick.example"_s;

Mail row(const QString &gid, const QString &subject, const QString &snippet)
{
    Mail mail;
    mail.gid = gid;
    mail.account = me;
    mail.thread = u"t"_s + gid;
    mail.fromName = u"Tamsin Quillan"_s;
    mail.fromEmail = u"tamsin@quillan.example"_s;
    mail.subject = subject;
    mail.snippet = snippet;
    mail.date = QDateTime::currentDateTimeUtc().addSecs(-3600);
    mail.labels = {u"INBOX"_s};
    return mail;
}

// The program around the chat: a real cache, the mailbox, the AI layer on a loopback
// provider, and agent tools found in a throwaway home.
struct Host : ChatHost {
    // Tests write the fields with a trailing underscore directly, and the overrides below read
    // them on every call, so a change takes effect in the middle of a test.
    AIProvider provider_ = AIProvider::compatible;
    bool demo_ = false;
    // Borrowed pointers, set in init(). They must be set before the first send(), because
    // sources() and ask() dereference mailbox and layer without a check.
    Mailbox *mailbox = nullptr;
    Store *store = nullptr;
    AI::Layer *layer = nullptr;
    QString exe;
    Agent::Limits limits_;

    AIProvider provider() const override { return provider_; }
    bool demo() const override { return demo_; }
    QStringList addresses() const override { return {me}; }
    Store *cache() override { return store; }
    QCoro::Task<QList<AskSource>> sources(QString question, QStringList keep) override
    {
        return AskSources::pick(std::move(question), std::move(keep), *mailbox, store, {});
    }
    QCoro::Task<QString> ask(AIProvider provider, QString prompt) override { return layer->ask(provider, std::move(prompt)); }
    std::optional<QString> tool(const QString &name) const override { return AI::find(name); }
    QString executable() const override { return exe; }
    Agent::Limits limits() const override { return limits_; }
    void reply(const Mail &) override {}
    Draft sign(Draft draft) override { return draft; }
};

// The smallest chat-completions reply that carries an answer: the text sits at
// choices[0].message.content.
QByteArray completion(const QString &text)
{
    const QJsonObject message{{u"role"_s, u"assistant"_s}, {u"content"_s, text}};
    return QJsonDocument(QJsonObject{{u"choices"_s, QJsonArray{QJsonObject{{u"message"_s, message}}}}}).toJson();
}

void waitIdle(Chat &chat)
{
    // Spins the event loop until the answer ends, for at most 60 seconds. On a timeout the macro
    // returns from this helper only, so the calling test goes on to its own checks.
    QTRY_VERIFY_WITH_TIMEOUT(!chat.running(), 60'000);
}

} // namespace

// The chat controller over a real cache and a loopback provider, and with stand-in agents.
class ChatTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    StandIn server;
    TestHost aiHost;
    Mailbox box;
    // The current test's cache. init() moves it to stores before it makes the next one, so a
    // request still under way keeps a live object.
    std::unique_ptr<Store> store;
    std::unique_ptr<AI::Layer> layer;
    // Reassigned for each test but never moved, so the pointer given to every chat stays valid. It
    // is declared before chats and therefore outlives them when the members are destroyed in
    // reverse order.
    Host host;
    Chat *chat = nullptr;
    // A stopped answer's request runs on to its end, as in the program, where the chat
    // and the layer live for the whole process: the tests keep theirs too.
    std::vector<std::unique_ptr<Chat>> chats;
    std::vector<std::unique_ptr<Store>> stores;

private slots:
    void initTestCase()
    {
        // The server's address is known only at run time, so it is put in the layer's host before
        // the layer is built.
        aiHost.baseURL_ = server.url() + u"/v1/"_s;
        layer = std::make_unique<AI::Layer>(aiHost, box);
    }

    void init()
    {
        // The scripted answer is not reset here, so a test that expects a reply sets its own.
        server.requests.clear();
        server.silent = false;
        if (store)
            stores.push_back(std::move(store));
        // A random name gives every test an empty cache, while the earlier files may still be open
        // in stores.
        store = std::make_unique<Store>(dir.filePath(u"cache-%1.sqlite"_s.arg(QUuid::createUuid().toString(QUuid::Id128))));
        const QList<Mail> mails{row(u"1"_s, u"Invoice from Kestrel"_s, u"Your invoice"_s), row(u"2"_s, u"Lunch"_s, u"Soup"_s)};
        store->upsert(mails);
        box.setMails(mails);
        Account account;
        account.email = me;
        box.setAccounts({account});
        // Puts back the default provider and demo flag, which a test may have changed. The
        // pointers are cleared too and have to be set again below.
        host = Host();
        host.mailbox = &box;
        host.store = store.get();
        host.layer = layer.get();
        chats.push_back(std::make_unique<Chat>());
        chat = chats.back().get();
        chat->setHost(&host);
    }

    void citationsBecomeCards()
    {
        server.answer = [](const Received &) { return Answer{200, completion(u"Kestrel sent it [1]."_s)}; };
        // The blanks and the line break around the question are there to be trimmed.
        chat->send(u"  Where is the invoice?\n"_s);
        waitIdle(*chat);
        const Turn turn = chat->current().turns.value(0);
        QCOMPARE(turn.question, u"Where is the invoice?"_s);
        QCOMPARE(turn.provider, u"Your model"_s);
        QVERIFY(!turn.pending && !turn.error && !turn.steps);
        // The marker [1] stays in the prose and also yields a card for the first source, whose id
        // is built from the account and gid 1.
        QCOMPARE(turn.parts, (QList<Gen::Part>{Gen::Part::makeText(u"Kestrel sent it [1]."_s),
                                               Gen::Part::makeMessages({me + u"/1"_s})}));
        // The prompt numbers its sources from 1 in the same order, which is what lets [1] be
        // traced back to a mail.
        QVERIFY(server.requests.value(0).body.contains("[1] From: Tamsin Quillan <tamsin@quillan.example>"));
        QCOMPARE(store->chats().size(), 1);
        QCOMPARE(chat->history().size(), 1);
    }

    void nothingMatches()
    {
        // Recent inbox mail is a source of any question; here the mail is a month old.
        QList<Mail> older = box.mails();
        // Only the mailbox's copies are aged. The cache keeps its hour-old rows, and neither word
        // of the question occurs in them.
        for (Mail &mail : older)
            mail.date = mail.date.addDays(-30);
        box.setMails(older);
        chat->send(u"zebra xylophone"_s);
        waitIdle(*chat);
        QCOMPARE(chat->current().turns.value(0).parts,
                 QList<Gen::Part>{Gen::Part::makeText(u"Nothing in your mail matches that yet."_s)});
        // With no sources the fixed sentence is the whole answer and the provider is never called.
        QVERIFY(server.requests.isEmpty());
    }

    void aFailedRequestShowsTheLayersSentence()
    {
        server.answer = [](const Received &) { return Answer{401, R"({"error":{"message":"Bad key"}})"}; };
        QString expected;
        // Asks the layer directly to learn its sentence for a 401, so this test does not depend on
        // the wording.
        try {
            Async::wait(layer->ask(AIProvider::compatible, u"x"_s));
        } catch (const AIFailure &failure) {
            expected = failure.text;
        }
        // Without a failure the text would stay empty, and the comparison below could then pass on
        // two empty strings.
        QVERIFY(!expected.isEmpty());
        chat->send(u"invoice"_s);
        waitIdle(*chat);
        QCOMPARE(chat->current().turns.value(0).error, expected);
        QVERIFY(chat->current().turns.value(0).parts.isEmpty());
    }

    void whatMaySend()
    {
        chat->setDraft(u"typed"_s);
        // Neither a blank question nor one with the provider off may add a turn or touch the typed
        // draft.
        chat->send(u" \n "_s);
        host.provider_ = AIProvider::off;
        chat->send(u"invoice"_s);
        QVERIFY(chat->current().turns.isEmpty());
        QCOMPARE(chat->draft(), u"typed"_s);
        QVERIFY(!chat->asking());
        host.demo_ = true;
        QVERIFY(chat->asking()); // the demo mailbox asks without a provider
    }

    void stopBeforeTheAnswer()
    {
        server.silent = true;
        chat->send(u"invoice"_s);
        // Waits until the request has reached the silent server, so that stop() hits an answer
        // truly under way.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 30'000);
        chat->stop();
        const Turn turn = chat->current().turns.value(0);
        QCOMPARE(turn.error, u"Stopped."_s);
        QVERIFY(!turn.pending && !chat->running());
        // Runs the event loop a little longer, so that a late save of the stopped chat would show
        // up in the next check.
        QTest::qWait(100);
        QVERIFY(store->chats().isEmpty());
        chat->send(u"invoice again"_s); // a new question may start at once
        QVERIFY(chat->running());
        chat->stop();
    }

    void eightChatsAreKeptAndAccountsPruned()
    {
        server.answer = [](const Received &) { return Answer{200, completion(u"See [1]."_s)}; };
        QList<QUuid> ids;
        // Nine chats, one more than is kept: the first is dropped and the history runs from the
        // ninth back to the second.
        for (int i = 0; i < 9; ++i) {
            chat->newChat();
            chat->send(u"invoice %1"_s.arg(i));
            waitIdle(*chat);
            ids.append(chat->current().id);
        }
        QCOMPARE(chat->history().size(), 8);
        QCOMPARE(chat->history().first().id, ids.last());
        QCOMPARE(store->chats().size(), 8);

        // A fresh process reads them back, newest first, skipping one it can't read (which
        // took the oldest's place among the 8 kept).
        store->saveChat(R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","turns":[{"text":{"_0":"a"},"x":1}]})", u"bad"_s);
        Chat later;
        later.setHost(&host);
        later.show();
        QVERIFY(later.open() && later.focusComposer());
        // Eight rows are stored, one of them unreadable, which leaves 7.
        QCOMPARE(later.history().size(), 7);
        QCOMPARE(later.history().first().id, ids.last());

        chat->forgetAccount(me);
        store->remove(me);
        QVERIFY(chat->history().isEmpty());
        QVERIFY(chat->current().turns.isEmpty()); // the open chat cited the account
        QCOMPARE(store->chats().size(), 1); // only the unreadable one, which cites nothing
    }

    void workingLineAndStarters()
    {
        Turn turn;
        QCOMPARE(TurnView::working(turn), u"The assistant is starting on your computer…"_s);
        turn.provider = u"Claude"_s;
        turn.steps = QList<Step>{};
        QCOMPARE(TurnView::working(turn), u"Claude is starting on your computer…"_s);
        Step tool;
        tool.kind = Step::Kind::tool;
        turn.steps->append(tool);
        // The line follows the last step: a tool step gives "reading what it found", and the
        // default step appended next turns it into "working".
        QCOMPARE(TurnView::working(turn), u"Claude is reading what it found…"_s);
        turn.steps->append(Step{});
        QCOMPARE(TurnView::working(turn), u"Claude is working…"_s);

        Mail boss = row(u"9"_s, u"x"_s, u"y"_s);
        boss.fromName = u"Corvin Ashby"_s;
        boss.fromEmail = u"corvin@wrenfield.example"_s;
        Mail robot = boss;
        robot.fromName = u"Robot"_s;
        robot.fromEmail = u"noreply@wrenfield.example"_s;
        robot.date = boss.date.addSecs(60);
        // The robot and the sent mail are both newer than the boss's, yet the starter must name
        // Corvin. The sent copy keeps his address, so its SENT label has to rule it out.
        Mail sent = boss;
        sent.fromName = u"Me"_s;
        sent.labels.insert(u"SENT"_s);
        sent.date = boss.date.addSecs(120);
        QCOMPARE(Chat::starters({boss, robot, sent}).value(2), u"Summarize what Corvin sent me"_s);
        QCOMPARE(Chat::starters({}),
                 (QStringList{u"What needs a reply from me?"_s, u"Any deadlines this week?"_s,
                              u"Summarize what my boss sent me"_s, u"Receipts this month"_s}));
    }
};

// Needs an event loop for the network and timers but no GUI. The moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ChatTest)
#include "tst_chat.moc"
