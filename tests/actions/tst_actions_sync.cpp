// The mail actions on the real sync engine: a SQLite cache file, an in-memory Gmail
// account and, for sending, the system curl against a loopback port nobody listens on.
#include "../sync/FakeServer.h"

#include "actions/Actions.h"
#include "app/Root.h"
#include "imap/IMAPSync.h"
#include "prefs/Prefs.h"
#include "imap/SMTP.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Clock.h"
#include "sync/MadeClients.h"
#include "sync/StandInIMAP.h"
#include "sync/Sync.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString me = QStringLiteral("me@x.com");
const QString box = QStringLiteral("box@imap.org");

// Builds a message dated back from a fixed 09:00 UTC, so a larger minutesAgo is an older message:
// 2 gives 08:58. Every row gets the thread "t", which makes rows of one account a single
// conversation.
Mail row(const QString &account, const QString &gid, QSet<QString> labels, int minutesAgo)
{
    Mail out;
    out.account = account;
    out.gid = gid;
    out.thread = QStringLiteral("t");
    out.date = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC).addSecs(-60 * minutesAgo);
    out.labels = std::move(labels);
    return out;
}

// Gmail that refuses the label change of one message.
class RefusingServer : public FakeServer {
public:
    // Stays "2" once the archive test has set it; the later tests use other ids.
    QString refused;
    std::optional<MailError> failDelete;
    QCoro::Task<> batchDelete(QJsonObject body) override
    {
        // Thrown before the base call, so a refused delete leaves no entry in deleted, which
        // emptyTrash checks.
        if (failDelete)
            throw *failDelete;
        co_await FakeServer::batchDelete(body);
    }
    QCoro::Task<> modify(QString id, QSet<QString> add, QSet<QString> remove) override
    {
        if (id == refused)
            throw MailError::http(500, QStringLiteral("Backend Error"));
        // Reached only for accepted ids, so modified counts the changes the server took, not the
        // attempts.
        co_await FakeServer::modify(id, add, remove);
    }
};

