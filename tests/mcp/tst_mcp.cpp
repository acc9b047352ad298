// The MCP server's argument readers and protocol answers, over an in-memory mailbox.
#include "mcp/MCP.h"

#include "mailbox/Mailbox.h"
#include "platform/Async.h"
#include "platform/Defaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// Exercises the server at each depth: the argument readers directly, a text line through respond
// to its reply bytes, a parsed request through handle, and a single tool through call. Splitting
// the input into lines is tested apart, on Lines alone. The tests share one mailbox holding the
// single account that initTestCase gives it; those that need other accounts or messages build
// their own, so the shared one stays as it was. The mcpAllowSend setting outlives a server object,
// so the tests that set it remove it again.
class TestMCP : public QObject {
    Q_OBJECT
    Mailbox m_mailbox;

    // Malformed text, or JSON that isn't an object, comes back as an empty object, so a typo in a
    // literal shows up as a request with no fields rather than as an error.
    QJsonObject parse(const char *json) { return QJsonDocument::fromJson(json).object(); }

private slots:
    void initTestCase()
    {
        Account a;
        a.email = QStringLiteral("perrin@example.com");
        a.kind = QStringLiteral("imap");
        m_mailbox.setAccounts({a});
    }

    // Each reader either gives a value or the sentence the client reads with -32602.
    void readers_data()
    {
        // An empty failure means the reader must succeed and give value; otherwise it must throw
        // with exactly that sentence. "string", "need" and "bool" read the key k, while "count"
        // reads limit and "account" reads account.
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("failure");
        QTest::newRow("string absent") << "string" << QByteArray("{}") << "<none>" << "";
        QTest::newRow("string null") << "string" << QByteArray(R"({"k":null})") << "" << "k must be a string";
        // Blankness is judged without the surrounding white space, yet the value is handed over
        // with it: " \t" fails, and " x " comes back as " x ".
        QTest::newRow("need blank") << "need" << QByteArray(R"({"k":" \t"})") << "" << "k is required";
        QTest::newRow("need untrimmed") << "need" << QByteArray(R"({"k":" x "})") << " x " << "";
        QTest::newRow("bool text") << "bool" << QByteArray(R"({"k":"true"})") << "" << "k must be true or false";
        // A missing limit means 20, and a whole number out of range is pulled to the nearest end
        // rather than refused: 0 gives 1 and 1000 gives 100. Only a fraction or a non-number
        // fails.
        QTest::newRow("limit absent") << "count" << QByteArray("{}") << "20" << "";
        QTest::newRow("limit low") << "count" << QByteArray(R"({"limit":0})") << "1" << "";
        QTest::newRow("limit high") << "count" << QByteArray(R"({"limit":1000})") << "100" << "";
        QTest::newRow("limit fraction") << "count" << QByteArray(R"({"limit":2.5})") << "" << "limit must be an integer";
        QTest::newRow("limit text") << "count" << QByteArray(R"({"limit":"5"})") << "" << "limit must be an integer";
        // The account is found in any case, and the answer is the address as configured, not as
        // the client typed it.
        QTest::newRow("account by case") << "account" << QByteArray(R"({"account":"PERRIN@example.com"})") << "perrin@example.com" << "";
        QTest::newRow("account unknown") << "account" << QByteArray(R"({"account":"x"})") << "" << "No account x; see list_accounts";
    }
    void readers()
    {
        QFETCH(QString, reader);
        QFETCH(QByteArray, arguments);
        QFETCH(QString, value);
        QFETCH(QString, failure);
        const QJsonObject args = QJsonDocument::fromJson(arguments).object();
        try {
            QString got;
            if (reader == QLatin1String("string"))
                got = MCP::string(args, QStringLiteral("k")).value_or(QStringLiteral("<none>"));
            else if (reader == QLatin1String("need"))
                got = MCP::need(args, QStringLiteral("k"));
            else if (reader == QLatin1String("bool"))
                got = MCP::boolean(args, QStringLiteral("k")).value_or(false) ? QStringLiteral("true") : QStringLiteral("false");
            else if (reader == QLatin1String("count"))
                got = QString::number(MCP::count(args));
            else
                got = MCP::account(m_mailbox, args).value_or(QString());
            // Reached only when no reader threw, so a row that names a failure has to stop here.
            // The opposite mistake, a throw in a row that expects a value, is caught below, where
            // the text is compared with an empty failure.
            QVERIFY2(failure.isEmpty(), "expected a failure");
            QCOMPARE(got, value);
        } catch (const MCP::ToolFailure &f) {
            QCOMPARE(f.kind, MCP::ToolFailure::badParams);
            QCOMPARE(f.text, failure);
        }
    }

