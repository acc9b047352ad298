// Agent-backed Ask turns end to end: stand-in agents named claude and codex in a throwaway
// home start this program as their read-only mail server, over a cache that a sync pass
// against a private Dovecot filled, and print recorded stream lines.
#include "imap/DovecotFixture.h"

#include "ask/Chat.h"
#include "ask/Sources.h"
#include "ai/AITools.h"
#include "imap/IMAPParse.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Keychain.h"
#include "sync/Accounts.h"
#include "sync/Sync.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Supplies what Chat asks of the program. A test sets provider_ before it sends, while addresses
// and cache come from the mailbox and store that initTestCase fills. sources and ask yield
// nothing, so what the agent knows of the mail has to come through the prompt or the mail server.
struct Host : ChatHost {
    AIProvider provider_ = AIProvider::claude;
    Mailbox *mailbox = nullptr;
    Store *store = nullptr;
    Agent::Limits limits_;

    AIProvider provider() const override { return provider_; }
    bool demo() const override { return false; }
    QStringList addresses() const override
    {
        QStringList list;
        for (const Account &account : mailbox->accounts())
            list.append(account.email);
        return list;
    }
    Store *cache() override { return store; }
    QCoro::Task<QList<AskSource>> sources(QString, QStringList) override { co_return QList<AskSource>{}; }
    QCoro::Task<QString> ask(AIProvider, QString) override { co_return QString(); }
    std::optional<QString> tool(const QString &name) const override { return AI::find(name); }
    QString executable() const override { return qEnvironmentVariable("TIDEWICK_BINARY"); }
    Agent::Limits limits() const override { return limits_; }
    void reply(const Mail &) override {}
    Draft sign(Draft draft) override { return draft; }
};

QString home()
{
    return QDir::homePath();
}

// Truncating lets a shorter text fully replace a longer one, and empty bytes leave an empty file,
// which is how init writes its marker. A failed open returns from this helper alone: the test is
// marked as failed, but its caller carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Reads one JSON object for each run of the agent script. A missing file means no run was logged
// and gives an empty list. The text ends in a newline, so the split leaves an empty last piece,
// which is skipped to keep the count equal to the number of runs.
QList<QJsonObject> logged()
{
    QFile file(home() + u"/agent-log.jsonl"_s);
    QList<QJsonObject> entries;
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            entries.append(QJsonDocument::fromJson(line).object());
    return entries;
}

QStringList strings(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &entry : value.toArray())
        list.append(entry.toString());
    return list;
}

// Walks to result.content[0].text. An error reply or an empty content array gives an empty string,
// because Qt's JSON lookups return undefined values for what isn't there.
QString toolText(const QJsonObject &reply)
{
    return reply.value(u"result"_s).toObject().value(u"content"_s).toArray().first().toObject().value(u"text"_s).toString();
}

} // namespace

class AgentTurnsTest : public QObject {
    Q_OBJECT

    DovecotFixture dovecot;
    Account account;
    Mailbox box;
    std::unique_ptr<Sync> sync;
    std::unique_ptr<IMAPSync> engine;
    Host host;
    // Id of the one seeded mail as the cache knows it. The recorded agent lines are built around
    // it, so they have to be written after the sync pass.
    QString messageId;

    // Asks the mail server itself over a fresh connection instead of the cache, so a change made
    // behind the cache would show. UID SEARCH needs a selected mailbox, hence the SELECT first.
    // The reply row holds the word SEARCH and then the UIDs: one mail gives two entries, and 2 - 1
    // = 1.
    int inboxCount()
    {
        IMAPConnection peer(u"127.0.0.1"_s, dovecot.port);
        Async::wait(peer.open());
        Async::wait(peer.login(dovecot.user, dovecot.password));
        Async::wait(peer.run(u"SELECT INBOX"_s));
        return int(IMAPParse::untagged(Async::wait(peer.run(u"UID SEARCH ALL"_s))).front().size()) - 1;
    }

