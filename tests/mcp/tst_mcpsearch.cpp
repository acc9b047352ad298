// search_mail over the whole cache: messages older than the rows the server loads are
// found through the full-text index and judged by the rest of the search language.
#include "mcp/MCP.h"

#include "mailbox/Mailbox.h"
#include "mailbox/QueryFilter.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "sync/Sync.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString address = QStringLiteral("ann@example.test");
const QDateTime newest(QDate(2026, 6, 1), QTime(8, 0), Qt::UTC);

// The thread is the address plus the gid, so messages with different gids never share a thread and
// one hit stands for one message.
Mail mail(const QString &gid, const QString &subject, const QString &from, QSet<QString> labels, int minutesOld)
{
    Mail made;
    made.account = address;
    made.gid = gid;
    made.thread = address + QLatin1Char(':') + gid;
    made.fromEmail = from;
    made.subject = subject;
    made.snippet = QStringLiteral("about ") + subject;
    // Dates count back from a fixed moment instead of the clock, so a larger minutesOld is an
    // older message and the order is the same on every run.
    made.date = newest.addSecs(-60 * minutesOld);
    made.labels = std::move(labels);
    return made;
}

} // namespace

class TestMCPSearch : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // The sync takes the mailbox by reference and the server holds plain pointers to both. Members
    // are destroyed in reverse order, so keep this one: server, then sync, then mailbox.
    Mailbox m_mailbox;
    std::unique_ptr<Sync> m_sync;
    std::unique_ptr<MCP::Server> m_server;

    // Calls the tool in this process, without JSON-RPC around it. An answer that is not a JSON
    // array comes back as an empty array.
    QJsonArray call(const QString &tool, const QJsonObject &arguments)
    {
        return QJsonDocument::fromJson(Async::wait(MCP::call(*m_server, tool, arguments)).toUtf8()).array();
    }

private slots:
    void initTestCase()
    {
        m_mailbox.hooks.search = &QueryFilter::make;
        Account account;
        account.email = address;
        account.kind = QStringLiteral("imap");
        m_mailbox.setAccounts({account});
        m_sync = std::make_unique<Sync>(m_mailbox, m_dir.filePath(QStringLiteral("mail.sqlite")));
        m_server = std::make_unique<MCP::Server>(MCP::Server{&m_mailbox, m_sync.get(), true});
        Store &store = m_sync->store();
        // More new mail than the server loads, then the older messages searched for.
        QList<Mail> rows;
        // The fillers are 0 to 4999 minutes old and the four messages below 6000 to 6003, so every
        // filler is newer. Gids start at 10000 to stay clear of 1 to 4.
        for (int i = 0; i < 5000; ++i)
            rows << mail(QStringLiteral("%1|INBOX").arg(10000 + i), QStringLiteral("Weekly filler %1").arg(i), "news@example.test",
                         {"INBOX"}, i);
        rows << mail("1|INBOX", "Zebrafish survey", "dorian@example.test", {"INBOX", "UNREAD"}, 6000)
             << mail("2|INBOX", "Harbour notes", "dorian@example.test", {"INBOX"}, 6001)
             << mail("3|Trash", "Zebrafish menu", "bo@example.test", {"TRASH"}, 6002)
             << mail("4|INBOX", "Minutes on zebrafish", "bo@example.test", {"INBOX"}, 6003);
        store.upsert(rows);
        Opened body;
        body.html = QStringLiteral("<p>The zebrafish tanks are in the harbour.</p>");
        // Neither the subject nor the snippet of message 2 has the word zebrafish, so a hit on it
        // must come from this body.
        store.saveBody(body, address, QStringLiteral("2|INBOX"));
    }

    void searchesTheWholeCache_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("subjects");
        // Newest first: 6000, 6001 and 6003 minutes old. The menu, at 6002, is in the Trash and
        // must stay out unless the query names that folder.
        const QStringList all{"Zebrafish survey", "Harbour notes", "Minutes on zebrafish"};
        QTest::newRow("a word, also in a stored body") << "zebrafish" << all;
        QTest::newRow("the start of a word") << "zebra" << all;
        QTest::newRow("with a sender") << "zebrafish from:dorian" << QStringList{"Zebrafish survey", "Harbour notes"};
        // Bo sent two messages, but one of them is in the Trash.
        QTest::newRow("a sender alone") << "from:bo" << QStringList{"Minutes on zebrafish"};
        QTest::newRow("unread only") << "zebrafish is:unread" << QStringList{"Zebrafish survey"};
        // Message 2 drops out here because it has the word in its body alone.
        QTest::newRow("in the subject") << "subject:zebrafish" << QStringList{"Zebrafish survey", "Minutes on zebrafish"};
        QTest::newRow("in the Trash when asked") << "zebrafish in:trash" << QStringList{"Zebrafish menu"};
        QTest::newRow("negated") << "zebrafish -minutes" << QStringList{"Zebrafish survey", "Harbour notes"};
        // A stored word may be longer than the typed one, not shorter.
        QTest::newRow("nothing") << "zebrafishes" << QStringList{};
        QTest::newRow("not the index's syntax") << "zebra* OR \"(" << QStringList{};
    }
    void searchesTheWholeCache()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, subjects);
        QStringList found;
        for (const QJsonValue &row : call(QStringLiteral("search_mail"), {{"query", query}}))
            found << row.toObject().value("subject").toString();
        // Comparing whole lists checks the order of the hits as well.
        QCOMPARE(found, subjects);
    }

    // A hit older than the rows loaded reads as any other message.
    void anOldHitReads()
    {
        const QJsonArray hits = call(QStringLiteral("search_mail"), {{"query", "harbour"}});
        QCOMPARE(hits.size(), 1);
        // The id goes back exactly as the search gave it. read_message answers with an object, so
        // call(), which expects an array, does not fit.
        const QString text = Async::wait(MCP::call(*m_server, QStringLiteral("read_message"), {{"id", hits[0].toObject().value("id")}}));
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        QCOMPARE(message.value("subject").toString(), QStringLiteral("Harbour notes"));
        QCOMPARE(message.value("body").toString(), QStringLiteral("The zebrafish tanks are in the harbour."));
    }
};

QTEST_GUILESS_MAIN(TestMCPSearch)
#include "tst_mcpsearch.moc"
