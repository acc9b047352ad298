// The mail actions on the real sync engine: a SQLite cache file, an in-memory Gmail
// account and, for sending, the system curl against a loopback port nobody listens on.
#include "../sync/FakeServer.h"

#include "actions/Actions.h"
#include "actions/Wiring.h"
#include "app/Prefs.h"
#include "imap/SMTP.h"
#include "model/Mailbox.h"
#include "model/Store.h"
#include "platform/Clock.h"
#include "sync/Sync.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString me = QStringLiteral("me@x.com");
const QString box = QStringLiteral("box@imap.org");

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
    QString refused;
    QCoro::Task<> modify(QString id, QSet<QString> add, QSet<QString> remove) override
    {
        if (id == refused)
            throw MailError::http(500, QStringLiteral("Backend Error"));
        co_await FakeServer::modify(id, add, remove);
    }
};

// A loopback port that refuses connections: taken, then freed.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

class TestActionsSync : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    TestClock m_clock;
    std::shared_ptr<RefusingServer> m_gmail = std::make_shared<RefusingServer>();
    std::unique_ptr<Sync> m_sync;
    Account m_imap;

    QCoro::Task<> smtp(Draft draft, QByteArray raw)
    {
        const QStringList to{draft.to};
        co_await SMTP::send(m_imap.servers(), m_imap.email, SMTP::Secret::password("pw"), draft.from, to, raw);
    }

    QList<Mail> cached()
    {
        return m_sync->store().all(5000);
    }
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
        m_sync->hooks.makeClient = [this](const QString &) { return m_gmail; };
        m_imap = imap;
        m_sync->hooks.imapSend = [this](Draft draft, QByteArray raw) { return smtp(draft, raw); };
        Actions::connect(*m_sync);
        Prefs::shared().setUndoSendSeconds(5);
    }
    void cleanupTestCase()
    {
        QTRY_VERIFY(m_sync->busy().isEmpty());
        m_sync.reset();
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
        Actions::archive(rows.first(), [&](bool ok) { allTaken = ok; });
        QCOMPARE(Mailbox::shared().toast()->text, "Archived");
        QTRY_VERIFY(allTaken.has_value());
        QVERIFY(!*allTaken);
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
        m_clock.advance(5s);
        QTRY_VERIFY_WITH_TIMEOUT(Mailbox::shared().toast()->text != QStringLiteral("Sending…"), 20000);
        QCOMPARE(Mailbox::shared().toast()->text, "No connection: it will send when you're back online");
        QCOMPARE(Mailbox::shared().scheduled().size(), 1);
        QCOMPARE(Mailbox::shared().scheduled().first().draft.body, "Hi Bob");
        QVERIFY(!Mailbox::shared().draft());
    }
};

QTEST_MAIN(TestActionsSync)
#include "tst_actions_sync.moc"
