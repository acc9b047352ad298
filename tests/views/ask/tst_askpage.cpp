// The Ask page's rules without a window: when the tab shows, what switching Ask off and
// typing a search do to it, the recent chats, Retry, and the question field's keys.
#include "ask/Chat.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "prefs/Prefs.h"
#include "views/ask/AskPage.h"

#include <QCoroTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The program's host as far as these rules go: the Ask provider from the settings and a
// real cache for the stored chats; answers never come (the one-go sources wait).
struct Host : ChatHost {
    // Not owned: init() points it at the new test's store before the chat gets this host, and it
    // is null until then.
    Store *store = nullptr;
    // Read from the settings at each call, so provider(false) in the middle of a test takes effect
    // without a new host.
    AIProvider provider() const override { return Prefs::shared().provider(AIFeature::ask); }
    bool demo() const override { return false; }
    QStringList addresses() const override { return {}; }
    Store *cache() override { return store; }
    QCoro::Task<QList<AskSource>> sources(QString, QStringList) override
    {
        // Never ends by itself: the answer runs until stopped.
        co_await QCoro::sleepFor(std::chrono::hours(1));
        co_return {};
    }
    QCoro::Task<QString> ask(AIProvider, QString) override { co_return QString(); }
    std::optional<QString> tool(const QString &) const override { return std::nullopt; }
    QString executable() const override { return {}; }
    Agent::Limits limits() const override { return {}; }
    void reply(const Mail &) override {}
    Draft sign(Draft draft) override { return draft; }
};

Conversation saved(int turns, const QString &question)
{
    Conversation chat;
    for (int i = 0; i < turns; ++i) {
        Turn turn;
        turn.question = question;
        chat.turns.append(turn);
    }
    return chat;
}

} // namespace

// Each test gets its own store, chat and page, while Prefs and Mailbox are shared by the whole
// process and have to be reset in init(). The members are destroyed in reverse order: the page
// before the chat it refers to, the chat before its host and store.
class AskPageTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    Host host;
    std::unique_ptr<Chat> chat;
    std::unique_ptr<AskPage> page;

    // The job stays assigned in both cases, so only the AI switch decides whether Ask has a
    // provider.
    void provider(bool on)
    {
        Prefs::shared().setAiJobs({{u"ask"_s, u"compatible"_s}});
        Prefs::shared().setAiEnabled(on);
    }

