// An MCP archive while the cache's disk is full, against a private Dovecot: the server
// archived, so the tool says so and adds the cache's failure; the row in memory follows the
// message into Archive, so read_message works at once; once there is room the cache holds
// the row under its new key, without a pass.
#include "imap/DovecotFixture.h"
#include "support/FullDisk.h"

#include "imap/IMAPParse.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "mcp/MCP.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "sync/Sync.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

class TestMCPFull : public QObject {
    Q_OBJECT

    DovecotFixture dovecot;
    QTemporaryDir scratch;

    static int count(IMAPConnection &peer, const QString &folder)
    {
        Async::wait(peer.run(QStringLiteral("SELECT ") + folder));
        const int n = int(IMAPParse::untagged(Async::wait(peer.run(QStringLiteral("UID SEARCH ALL")))).front().size()) - 1;
        Async::wait(peer.run(QStringLiteral("UNSELECT")));
        return n;
    }

private slots:
    void initTestCase()
    {
        FullDisk::install();
        QVERIFY(dovecot.start());
        dovecot.trust(QStringLiteral("ca.pem"));
    }
    void cleanup() { FullDisk::makeRoom(); }
    void cleanupTestCase() { dovecot.stop(); }

    void archiveWhileFull()
    {
        TestClock clock;
        Clock::setShared(&clock);
        const std::unique_ptr<IMAPConnection> peer = dovecot.signedIn();
        DovecotFixture::makeFolders(*peer);
        Async::wait(peer->run(QStringLiteral("APPEND INBOX ()"),
                              QByteArray("From: Dorian <dorian@example.test>\r\nTo: tester@example.test\r\n"
                                         "Subject: Quarterly figures\r\nMessage-ID: <q1@example.test>\r\n\r\n"
                                         "The figures are in.\r\n")));
        const Account account = dovecot.account();
        const QString path = scratch.filePath(QStringLiteral("mail.sqlite"));
        Mailbox mailbox;
        mailbox.setAccounts({account});
        IMAPSync engine(dovecot.requests);
        {
            Sync sync(mailbox, path);
            sync.useIMAP(engine);
            sync.headless = true; // as --mcp runs it
            Async::wait(engine.once(account));
            MCP::Server server{&mailbox, &sync, false};
            const auto call = [&](const QString &tool, const QString &id) {
                return Async::wait(MCP::call(server, tool, QJsonObject{{QStringLiteral("id"), id}}));
            };
            const QString inboxId = sync.store().all(10).constFirst().id();

            FullDisk::settle(path);
            FullDisk::fill();
            const QString answer = call(QStringLiteral("archive"), inboxId);
            QCOMPARE(answer, QStringLiteral("Archived. Its id is now ") + account.email
                                 + QStringLiteral("/1|Archive. Couldn't use the mail cache: database or disk is full"));
            QCOMPARE(count(*peer, QStringLiteral("INBOX")), 0);
            QCOMPARE(count(*peer, QStringLiteral("Archive")), 1);

            // The row follows the message into Archive in memory, and reads there.
            QCOMPARE(mailbox.mails().size(), 1);
            const Mail archived = mailbox.mails().constFirst();
            QVERIFY2(archived.gid.endsWith(QLatin1String("|Archive")), qPrintable(archived.gid));
            const QJsonObject read = QJsonDocument::fromJson(call(QStringLiteral("read_message"), archived.id()).toUtf8()).object();
            QCOMPARE(read.value(QStringLiteral("body")).toString(), QStringLiteral("The figures are in."));
            // The cache is behind: it still holds the inbox row, alone.
            QCOMPARE(sync.store().all(10).constFirst().id(), inboxId);

            FullDisk::makeRoom();
            clock.advance(Sync::cacheRetry);
            QTRY_VERIFY(!sync.keepsWrites());
            const QList<Mail> cached = sync.store().all(10);
            QCOMPARE(cached.size(), 1);
            QCOMPARE(cached.constFirst().id(), archived.id());
            QVERIFY(!cached.constFirst().labels.contains(QStringLiteral("INBOX")));
            QCOMPARE(FullDisk::integrity(path), QStringLiteral("ok"));
        }
        QTest::qWait(20);
        Clock::setShared(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestMCPFull)
#include "tst_mcpfull.moc"
