// `tidewick --mcp` as outside assistants run it: a real child process on the cache that a
// sync pass against a private Dovecot filled, answering JSON-RPC lines, archiving on the
// server and sending through a loopback SMTP sink only while the user allows it.
#include "imap/DovecotFixture.h"

#include "app/Root.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPParse.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "sync/Accounts.h"
#include "sync/Sync.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The tests share one Dovecot, one cache and one message, and Qt Test runs the slots in the order
// they are declared. The earlier tests need the message in INBOX and speaksTheProtocol moves it
// out, so a new test that needs it there belongs before that one.
class TestMCPServer : public QObject {
    Q_OBJECT
    DovecotFixture m_dovecot;
    // The sink runs as a process of its own and leaves a .json file in m_received for a mail it
    // takes, which is how the tests see what was really sent.
    QProcess m_sink;
    QTemporaryDir m_received;
    Account m_account;
    QDateTime m_passStarted, m_passEnded; // around the window's pass that filled the cache

    // Asks Dovecot over a fresh connection, so the count shows what happened on the server
    // whatever the cache says.
    int inboxCount()
    {
        IMAPConnection peer(QStringLiteral("127.0.0.1"), m_dovecot.port);
        Async::wait(peer.open());
        Async::wait(peer.login(m_dovecot.user, m_dovecot.password));
        Async::wait(peer.run(QStringLiteral("SELECT INBOX")));
        // The untagged answer starts with the word SEARCH, followed by the UIDs. One message gives
        // two items and a count of 1; an empty folder gives one item and 0.
        return int(IMAPParse::untagged(Async::wait(peer.run(QStringLiteral("UID SEARCH ALL")))).front().size()) - 1;
    }

    // Writes the line (none: only reads) and reads the answer.
    static QJsonObject ask(QProcess &server, const QByteArray &line)
    {
        if (!line.isEmpty())
            server.write(line + '\n');
        // Output can arrive in pieces, so this waits until a whole line is there. After 60 seconds
        // without new output the caller gets an empty object, and its checks on the fields fail
        // instead of hanging.
        while (!server.canReadLine())
            if (!server.waitForReadyRead(60000))
                return {};
        return QJsonDocument::fromJson(server.readLine()).object();
    }

    // Takes result.content[0].text. If a step is missing, as in an error answer, Qt's JSON classes
    // give empty values and the text is an empty string.
    static QString toolText(const QJsonObject &answer)
    {
        return answer.value("result").toObject().value("content").toArray().first().toObject().value("text").toString();
    }

    void startServer(QProcess &server, const QStringList &extra = {})
    {
        // The program under test is named by the environment, so TIDEWICK_BINARY must be set
        // before the test starts.
        server.start(qEnvironmentVariable("TIDEWICK_BINARY"), QStringList{QStringLiteral("--mcp")} + extra);
        QVERIFY(server.waitForStarted());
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
            // Later tests look for the archived message and the copy of a sent one in these
            // folders.
            for (const char *folder : {"Sent", "Archive"})
                Async::wait(admin.run(QStringLiteral("CREATE ") + QLatin1String(folder)));
            // The empty flag list leaves the message unread and unstarred. Its body is HTML, so a
            // read that gives plain text shows that the server converted it.
            Async::wait(admin.run(QStringLiteral("APPEND INBOX ()"),
                                  "From: Dorian <dorian@example.test>\r\nTo: tester@example.test\r\nSubject: Quarterly figures\r\n"
                                  "Message-ID: <q1@example.test>\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>The figures are in.</p>\r\n"));
        }
        m_account = m_dovecot.account();
        m_account.smtpHost = QStringLiteral("127.0.0.1");
        // The port is known once the sink runs, so it must start before the account is saved with
        // that port.
        m_account.smtpPort = m_dovecot.startSink(m_sink, m_received.path(), m_account.email);
        QVERIFY(m_account.smtpPort > 0);
        m_account.smtpTLS = true;
        // The child process shares no memory with this one. It finds the account and its password
        // where they are saved here, so both must be in place before a server starts.
        Accounts::save({m_account});
        Async::wait(Keychain::set(m_dovecot.password, QStringLiteral("imap:") + m_account.email, Keychain::gmailService));