    // Waits with the event loop spinning, which the agent process and the coroutines need to make
    // progress. A timeout after 120 seconds fails the test but returns from this helper alone, so
    // the checks after the call still run.
    void run(Chat &chat, const QString &question)
    {
        chat.send(question);
        QTRY_VERIFY_WITH_TIMEOUT(!chat.running(), 120'000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dovecot.start());
        dovecot.trust(u"ca.pem"_s);
        {
            IMAPConnection admin(u"127.0.0.1"_s, dovecot.port);
            Async::wait(admin.open());
            Async::wait(admin.login(dovecot.user, dovecot.password));
            Async::wait(admin.run(u"CREATE Archive"_s));
            // The subject looks like a command-line option, so a subject that leaked into the
            // agent's arguments would trip the check in mailTextStaysOnStdin. The word "figures"
            // in the body is what the recorded search asks for.
            Async::wait(admin.run(u"APPEND INBOX ()"_s,
                                  "From: Dorian <dorian@example.test>\r\nTo: tester@example.test\r\n"
                                  "Subject: --dangerously-skip-permissions\r\nMessage-ID: <q1@example.test>\r\n"
                                  "Content-Type: text/plain; charset=utf-8\r\n\r\nThe quarterly figures are in.\r\n"));
        }
        account = dovecot.account();
        // The mail server runs as a process of its own and can't see box, so the account is saved
        // as well as set in memory further down.
        Accounts::save({account});
        Async::wait(Keychain::set(dovecot.password, u"imap:"_s + account.email, Keychain::gmailService));
        box.setAccounts({account});
        // SQLite creates a missing database file but not a missing folder, so the folder has to
        // exist before the store is opened.
        QDir().mkpath(Store::folder());
        sync = std::make_unique<Sync>(box, QDir(Store::folder()).filePath(u"mail.sqlite"_s));
        engine = std::make_unique<IMAPSync>(dovecot.requests);
        sync->useIMAP(*engine);
        Async::wait(engine->once(account));
        const QList<Mail> rows = sync->store().all(10);
        // Stops here if the pass brought in anything but the one seeded mail. The next line takes
        // the first row, and the later checks all build on its id.
        QCOMPARE(rows.size(), 1);
        messageId = rows.first().id();

        QDir().mkpath(home() + u"/.local/bin"_s);
        const QString standIn = qEnvironmentVariable("TIDEWICK_SOURCE_DIR") + u"/tests/ask/standin_agent.py"_s;
        // The same script is installed under both command names. What it prints is chosen by the
        // test, which writes lines-claude.txt or lines-codex.txt in the home folder.
        for (const QString &name : {u"claude"_s, u"codex"_s}) {
            const QString path = home() + u"/.local/bin/"_s + name;
            // QFile::copy refuses to overwrite, so a copy left by an earlier run has to go first.
            // The execute bit is set afterwards because the file is started as a program.
            QFile::remove(path);
            QVERIFY(QFile::copy(standIn, path));
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        host.mailbox = &box;
        // Borrowed from sync, which owns the store, so host can use this pointer only while sync
        // exists.
        host.store = &sync->store();
    }
    void cleanupTestCase()
    {
        dovecot.stop();
    }
    // Qt runs this before each test function and before each data row. Without the removal of the
    // log, the codex row would find two entries where it expects one, and a leftover status file
    // would make a later run fail.
    void init()
    {
        QFile::remove(home() + u"/agent-log.jsonl"_s);
        QFile::remove(home() + u"/status-claude"_s);
        QFile::remove(home() + u"/status-codex"_s);
        writeFile(home() + u"/use-mcp"_s, {});
    }

    void agentsAnswerThroughTheReadOnlyServer_data()
    {
        QTest::addColumn<AIProvider>("provider");
        QTest::newRow("claude") << AIProvider::claude;
        QTest::newRow("codex") << AIProvider::chatgpt;
    }
    // Plays one recorded turn through Chat, then checks three places: the turn and session the
    // chat holds, the conversation written to the store, and what the agent script logged about
    // its arguments, environment, files and talk with the mail server.
    void agentsAnswerThroughTheReadOnlyServer()
    {
        QFETCH(AIProvider, provider);
        const bool claude = provider == AIProvider::claude;
        const QString name = claude ? u"claude"_s : u"codex"_s;
        // The fenced block names the real mail and "zz/9", which is in neither the cache nor the
        // search result. The parts checked below keep the real id and drop the other.
        const QString answer = u"One message.\n```tidewick\n{\"type\":\"messages\",\"ids\":[\"%1\",\"zz/9\"]}\n```"_s.arg(messageId);
        const QString rows = QString::fromUtf8(QJsonDocument(QJsonArray{QJsonObject{{u"id"_s, messageId}}}).toJson(QJsonDocument::Compact));
        QStringList lines;
        if (claude) {
            // Claude reports a call and its result as separate lines, tied together by the id tu1.
            // They have to end up as one step, with the mail ids read from the JSON text in the
            // result.
            lines << uR"({"type":"system","subtype":"init","session_id":"s-1"})"_s
                  << uR"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"tu1","name":"mcp__tidewick__search_mail","input":{"query":"figures"}}]}})"_s
                  << QString::fromUtf8(QJsonDocument(QJsonObject{{u"type"_s, u"user"_s},
                                                                  {u"message"_s, QJsonObject{{u"content"_s, QJsonArray{QJsonObject{
                                                                                                 {u"type"_s, u"tool_result"_s},
                                                                                                 {u"tool_use_id"_s, u"tu1"_s},
                                                                                                 {u"content"_s, rows}}}}}}})
                                           .toJson(QJsonDocument::Compact))
                  << QString::fromUtf8(QJsonDocument(QJsonObject{{u"type"_s, u"assistant"_s},
                                                                  {u"message"_s, QJsonObject{{u"content"_s, QJsonArray{QJsonObject{
                                                                                                 {u"type"_s, u"text"_s}, {u"text"_s, answer}}}}}}})
                                           .toJson(QJsonDocument::Compact))
                  << uR"({"type":"result","is_error":false,"session_id":"s-1"})"_s;
        } else {
            // Codex reports the call and its result in one completed item, so the result is nested
            // inside the item rather than matched by id.
            const QJsonObject result{{u"content"_s, QJsonArray{QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, rows}}}}};
            lines << uR"({"type":"thread.started","thread_id":"th-1"})"_s
                  << QString::fromUtf8(QJsonDocument(QJsonObject{{u"type"_s, u"item.completed"_s},
                                                                  {u"item"_s, QJsonObject{{u"id"_s, u"i1"_s},
                                                                                          {u"type"_s, u"mcp_tool_call"_s},
                                                                                          {u"tool"_s, u"search_mail"_s},
                                                                                          {u"arguments"_s, QJsonObject{{u"query"_s, u"figures"_s}}},
                                                                                          {u"result"_s, result}}}})
                                           .toJson(QJsonDocument::Compact))
                  << QString::fromUtf8(QJsonDocument(QJsonObject{{u"type"_s, u"item.completed"_s},
                                                                  {u"item"_s, QJsonObject{{u"id"_s, u"i2"_s},
                                                                                          {u"type"_s, u"agent_message"_s},
                                                                                          {u"text"_s, answer}}}})
                                           .toJson(QJsonDocument::Compact))
                  << uR"({"type":"turn.completed"})"_s;
        }
        writeFile(home() + u"/lines-"_s + name + u".txt"_s, lines.join(u'\n').toUtf8() + '\n');

        // Set in this process so that the agent would inherit it. The claude run must have it
        // removed, while the codex run keeps it. It is unset once the run has ended, so later
        // tests start without it.
        qputenv("ANTHROPIC_API_KEY", "sk-test");
        host.provider_ = provider;
        Chat chat;
        chat.setHost(&host);
        run(chat, u"What about the figures?"_s);
        qunsetenv("ANTHROPIC_API_KEY");

        const Turn turn = chat.current().turns.last();
        QVERIFY2(!turn.error, qPrintable(turn.error.value_or(QString())));
        QVERIFY(turn.seconds);
        // The search call with its result is one step and the answer text is the other. The lines
        // that open and close the session add none.
        QCOMPARE(turn.steps->size(), 2);
        QCOMPARE(turn.steps->at(0).tool, u"search_mail"_s);
        QCOMPARE(turn.steps->at(0).ids, QStringList{messageId});
        QCOMPARE(turn.parts, (QList<Gen::Part>{Gen::Part::makeText(u"One message."_s), Gen::Part::makeMessages({messageId})}));
        QCOMPARE(chat.current().session, claude ? u"s-1"_s : u"th-1"_s);
        QCOMPARE(chat.current().sessionTool, AIProviders::raw(provider));
        // Reading a stored row back must give a conversation equal to the live one. The store is
        // shared by the whole class and may hold chats of earlier tests, so any matching row will
        // do.
        const QList<QByteArray> stored = sync->store().chats();
        QVERIFY(std::any_of(stored.cbegin(), stored.cend(), [&](const QByteArray &row) {
            return Conversation::from(row) == chat.current();
        }));

        const QList<QJsonObject> log = logged();
        QCOMPARE(log.size(), 1);
        const QJsonObject entry = log.first();
        const QStringList argv = strings(entry.value(u"argv"_s));
        const QString folder = entry.value(u"folder"_s).toString();
        if (claude) {
            // The run's folder is known only from the log, so the expected arguments are built
            // from it. No session is passed because this is the first question of a new chat.
            QCOMPARE(argv, Agent::claudeArgs(folder + u"/mcp.json"_s, std::nullopt));
            QVERIFY(!entry.value(u"env"_s).toObject().contains(u"ANTHROPIC_API_KEY"_s));
            QCOMPARE(entry.value(u"files"_s).toObject().value(u"mcp.json"_s).toString(), u"0o600"_s);
        } else {
            QCOMPARE(argv, Agent::codexArgs(qEnvironmentVariable("TIDEWICK_BINARY"), std::nullopt));
            QVERIFY(entry.value(u"env"_s).toObject().contains(u"ANTHROPIC_API_KEY"_s));
        }
        // Modes are in octal: 0o700 lets only the owner enter the folder, and 0o600 lets only the
        // owner read and write the files. The prompt carries the user's question, and the folder
        // must be gone once the turn ends.
        QCOMPARE(entry.value(u"folderMode"_s).toString(), u"0o700"_s);
        QCOMPARE(entry.value(u"files"_s).toObject().value(u"prompt.txt"_s).toString(), u"0o600"_s);
        QVERIFY(entry.value(u"stdin"_s).toString().endsWith(u"Question: What about the figures?"_s));
        QVERIFY(!QFile::exists(folder));

        // The server answered the read tool from the cache and refused the write tool.
        const QJsonObject mcp = entry.value(u"mcp"_s).toObject();
        QVERIFY2(toolText(mcp.value(u"search"_s).toObject()).contains(messageId), QJsonDocument(mcp).toJson().constData());
        // -32602 is the JSON-RPC code for invalid parameters. A reply without an error would read
        // as 0 and fail here. The count on the server then confirms that the mail never left the
        // inbox.
        QCOMPARE(mcp.value(u"archive"_s).toObject().value(u"error"_s).toObject().value(u"code"_s).toInt(), -32602);
        QCOMPARE(inboxCount(), 1);
    }