private slots:
    void init()
    {
        provider(true);
        Mailbox::shared().setSearch(QString());
        // Sent, not the inbox, so that a jump back to the inbox can be told from a folder that
        // stayed as it was.
        Mailbox::shared().setFolder(Folder::sent);
        // A new random name per test inside the one temporary folder: chats saved by an earlier
        // test cannot turn up in recentChats().
        store = std::make_unique<Store>(dir.filePath(QUuid::createUuid().toString(QUuid::Id128)));
        host.store = store.get();
        chat = std::make_unique<Chat>();
        chat->setHost(&host);
        page = std::make_unique<AskPage>(*chat, Mailbox::shared());
    }
    void cleanup()
    {
        // The waiting answer would otherwise outlive its test. The page goes next, because the
        // following init() replaces the chat it was built on.
        chat->stop();
        page.reset();
    }

    void shownOnlyWithAsk()
    {
        QVERIFY(!page->shown());
        page->key();
        QVERIFY(page->shown());
        QVERIFY(chat->focusComposer());
        provider(false);
        QVERIFY(!page->shown());
        page->key(); // Ctrl+L does nothing now
        QVERIFY(!page->shown());
        // Opens the chat directly, past the check in key(), to show that shown() needs the
        // provider as well as an open tab.
        chat->setOpen(true);
        QVERIFY(!page->shown()); // open, but no provider
    }

    void switchingAskOffStopsTheAnswer_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("tab open: back to the inbox") << true;
        QTest::newRow("tab hidden: the place stays") << false;
    }
    void switchingAskOffStopsTheAnswer()
    {
        QFETCH(bool, open);
        page->ask(u"Where is the invoice?"_s);
        QVERIFY(chat->running());
        // Set after ask(), so the data row decides whether the tab is open when the provider goes.
        chat->setOpen(open);
        provider(false);
        QVERIFY(!chat->running());
        QCOMPARE(chat->current().turns.value(0).error, u"Stopped."_s);
        QVERIFY(!chat->open());
        QCOMPARE(Mailbox::shared().folder(), open ? Folder::inbox : Folder::sent);
    }

    void aSearchClosesTheTab()
    {
        page->show();
        Mailbox::shared().setSearch(u"f"_s);
        QVERIFY(!chat->open());
        Mailbox::shared().setSearch(QString());
        QVERIFY(!chat->open()); // clearing it does not reopen
        page->show();
        // The search is already empty here, so nothing changes and the tab stays open; only a
        // search with text closes it.
        Mailbox::shared().setSearch(QString());
        QVERIFY(chat->open());
    }

    void recentChats()
    {
        // Six chats are one more than the page lists. The first has one question and the others
        // three, so both "question" and "questions" can occur in the counts.
        for (int i = 1; i <= 6; ++i)
            store->saveChat(saved(i == 1 ? 1 : 3, u"Question %1"_s.arg(i)).json(), QString::number(i));
        page->show();
        const QVariantList recent = page->recent();
        QCOMPARE(chat->history().size(), 6);
        QCOMPARE(recent.size(), 5);
        for (const QVariant &row : recent) {
            const QVariantMap map = row.toMap();
            QCOMPARE(map.value(u"label"_s).toString(), u"Recent chat: "_s + map.value(u"title"_s).toString());
            QVERIFY(map.value(u"count"_s).toString().contains(u" question"_s));
        }
        // A running answer, an open message and a cleared focus flag set the scene: pickRecent()
        // has to stop the first, close the second and ask for the focus again.
        page->ask(u"Running"_s);
        chat->read(Mail());
        QVERIFY(chat->reading());
        chat->setFocusComposer(false);
        page->pickRecent(1);
        QVERIFY(!chat->running());
        QCOMPARE(chat->current().id, chat->history().at(1).id);
        QCOMPARE(page->title(), TurnText::title(chat->history().at(1)));
        QVERIFY(!chat->reading());
        QVERIFY(chat->focusComposer());
    }

    void retryOnlyWhenIdle()
    {
        page->ask(u"First"_s);
        chat->stop();
        const QString first = uuidText(chat->current().turns.value(0).id);
        page->ask(u"Second"_s);
        QVERIFY(chat->running());
        // The first turn keeps its "Stopped." error, which shows that the refused retry did not
        // touch it.
        page->retry(first); // another answer runs: nothing
        QCOMPARE(chat->current().turns.value(0).error, u"Stopped."_s);
        chat->stop();
        page->retry(first);
        QVERIFY(chat->running());
        // Retry runs the same turn again at index 0 and appends no new one.
        QVERIFY(chat->current().turns.value(0).pending);
    }

    void theFieldsKeys()
    {
        page->setDraft(u"Where is"_s);
        QVERIFY(page->canSend());
        // True means Shift is held: the draft gets a line break and no turn is added.
        page->returnKey(true);
        QCOMPARE(page->draft(), u"Where is\n"_s);
        QVERIFY(chat->current().turns.isEmpty());
        // Spaces and line breaks alone count as an empty question, so the button sends nothing.
        page->setDraft(u"   \n"_s);
        QVERIFY(!page->canSend()); // faded, still clickable
        page->button();
        QVERIFY(chat->current().turns.isEmpty());
        page->setDraft(u"Where is it?"_s);
        page->returnKey(false);
        QCOMPARE(chat->current().turns.size(), 1);
        QVERIFY(page->draft().isEmpty());
        QVERIFY(page->canSend()); // running: the button stops
        page->button();
        QVERIFY(!chat->running());
    }
};

QTEST_MAIN(AskPageTest)
#include "tst_askpage.moc"