        // One sync pass fills the cache the server reads, as the window would have.
        Mailbox mailbox;
        mailbox.setAccounts({m_account});
        QDir().mkpath(Store::folder());
        // This has to be the file the child opens by itself, hence the program's own folder and
        // not a temporary path chosen by the test.
        Sync sync(mailbox, QDir(Store::folder()).filePath(QStringLiteral("mail.sqlite")));
        IMAPSync engine(m_dovecot.requests);
        sync.useIMAP(engine);
        // The spy listens before the pass begins, so the end of a quick pass cannot be missed.
        QSignalSpy ended(&sync, &Sync::passEnded);
        // A second of slack on either side allows for a time given in whole seconds: a pass that
        // begins at 10.8 and is reported as 10 is still later than 9.8.
        m_passStarted = QDateTime::currentDateTimeUtc().addSecs(-1);
        sync.begin(m_account.email);
        QVERIFY(ended.wait(60000));
        m_passEnded = QDateTime::currentDateTimeUtc().addSecs(1);
        QCOMPARE(sync.store().all(10).size(), 1);
    }
    void cleanupTestCase()
    {
        m_sink.kill();
        // Waiting after the kill lets QProcess see the end of the child before its own destructor
        // runs.
        m_sink.waitForFinished();
        m_dovecot.stop();
    }

    // Input no client should send is answered or ignored, and the server serves on; it
    // runs before the test that archives the one message.
    void refusesHostileInput()
    {
        QProcess server;
        startServer(server);
        // 5 << 20 is 5,242,880 bytes, sent as one line. The answer must be the JSON-RPC code for
        // an invalid request, and the process must live on for the requests below.
        const QJsonObject oversize = ask(server, QByteArray(5 << 20, 'x'));
        QCOMPARE(oversize.value("error").toObject().value("code").toInt(), -32600);
        // For a missing key isNull() is false, so this also checks that the answer really carries
        // an id of null.
        QVERIFY(oversize.value("id").isNull());

        const QJsonArray rows = QJsonDocument::fromJson(
            toolText(ask(server, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"list_messages"}})")).toUtf8()).array();
        QCOMPARE(rows.size(), 1);
        const QString id = rows.first().toObject().value("id").toString();
        // A tools/call without an id is a notification: no answer, and nothing archived.
        const QJsonObject archive{{"jsonrpc", "2.0"}, {"method", "tools/call"},
                                  {"params", QJsonObject{{"name", "archive"}, {"arguments", QJsonObject{{"id", id}}}}}};
        server.write(QJsonDocument(archive).toJson(QJsonDocument::Compact) + '\n');
        // ask() reads the next line, whatever it answers. Had the notification been answered
        // first, that line would be read here and its id would not be 2.
        QCOMPARE(ask(server, R"({"jsonrpc":"2.0","id":2,"method":"ping"})").value("id").toInt(), 2);
        QCOMPARE(inboxCount(), 1);

        // A string, an array and a number are valid JSON but not the object a tool takes its
        // arguments from. They must give the code for invalid parameters, and the count after the
        // loop shows that none of them archived the message.
        for (const QByteArray &arguments : {QByteArray("\"x\""), QByteArray("[]"), QByteArray("7")}) {
            const QJsonObject refused = ask(server, R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"archive","arguments":)"
                                                        + arguments + "}}");
            QCOMPARE(refused.value("error").toObject().value("code").toInt(), -32602);
        }
        QCOMPARE(inboxCount(), 1);
        // The end of its input is what tells the server to finish; it must then exit by itself
        // with code 0.
        server.closeWriteChannel();
        QVERIFY(server.waitForFinished(30000));
        QCOMPARE(server.exitCode(), 0);
    }

    // The rows are the cache's, which a change made on the server since the window's last
    // pass has not reached (a message read on the phone still shows unread): each list
    // says when that pass was.
    void listsSayHowOldTheCacheIs()
    {
        QProcess server;
        startServer(server);
        for (const QByteArray &request :
             {QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"list_messages"}})"),
              QByteArray(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"search_mail","arguments":{"query":"figures"}}})")}) {
            const QJsonArray content = ask(server, request).value("result").toObject().value("content").toArray();
            // The first item holds the rows as JSON and the second the note about their age, so a
            // client can parse the rows without cutting the note off.
            QCOMPARE(content.size(), 2);
            QCOMPARE(QJsonDocument::fromJson(content.at(0).toObject().value("text").toString().toUtf8()).array().size(), 1);
            const QString note = content.at(1).toObject().value("text").toString();
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("tester@example\\.test was last synced .* ago \\((\\S+Z)\\)")).match(note);
            QVERIFY2(match.hasMatch(), qPrintable(note));
            const QDateTime at = QDateTime::fromString(match.captured(1), Qt::ISODate);
            // The time in the note must lie within the pass that initTestCase ran. The moment this
            // server started, or that of the request, would be too late.
            QVERIFY2(at >= m_passStarted && at <= m_passEnded, qPrintable(note));
        }
        server.closeWriteChannel();
        QVERIFY(server.waitForFinished(30000));
    }

    // A session of the account as another program holds it (the server counts sessions
    // per signed-in user); none when the server refused it.
    std::unique_ptr<IMAPConnection> session()
    {
        auto connection = std::make_unique<IMAPConnection>(QStringLiteral("127.0.0.1"), m_dovecot.port);
        // A refusal may come while connecting or at the login, so both are inside the try and both
        // give null.
        try {
            Async::wait(connection->open());
            Async::wait(connection->login(m_account.email, m_dovecot.password));
        } catch (const Failure &) {
            return nullptr;
        }
        return connection;
    }

    // Reads the whole log again at every call. Callers compare two counts of a phrase, since
    // earlier refusals stay in the file.
    QString serverLog() const
    {
        QFile log(m_dovecot.folder + QStringLiteral("/dovecot.log"));
        log.open(QIODevice::ReadOnly);
        return QString::fromUtf8(log.readAll());
    }

    // Other programs hold every session the server allows the user (ten): a change waits
    // for one to come free instead of failing, and the server gives its own back once
    // the requests stop, while it still runs.
    void waitsForAFreeSession()
    {
        QProcess server;
        startServer(server);
        // The id is fetched before the sessions are taken, from the cached rows.
        const QString id = QJsonDocument::fromJson(
            toolText(ask(server, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"list_messages"}})")).toUtf8())
                               .array().first().toObject().value("id").toString();
        std::vector<std::unique_ptr<IMAPConnection>> held;
        // All ten logins must succeed, which also shows that the server process holds no session
        // yet: with one in its hands the tenth would be refused.
        while (held.size() < 10) {
            held.push_back(session());
            QVERIFY(held.back());
        }
        QVERIFY(!session());
        // Counted after the refused eleventh login above, because that one is logged too and must
        // not pass for a refusal of the server process.
        const qsizetype refusals = serverLog().count(QLatin1String("Maximum number of connections"));
        const QJsonObject star{{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/call"},
                               {"params", QJsonObject{{"name", "star"}, {"arguments", QJsonObject{{"id", id}, {"starred", true}}}}}};
        server.write(QJsonDocument(star).toJson(QJsonDocument::Compact) + '\n');
        // A new refusal in the log proves that the server has tried and found no session. Freeing
        // one before that would let the change through at the first try, and the waiting would go
        // untested.
        QTRY_VERIFY_WITH_TIMEOUT(serverLog().count(QLatin1String("Maximum number of connections")) > refusals, 60000);
        held.pop_back();
        // The request has been written already, so the empty line makes ask() just read the
        // answer.
        QCOMPARE(toolText(ask(server, {})), QStringLiteral("Done."));
        {
            const auto admin = m_dovecot.signedIn();
            Async::wait(admin->run(QStringLiteral("SELECT INBOX")));
            const auto flagged = IMAPParse::untagged(Async::wait(admin->run(QStringLiteral("UID SEARCH FLAGGED"))));
            QCOMPARE(flagged.front().size(), 2); // SEARCH and the one UID
        }
        // The server's session goes while it waits for more requests.
        const auto takeOneMore = [&] {
            std::unique_ptr<IMAPConnection> one = session();
            if (one)
                held.push_back(std::move(one));
            return held.size() == 10;
        };
        QTRY_VERIFY_WITH_TIMEOUT(takeOneMore(), 60000);
        QCOMPARE(server.state(), QProcess::Running);
        held.clear();
        // Takes the star off again, and shows that the server signs in anew after it gave its
        // session back.
        const QJsonObject unstar{{"jsonrpc", "2.0"}, {"id", 3}, {"method", "tools/call"},
                                 {"params", QJsonObject{{"name", "star"}, {"arguments", QJsonObject{{"id", id}, {"starred", false}}}}}};
        QCOMPARE(toolText(ask(server, QJsonDocument(unstar).toJson(QJsonDocument::Compact))), QStringLiteral("Done."));
        server.closeWriteChannel();
        QVERIFY(server.waitForFinished(30000));
    }

    void speaksTheProtocol()
    {
        // Sending is switched off before the server starts and on while it runs, so the test fails
        // if the setting is read at the start and kept.
        Defaults::standard().set(QStringLiteral("mcpAllowSend"), false);
        QProcess server;
        startServer(server);
        QCOMPARE(ask(server, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})")
                     .value("result").toObject().value("protocolVersion").toString(),
                 QStringLiteral("2024-11-05"));
        // Eight tools with full access; readOnlyOffersOnlyTheReaders expects four.
        QCOMPARE(ask(server, R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})").value("result").toObject().value("tools").toArray().size(), 8);
        // The JSON breaks off after the key, so no id can be read: the answer is the code for a
        // parse error with a null id.
        const QJsonObject parseError = ask(server, "{\"id\":");
        QCOMPARE(parseError.value("error").toObject().value("code").toInt(), -32700);
        QVERIFY(parseError.value("id").isNull());
        // An array of requests is refused as a whole with a single error object. An array as the
        // answer would turn into an empty object in ask() and the code would be 0.
        const QJsonObject batch = ask(server, R"([{"jsonrpc":"2.0","id":9,"method":"ping"}])");
        QCOMPARE(batch.value("error").toObject().value("code").toInt(), -32600);

        const QJsonArray rows = QJsonDocument::fromJson(
            toolText(ask(server, R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"list_messages"}})")).toUtf8()).array();
        QCOMPARE(rows.size(), 1);
        const QString id = rows.first().toObject().value("id").toString();
        const QJsonObject readArgs{{"name", "read_message"}, {"arguments", QJsonObject{{"id", id}}}};
        const QJsonObject read = ask(server, QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", 4}, {"method", "tools/call"}, {"params", readArgs}})
                                                 .toJson(QJsonDocument::Compact));
        const QJsonObject message = QJsonDocument::fromJson(toolText(read).toUtf8()).object();
        QCOMPARE(message.value("body").toString(), QStringLiteral("The figures are in."));

        // Sending while off is a tool error, and nothing reaches the sink.
        const QByteArray send = R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"send_message","arguments":{"to":"bo@example.test","subject":"Hi","body":"Hello"}}})";
        // The refusal is a normal result marked isError, not a JSON-RPC error: the request was
        // valid and the tool declined it.
        QVERIFY(ask(server, send).value("result").toObject().value("isError").toBool());
        QVERIFY(QDir(m_received.path()).entryList({"*.json"}).isEmpty());
        // Turned on in the window's settings, the next request sends for real.
        Defaults::standard().set(QStringLiteral("mcpAllowSend"), true);
        QCOMPARE(toolText(ask(server, send)), QStringLiteral("Sent from tester@example.test to bo@example.test."));
        // The sink is another process and may write its file a little after the answer, so this
        // one is polled.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(m_received.path()).entryList({"*.json"}).size(), 1, 30000);

        const QJsonObject archiveArgs{{"name", "archive"}, {"arguments", QJsonObject{{"id", id}}}};
        const QString archivedText = toolText(ask(server, QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", 6}, {"method", "tools/call"}, {"params", archiveArgs}})
                                                              .toJson(QJsonDocument::Compact)));
        // The message has another id in Archive: the answer gives it, and it reads.
        const QRegularExpressionMatch moved = QRegularExpression(QStringLiteral("^Archived\\. Its id is now (\\S+)\\.$")).match(archivedText);
        QVERIFY2(moved.hasMatch(), qPrintable(archivedText));
        // Checked on the server itself, so a change made in the cache alone would not pass.
        QCOMPARE(inboxCount(), 0);
        const QJsonObject readMoved{{"name", "read_message"}, {"arguments", QJsonObject{{"id", moved.captured(1)}}}};
        const QJsonObject movedAnswer = ask(server, QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", 9}, {"method", "tools/call"}, {"params", readMoved}})
                                                        .toJson(QJsonDocument::Compact));
        QVERIFY2(!movedAnswer.value("result").toObject().value("isError").toBool(), qPrintable(toolText(movedAnswer)));
        QCOMPARE(QJsonDocument::fromJson(toolText(movedAnswer).toUtf8()).object().value("body").toString(), QStringLiteral("The figures are in."));
        // The cached row follows the message into Archive, so it reads at once, without
        // a window's pass.
        const QJsonArray all = QJsonDocument::fromJson(
            toolText(ask(server, R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"list_messages","arguments":{"folder":"all"}}})"))
                .toUtf8()).array();
        // One row means that the message moved: its INBOX row is gone and not left beside the new
        // one.
        QCOMPARE(all.size(), 1);
        const QString archived = all.first().toObject().value("id").toString();
        // The part of an id after the bar is the folder, so the id changes when the message moves.
        QVERIFY2(archived.endsWith(QLatin1String("|Archive")), qPrintable(archived));
        const QJsonObject readArchived{{"name", "read_message"}, {"arguments", QJsonObject{{"id", archived}}}};
        const QJsonObject again = QJsonDocument::fromJson(
            toolText(ask(server, QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", 8}, {"method", "tools/call"}, {"params", readArchived}})
                                     .toJson(QJsonDocument::Compact))).toUtf8()).object();
        QCOMPARE(again.value("body").toString(), QStringLiteral("The figures are in."));

        server.closeWriteChannel();
        QVERIFY(server.waitForFinished(30000));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
        // The status text goes to standard error, where it cannot mix with the answer lines that
        // ask() reads.
        QVERIFY(QString::fromUtf8(server.readAllStandardError()).contains(QLatin1String("tidewick mcp: 1 accounts, 1 cached messages")));
    }

    // A client that sends and closes its input at once: the process ends only once the
    // copy is in Sent.
    void sentCopyOutlivesTheInput()
    {
        Defaults::standard().set(QStringLiteral("mcpAllowSend"), true);
        QProcess server;
        startServer(server);
        // In a raw string \n would be two plain characters, so the line end follows as an ordinary
        // literal.
        server.write(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"send_message","arguments":{"to":"bo@example.test","subject":"Closing at once","body":"Hello"}}})"
                     "\n");
        server.closeWriteChannel();
        QVERIFY(server.waitForFinished(60000));
        QCOMPARE(server.exitCode(), 0);
        // Removes the setting instead of switching it off, so this test leaves no value behind.
        Defaults::standard().remove(QStringLiteral("mcpAllowSend"));
        // All output is parsed as one JSON document, so a second line would make it invalid and
        // the text empty.
        QVERIFY2(toolText(QJsonDocument::fromJson(server.readAllStandardOutput()).object()).startsWith(QLatin1String("Sent from")),
                 "the send was not answered");
        const auto peer = m_dovecot.signedIn();
        Async::wait(peer->run(QStringLiteral("SELECT Sent")));
        // The subject is used nowhere else, so the copy that speaksTheProtocol sent as "Hi" is not
        // counted.
        const auto found = IMAPParse::untagged(Async::wait(peer->run(QStringLiteral("UID SEARCH SUBJECT \"Closing at once\""))));
        QCOMPARE(found.front().size(), 2); // SEARCH and one UID
    }

    void readOnlyOffersOnlyTheReaders()
    {
        QProcess server;
        startServer(server, {QStringLiteral("--read-only")});
        QCOMPARE(ask(server, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})").value("result").toObject().value("tools").toArray().size(), 4);
        // The tool is not just left out of the list: calling it anyway gives a JSON-RPC error,
        // unlike the isError result of a send that is switched off.
        QCOMPARE(ask(server, R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"archive","arguments":{"id":"x"}}})")
                     .value("error").toObject().value("code").toInt(),
                 -32602);
        server.closeWriteChannel();
        QVERIFY(server.waitForFinished(30000));
        QCOMPARE(server.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestMCPServer)
#include "tst_mcpserver.moc"