    void lines_data()
    {
        // An empty reply means that nothing is sent back, and "read-only" is a marker for lines(),
        // not a reply. The others are compared as whole text, which works because QJsonObject
        // writes its keys in sorted order: error, id, jsonrpc.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("reply");
        QTest::newRow("blank") << " \t" << "";
        // A batch is valid JSON but no request this server takes.
        QTest::newRow("empty batch") << "[]" << R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})";
        // A batch is refused as a whole, even with a valid ping inside: one error with a null id,
        // not one answer per entry.
        QTest::newRow("batch") << R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])"
                               << R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})";
        // The id was readable in the text, but the line never parsed, so the reply carries null.
        QTest::newRow("malformed") << R"({"id":1,)" << R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";
        QTest::newRow("number") << "7" << R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";
        QTest::newRow("no method") << R"({"id":1})" << R"({"error":{"code":-32600,"message":"Invalid request"},"id":1,"jsonrpc":"2.0"})";
        // Without an id, a message is a notification and gets no answer. The next row sends the
        // same method with an id, which makes it a request: it is answered with an error, and the
        // id goes back as the string "7", not as a number.
        QTest::newRow("notification") << R"({"method":"notifications/initialized"})" << "";
        QTest::newRow("unknown with id") << R"({"id":"7","method":"notifications/initialized"})"
                                         << R"({"error":{"code":-32601,"message":"Method not found: notifications/initialized"},"id":"7","jsonrpc":"2.0"})";
        // A null id still counts as an id: what matters is that the key is there, so this ping is
        // answered.
        QTest::newRow("null id") << R"({"id":null,"method":"ping"})" << R"({"id":null,"jsonrpc":"2.0","result":{}})";
        QTest::newRow("arguments as text") << R"({"id":1,"method":"tools/call","params":{"name":"list_accounts","arguments":"{}"}})"
                                           << R"({"error":{"code":-32602,"message":"arguments must be an object"},"id":1,"jsonrpc":"2.0"})";
        QTest::newRow("write tool while read-only") << R"({"id":1,"method":"tools/call","params":{"name":"archive","arguments":{"id":"x"}}})"
                                                   << "read-only";
    }
    void lines()
    {
        QFETCH(QString, line);
        QFETCH(QString, reply);
        // The server gets the mailbox but no Sync, so these rows have to be answered without one.
        // The marker in the reply column is what switches the server to read-only.
        MCP::Server server{&m_mailbox, nullptr, reply == QLatin1String("read-only")};
        const std::optional<QByteArray> got = Async::wait(MCP::respond(server, line));
        if (reply.isEmpty()) {
            QVERIFY(!got);
            return;
        }
        // The newline is what ends a message for the client, so there must be exactly one, at the
        // very end; another inside the JSON would cut the reply in two.
        QVERIFY(got && got->endsWith('\n') && got->count('\n') == 1);
        // Only the message is compared. A writing tool isn't described as forbidden in this mode:
        // it is answered like a name that doesn't exist.
        if (reply == QLatin1String("read-only"))
            QCOMPARE(QJsonDocument::fromJson(*got).object().value("error").toObject().value("message").toString(), QStringLiteral("Unknown tool"));
        else
            QCOMPARE(QString::fromUtf8(got->trimmed()), reply);
    }

    // Input cut into lines at any point; a line over the cap is dropped whole and stands
    // as none, and the lines around it are kept.
    void cutsInputIntoLines_data()
    {
        // Sizes here are set against the cap of 8 bytes that cutsInputIntoLines gives the reader.
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QByteArrayList>("lines"); // "<over>" for a line past the cap
        QTest::newRow("two lines, CR LF") << QByteArrayList{"ab\r\ncd\n"} << QByteArrayList{"ab", "cd"};
        // The CR and its LF arrive in different chunks, and the CR must still be dropped. "c" has
        // no newline and comes out only at finish.
        QTest::newRow("split anywhere") << QByteArrayList{"a", "b\r", "\n", "c"} << QByteArrayList{"ab", "c"};
        QTest::newRow("exactly the cap") << QByteArrayList{"12345678\n"} << QByteArrayList{"12345678"};
        // The CR belongs to the line ending and doesn't count: nine bytes precede the LF, yet the
        // line fits.
        QTest::newRow("the cap and a CR") << QByteArrayList{"12345678\r\n"} << QByteArrayList{"12345678"};
        // "1234" and "56789" make nine bytes, one over the cap. The "0123" that follows is still
        // the same line, so it is dropped up to the newline and a single "<over>" stands for all
        // of it; "ok" then starts afresh.
        QTest::newRow("over, then on") << QByteArrayList{"1234", "56789", "0123\nok\n"} << QByteArrayList{"<over>", "ok"};
        QTest::newRow("over at the end") << QByteArrayList{"ok\n123456789"} << QByteArrayList{"ok", "<over>"};
        // Two newlines are two empty lines, and finish adds no third for the nothing after the
        // last one.
        QTest::newRow("blank lines") << QByteArrayList{"\n\n"} << QByteArrayList{"", ""};
    }
    void cutsInputIntoLines()
    {
        QFETCH(QByteArrayList, chunks);
        QFETCH(QByteArrayList, lines);
        MCP::Lines reader(8);
        QByteArrayList got;
        // Turns a dropped line, which the reader hands over as an empty optional, into "<over>",
        // so that it can't be mistaken for a blank line.
        const auto keep = [&](const QList<std::optional<QByteArray>> &ready) {
            for (const std::optional<QByteArray> &line : ready)
                got.append(line.value_or("<over>"));
        };
        for (const QByteArray &chunk : chunks)
            keep(reader.feed(chunk));
        // Comes after the last chunk, since it hands over a final line that had no newline.
        keep(reader.finish());
        QCOMPARE(got, lines);
    }

    void catalogueFollowsTheSetting()
    {
        // One server object is used throughout, so the changing answers show that the setting and
        // the read-only flag are looked at on each call, not once at the start.
        MCP::Server server{&m_mailbox, nullptr, false};
        Defaults::standard().set(QStringLiteral("mcpAllowSend"), false);
        QCOMPARE(MCP::tools(server).size(), 8);
        Defaults::standard().set(QStringLiteral("mcpAllowSend"), true);
        QCOMPARE(MCP::tools(server).last().toObject().value("name").toString(), QStringLiteral("send_message"));
        // Sending is still allowed at this point, so the short list shows that read-only outranks
        // the setting.
        server.readOnly = true;
        QStringList names;
        for (const QJsonValue &t : MCP::tools(server))
            names << t.toObject().value("name").toString();
        QCOMPARE(names, (QStringList{"list_accounts", "list_messages", "search_mail", "read_message"}));
        Defaults::standard().remove(QStringLiteral("mcpAllowSend"));
    }

    // The texts name the kinds of accounts configured, not always Gmail and iCloud.
    void textsNameTheAccountsKinds_data()
    {
        QTest::addColumn<QStringList>("hosts"); // "gmail", "outlook" or an IMAP host, one account each
        QTest::addColumn<QString>("instructions");
        QTest::addColumn<QString>("draft"); // create_draft's answer for the first account
        // The sentence about sending holds for each row because the test turns mcpAllowSend off
        // before it asks.
        const QString ids = QStringLiteral(". Message ids come from list_messages or search_mail. Sending is off; create_draft saves a draft instead.");
        QTest::newRow("one IMAP server") << QStringList{"mail.example.org"} << "Mail from the Tidewick app's accounts (IMAP)" + ids
                                         << "Draft kept in Tidewick on this computer (IMAP drafts stay local).";
        QTest::newRow("iCloud") << QStringList{"imap.mail.me.com"} << "Mail from the Tidewick app's accounts (iCloud)" + ids
                                << "Draft kept in Tidewick on this computer (iCloud drafts stay local).";
        QTest::newRow("Outlook") << QStringList{"outlook"} << "Mail from the Tidewick app's accounts (Outlook)" + ids
                                 << "Draft kept in Tidewick on this computer (Outlook drafts stay local).";
        QTest::newRow("Gmail and iCloud") << QStringList{"gmail", "imap.mail.me.com"} << "Mail from the Tidewick app's accounts (Gmail and iCloud)" + ids
                                          << "Draft saved to Gmail's Drafts for a0@example.com.";
        // Kinds are named in the order they first appear: IMAP, Gmail, IMAP again and iCloud give
        // "IMAP, Gmail and iCloud". The draft goes by the first account alone, so it stays local
        // although a Gmail account is there.
        QTest::newRow("each kind once, in order") << QStringList{"mail.example.org", "gmail", "other.example.net", "imap.mail.me.com"}
                                                  << "Mail from the Tidewick app's accounts (IMAP, Gmail and iCloud)" + ids
                                                  << "Draft kept in Tidewick on this computer (IMAP drafts stay local).";
        // With no accounts the brackets disappear too, and the empty draft tells the test to stop
        // before create_draft.
        QTest::newRow("no account") << QStringList{} << "Mail from the Tidewick app's accounts" + ids << "";
    }
    void textsNameTheAccountsKinds()
    {
        QFETCH(QStringList, hosts);
        QFETCH(QString, instructions);
        QFETCH(QString, draft);
        Mailbox mailbox;
        QList<Account> accounts;
        for (const QString &host : hosts) {
            Account a;
            a.email = QStringLiteral("a%1@example.com").arg(accounts.size());
            if (host == QLatin1String("outlook"))
                a.auth = QStringLiteral("xoauth2");
            // A Gmail account is one whose kind is left at its default. Outlook takes this branch
            // as well: it is an IMAP account told apart by its auth, with the word "outlook"
            // standing in the host field.
            if (host != QLatin1String("gmail")) {
                a.kind = QStringLiteral("imap");
                a.imapHost = host;
            }
            accounts.append(a);
        }
        mailbox.setAccounts(accounts);
        Defaults::standard().set(QStringLiteral("mcpAllowSend"), false);
        MCP::Server server{&mailbox, nullptr, false};
        const std::optional<QJsonObject> answer =
            Async::wait(MCP::handle(server, parse(R"({"id":1,"method":"initialize","params":{}})")));
        QVERIFY(answer);
        QCOMPARE(answer->value("result").toObject().value("instructions").toString(), instructions);
        // Removed before the early return below, so that a row without a draft also leaves the
        // setting clear for the next test.
        Defaults::standard().remove(QStringLiteral("mcpAllowSend"));
        if (draft.isEmpty())
            return;
        // No account is named, so the draft falls to the first one in the list.
        const QJsonObject args{{"to", "bo@example.test"}, {"subject", "s"}, {"body", "b"}};
        QCOMPARE(Async::wait(MCP::call(server, QStringLiteral("create_draft"), args)), draft);
    }

    // Each published version is answered with itself; any other with the newest.
    void protocolVersions_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("answered");
        QTest::newRow("2024-11-05") << "2024-11-05" << "2024-11-05";
        QTest::newRow("2025-03-26") << "2025-03-26" << "2025-03-26";
        QTest::newRow("2025-06-18") << "2025-06-18" << "2025-06-18";
        QTest::newRow("unknown") << "1999" << "2025-06-18";
        QTest::newRow("none") << "" << "2025-06-18";
    }
    void protocolVersions()
    {
        QFETCH(QString, asked);
        MCP::Server server{&m_mailbox, nullptr, false};
        QJsonObject params;
        // An empty cell stands for a client that sends no version at all, which differs from
        // sending an empty string.
        if (!asked.isEmpty())
            params.insert("protocolVersion", asked);
        const std::optional<QJsonObject> answer =
            Async::wait(MCP::handle(server, QJsonObject{{"id", 1}, {"method", "initialize"}, {"params", params}}));
        QVERIFY(answer);
        // QTEST reads the "answered" column by itself, which is why the test doesn't fetch it.
        QTEST(answer->value("result").toObject().value("protocolVersion").toString(), "answered");
    }

    // Archiving a conversation none of whose messages is in the inbox moves nothing, and
    // the answer says so rather than "Archived.".
    void archiveOutsideTheInbox()
    {
        // A mailbox of its own, because setMails and setDemo would otherwise change the one the
        // other tests share.
        Mailbox mailbox;
        mailbox.setAccounts(m_mailbox.accounts());
        Mail mail;
        mail.account = QStringLiteral("perrin@example.com");
        mail.gid = QStringLiteral("4|Archive");
        mail.thread = QStringLiteral("t");
        mail.labels = {QStringLiteral("Archive")};
        mail.date = QDateTime::currentDateTimeUtc();
        mailbox.setMails({mail});
        mailbox.setDemo(true); // the rows stay as set, and nothing reaches a server
        MCP::Server server{&mailbox, nullptr, false};
        const QString answer = Async::wait(MCP::call(server, QStringLiteral("archive"), QJsonObject{{"id", mail.id()}}));
        QCOMPARE(answer, QStringLiteral("Not in the inbox: nothing was archived."));
        // The same message moved to the inbox. Setting the list again replaces the Archive row, so
        // the conversation now has its only message in the inbox, and the server sees it through
        // its pointer to the mailbox.
        Mail inbox = mail;
        inbox.gid = QStringLiteral("5|INBOX");
        inbox.labels = {QStringLiteral("INBOX")};
        mailbox.setMails({inbox});
        QCOMPARE(Async::wait(MCP::call(server, QStringLiteral("archive"), QJsonObject{{"id", inbox.id()}})), QStringLiteral("Archived."));
    }

    // Addresses from an outside assistant never carry a line into a header.
    void draftAddressesAreAddresses()
    {
        MCP::Server server{&m_mailbox, nullptr, false};
        // The first would start a Bcc header of its own if its CR LF reached the message; the
        // second has no address in it at all. Both must be refused by a throw, before the call
        // gives any answer.
        for (const char *to : {"a@x.example\r\nBcc: evil@attack.example", "not an address"}) {
            QJsonObject args{{"to", QString::fromUtf8(to)}, {"subject", "s"}, {"body", "b"}};
            try {
                Async::wait(MCP::call(server, QStringLiteral("create_draft"), args));
                QFAIL("accepted a bad address list");
            } catch (const MCP::ToolFailure &f) {
                QCOMPARE(f.kind, MCP::ToolFailure::badParams);
            }
        }
    }
};

// Creates a QCoreApplication and no GUI application, so the test runs without a display.
QTEST_GUILESS_MAIN(TestMCP)
#include "tst_mcp.moc"