    // Text from mail (a subject, an earlier answer) reaches the agent's stdin, never its
    // command line; a resumed session gets the bare question.
    void mailTextStaysOnStdin()
    {
        QFile::remove(home() + u"/use-mcp"_s);
        // Once unescaped, the answer is a double quote followed by "; touch x". If a shell ever
        // ran that text it would create a file named x in the current folder, which is checked for
        // further down.
        writeFile(home() + u"/lines-claude.txt"_s,
                  "{\"type\":\"system\",\"session_id\":\"s-1\"}\n"
                  "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"\\\"; touch x\"}]}}\n"
                  "{\"type\":\"result\",\"is_error\":false}\n");
        host.provider_ = AIProvider::claude;
        Chat chat;
        chat.setHost(&host);
        run(chat, u"Summarize --dangerously-skip-permissions"_s);
        run(chat, u"And then?"_s);
        const QList<QJsonObject> log = logged();
        QCOMPARE(log.size(), 2);
        for (const QJsonObject &entry : log)
            for (const QString &arg : strings(entry.value(u"argv"_s)))
                QVERIFY2(!arg.contains(u"dangerously"_s) && !arg.contains(u"touch"_s), qPrintable(arg));
        QVERIFY(log[0].value(u"stdin"_s).toString().contains(u"--dangerously-skip-permissions"_s));
        // Skips the 14 arguments that a fresh run also has, so a resumed run must have exactly 16,
        // ending in the session pair. Adding or removing an argument in Agent::claudeArgs means
        // changing this number.
        QCOMPARE(strings(log[1].value(u"argv"_s)).mid(14), (QStringList{u"--resume"_s, u"s-1"_s}));
        QCOMPARE(log[1].value(u"stdin"_s).toString(), u"And then?"_s);
        QVERIFY(!QFile::exists(QDir::currentPath() + u"/x"_s));

        // A failed resumed run forgets the session; the next one starts afresh.
        writeFile(home() + u"/status-claude"_s, "1");
        // With no recorded lines the agent gives no answer or error of its own, so the message has
        // to come from the exit status, the 1 written just above.
        writeFile(home() + u"/lines-claude.txt"_s, {});
        run(chat, u"Third?"_s);
        QCOMPARE(chat.current().turns.last().error, u"Claude stopped (status 1)"_s);
        QVERIFY(!chat.current().session);
        QFile::remove(home() + u"/status-claude"_s);
        // The recorded lines are still empty, so this turn's answer isn't checked, only how the
        // agent was started: without a session to resume, the earlier turns must travel in the
        // prompt.
        run(chat, u"Fourth?"_s);
        QVERIFY(!strings(logged().last().value(u"argv"_s)).contains(u"--resume"_s));
        QVERIFY(logged().last().value(u"stdin"_s).toString().contains(u"Earlier in this chat:"_s));
    }

    // Moves the codex command away for one turn and puts it back before the checks, because a
    // failed check returns at once and would leave it missing. With no agent started, the turn has
    // an error but neither steps nor a duration.
    void noToolGivesTheInstallHint()
    {
        QFile::rename(home() + u"/.local/bin/codex"_s, home() + u"/codex-away"_s);
        host.provider_ = AIProvider::chatgpt;
        Chat chat;
        chat.setHost(&host);
        run(chat, u"Anything?"_s);
        QFile::rename(home() + u"/codex-away"_s, home() + u"/.local/bin/codex"_s);
        const Turn turn = chat.current().turns.last();
        QCOMPARE(turn.error, u"Codex isn't installed (npm install -g @openai/codex, then codex login)"_s);
        QVERIFY(!turn.steps && !turn.seconds);
    }
};

// The guiless main creates a core application, so the test needs no display. The moc include below
// is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(AgentTurnsTest)
#include "tst_agent_turns.moc"