// A loopback port that refuses connections: taken, then freed.
quint16 closedPort()
{
    QTcpServer server;
    // No port is named, so the system picks a free one.
    server.listen(QHostAddress::LocalHost);
    // Read while still listening: a closed QTcpServer reports port 0.
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

// The slots run in the order declared and share one engine, cache file and Mailbox. Rows therefore
// stay behind for later tests, and each test uses its own message ids.
class TestActionsSync : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    TestClock m_clock;
    // Shared with the engine through m_clients, so a test can set failures and read the recorded
    // calls while the engine uses the same object.
    std::shared_ptr<RefusingServer> m_gmail = std::make_shared<RefusingServer>();
    MadeClients m_clients;
    StandInIMAP m_imapCalls;
    std::unique_ptr<Sync> m_sync;
    std::unique_ptr<IMAPSync> m_engine;
    Account m_imap;

    // Draft and bytes are taken by value because the coroutine can suspend in curl after its
    // caller's copies are gone.
    QCoro::Task<> smtp(Draft draft, QByteArray raw)
    {
        const QStringList to{draft.to};
        co_await SMTP::send(m_imap.servers(), m_imap.email, SMTP::Secret::password("pw"), draft.from, to, raw);
    }

    QList<Mail> cached()
    {
        return m_sync->store().all(5000);
    }
    // Looks in the cache, not the Mailbox list, and matches on gid alone. An absent message and
    // one without labels both give an empty set, which emptyTrash reads as "gone".
    QSet<QString> cachedLabels(const QString &gid)
    {
        for (const Mail &mail : cached())
            if (mail.gid == gid)
                return mail.labels;
        return {};
    }

private slots:
    void initTestCase()
    {
        // Set before the engine is built, so nothing in it starts on real time.
        Clock::setShared(&m_clock);
        m_gmail->account = me;
        Account gmail;
        gmail.email = me;
        Account imap;
        imap.email = box;
        imap.kind = QStringLiteral("imap");
        imap.smtpHost = QStringLiteral("127.0.0.1");
        imap.smtpPort = closedPort();
        imap.smtpTLS = true;
        Mailbox::shared().setAccounts({gmail, imap});
        m_sync = std::make_unique<Sync>(Mailbox::shared(), m_dir.filePath("mail.sqlite"));
        // The application's wiring, with fakes at the servers.
        m_engine = std::make_unique<IMAPSync>(Root::imapRequests(*m_sync));
        Root::wireEngine(*m_sync, *m_engine);
        // Whatever account is asked for, the answer is the one server the tests inspect.
        m_clients.make = [this](const QString &) { return m_gmail; };
        m_sync->useGmail(&m_clients);
        m_imap = imap;
        m_imapCalls.behind = m_sync->imapApi();
        m_imapCalls.onSend = [this](Draft draft, QByteArray raw) { return smtp(draft, raw); };
        m_sync->useIMAPApi(&m_imapCalls);
        Prefs::shared().setUndoSendSeconds(5);
    }
    void cleanupTestCase()
    {
        QTRY_VERIFY(m_sync->busy().isEmpty());
        m_sync.reset();
        // The clock is a member of this object, so the shared pointer must not outlive it.
        Clock::setShared(nullptr);
    }

    // Three messages archived; the server refuses the second: only it comes back, with
    // the account's error, and the cache holds the server's answer for the others.
    void archiveWithARefusal()
    {
        const QList<Mail> rows{row(me, "1", {"INBOX"}, 1), row(me, "2", {"INBOX"}, 2), row(me, "3", {"INBOX"}, 3)};
        for (const Mail &mail : rows)
            m_gmail->messages.insert(mail.gid, mail);
        m_sync->store().upsert(rows);
        Mailbox::shared().setMails(cached());
        m_gmail->refused = "2";
        std::optional<bool> allTaken;
        // Only the first row is passed; the other two are expected to follow through the shared
        // thread.
        Actions::archive(rows.first(), [&](bool ok) { allTaken = ok; });
        // Checked before any waiting: the toast appears at once, not after the server's answer.
        QCOMPARE(Mailbox::shared().toast()->text, "Archived");
        QTRY_VERIFY(allTaken.has_value());
        QVERIFY(!*allTaken);
        // Three changes less the refused one: "1" and "3".
        QCOMPARE(m_gmail->modified.size(), 2);
        QVERIFY(!cachedLabels("1").contains("INBOX"));
        QVERIFY(cachedLabels("2").contains("INBOX"));
        QVERIFY(!cachedLabels("3").contains("INBOX"));
        for (const Mail &mail : Mailbox::shared().mails())
            QCOMPARE(mail.labels.contains("INBOX"), mail.gid == "2");
        QVERIFY(!Mailbox::shared().errors().value(me).isEmpty());
    }

    // curl meets a closed port: the message waits in the Outbox, the composer stays shut.
    void refusedSmtpPortGoesToTheOutbox()
    {
        Draft draft;
        draft.from = box;
        draft.to = QStringLiteral("bob@y.org");
        draft.subject = QStringLiteral("Hello");
        draft.body = QStringLiteral("Hi Bob");
        Actions::sendWithUndo(draft);
        // Matches the five undo seconds set in initTestCase, so the send starts without a real
        // wait.
        m_clock.advance(5s);
        // The long timeout leaves room for a real curl process to start and fail.
        QTRY_VERIFY_WITH_TIMEOUT(Mailbox::shared().toast()->text != QStringLiteral("Sending…"), 20000);
        QCOMPARE(Mailbox::shared().toast()->text, "No connection: it will send when you're back online");
        QCOMPARE(Mailbox::shared().scheduled().size(), 1);
        QCOMPARE(Mailbox::shared().scheduled().first().draft.body, "Hi Bob");
        QVERIFY(!Mailbox::shared().draft());
    }

    // What goes out carries the sender name and Reply-To set for the account.
    void sendAsNameAndReplyToFromThePreferences()
    {
        Prefs::shared().setSendAsName({{me, QStringLiteral("Perrin Okafor")}});
        Prefs::shared().setReplyToAddress({{me, QStringLiteral("desk@y.org")}});
        Draft draft;
        draft.from = me;
        draft.to = QStringLiteral("bob@y.org");
        const QByteArray raw = Async::wait(m_sync->raw(draft));
        // Restored before the checks, since a failing QVERIFY returns at once and would leave the
        // names set for later tests.
        Prefs::shared().setSendAsName({});
        Prefs::shared().setReplyToAddress({});
        QVERIFY(raw.startsWith("From: Perrin Okafor <" + me.toLatin1() + ">\r\n"));
        // The leading line break makes sure this is a header of its own, not text inside another.
        QVERIFY(raw.contains("\r\nReply-To: desk@y.org\r\n"));
    }

    // Empty Trash deletes on the server and the list follows the engine's publish; a
    // refusal with 403 gets its own sentence and leaves the cache alone.
    void emptyTrash_data()
    {
        QTest::addColumn<int>("status"); // 0: the server takes it
        QTest::addColumn<QString>("toast");
        QTest::newRow("emptied") << 0 << "Trash emptied";
        QTest::newRow("no full access")
            << 403 << "Gmail lets only apps with full mail access empty Trash; it empties itself after 30 days.";
        // Built from the same error the server throws, so the test follows its wording.
        QTest::newRow("refused") << 500 << "Couldn't empty Trash: " + MailError::http(500, "Backend Error").description();
    }
    void emptyTrash()
    {
        QFETCH(int, status);
        QFETCH(QString, toast);
        const QList<Mail> rows{row(me, "t1", {"TRASH"}, 1), row(me, "t2", {"TRASH"}, 2), row(me, "k", {"INBOX"}, 3)};
        for (const Mail &mail : rows)
            m_gmail->messages.insert(mail.gid, mail);
        // "k" is left out of the Trash page and must survive in every case.
        m_gmail->pageIds.insert("TRASH", {"t1", "t2"});
        m_gmail->failDelete.reset();
        if (status)
            m_gmail->failDelete = MailError::http(status, "Backend Error");
        m_gmail->deleted.clear();
        // Puts back what the "emptied" case removed, so each case starts with all three messages.
        m_sync->store().upsert(rows);
        Mailbox::shared().setMails(cached());
        // Cleared so that the wait below can't be met by the previous case's toast.
        Mailbox::shared().setToast(std::nullopt);
        Actions::emptyTrash(me);
        QTRY_VERIFY(Mailbox::shared().toast());
        QCOMPARE(Mailbox::shared().toast()->text, toast);
        QCOMPARE(cachedLabels("t1").isEmpty(), status == 0);
        QVERIFY(!cachedLabels("k").isEmpty());
        bool listed = false;
        for (const Mail &mail : Mailbox::shared().mails())
            listed = listed || mail.gid == "t2";
        QCOMPARE(listed, status != 0);
        // One batch of two ids gives {2}; a refusal gives an empty list.
        QCOMPARE(m_gmail->deleted, status ? QList<qsizetype>{} : QList<qsizetype>{2});
    }

    // The engine's hits land in the mailbox; the IMAP account without a search hook adds none.
    void searchThroughTheEngine()
    {
        // Hides the file-level address of the same name within this test.
        auto &box = Mailbox::shared();
        const Mail found = row(me, "s1", {"INBOX"}, 9);
        // Put on the server only, so finding it in the cache later proves that the search stored
        // it.
        m_gmail->messages.insert(found.gid, found);
        m_gmail->listAnswer = {"s1"};
        // The spaces check trimming: the server must be asked for "lunch".
        box.setSearch("  lunch ");
        Actions::search();
        QVERIFY(box.searching());
        QTRY_VERIFY(!box.searching());
        QCOMPARE(std::get<0>(m_gmail->listCalls.last()), std::optional<QString>("lunch"));
        QCOMPARE(box.searchHits(), QSet<QString>{me + "/s1"});
        QVERIFY(!cachedLabels("s1").isEmpty());
        box.setSearch(QString());
        box.setSearchHits({});
    }

    // A Gmail draft closed twice is saved once and then updated; an IMAP draft stays local.
    void draftSavesThroughTheEngine()
    {
        m_gmail->savedDraftIds.clear();
        Draft letter;
        letter.from = me;
        letter.to = QStringLiteral("bob@y.org");
        letter.body = QStringLiteral("first");
        Actions::close(letter);
        letter.body = QStringLiteral("second");
        // Closed again without waiting for the first save. The recorded ids must still be none,
        // then "r-new": the second save has to use the id the first one received.
        Actions::close(letter);
        QTRY_COMPARE(m_gmail->savedDraftIds.size(), 2);
        QCOMPARE(m_gmail->savedDraftIds, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("r-new")}));
        QTRY_COMPARE(Mailbox::shared().drafts().value(letter.key()).gmailID, std::optional<QString>("r-new"));

        Draft local = letter;
        local.slot = QStringLiteral("new-local");
        local.from = box;
        Actions::close(local);
        // Nothing signals a save that doesn't happen, so the event loop gets a moment in which a
        // wrong one would show up.
        QTest::qWait(50);
        QCOMPARE(m_gmail->savedDraftIds.size(), 2);
        QVERIFY(Mailbox::shared().drafts().contains(local.key()));
    }
};

QTEST_MAIN(TestActionsSync)
#include "tst_actions_sync.moc"
