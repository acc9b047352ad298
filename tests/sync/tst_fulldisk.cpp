// The cache on a disk that fills, against a private Dovecot: during a pass, and after
// changes the server took. The user is told (the account's error line and a toast), a
// change the server made is never reported or undone as a failed one, and once there is
// room the cache and the list hold what the server holds, with the file intact.
#include "imap/DovecotFixture.h"
#include "support/FullDisk.h"

#include "imap/IMAPArgs.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPParse.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "model/MIMEParse.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "sync/NextPass.h"
#include "sync/Sync.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString full = QStringLiteral("Couldn't use the mail cache: database or disk is full");
const QString inbox = QStringLiteral("INBOX");
constexpr int messages = 300;

} // namespace

class TestFullDisk : public QObject {
    Q_OBJECT

    DovecotFixture dovecot;
    std::unique_ptr<IMAPConnection> other; // looks at the server as another client
    QTemporaryDir scratch;
    TestClock clock;
    Account account;
    Mailbox mailbox;
    std::unique_ptr<IMAPSync> engine;

    QString path() const { return scratch.filePath(QStringLiteral("mail.sqlite")); }

    IMAPReply as(const QString &command, std::optional<QByteArray> literal = std::nullopt)
    {
        return Async::wait(other->run(command, literal));
    }

    // The subjects the server holds in a folder.
    QSet<QString> onServer(const QString &folder)
    {
        as(QStringLiteral("SELECT ") + IMAPArgs::quote(folder));
        QSet<QString> subjects;
        for (const auto &tokens : IMAPParse::untagged(as(QStringLiteral("UID FETCH 1:* (BODY.PEEK[HEADER.FIELDS (SUBJECT)])")))) {
            if (tokens.size() < 3)
                continue;
            const auto items = IMAPParse::fetchItems(tokens[2].items());
            subjects << MIMEParse::parse(items.value(QStringLiteral("BODY[]")).bytes).header(QStringLiteral("subject")).value_or(QString()).trimmed();
        }
        as(QStringLiteral("UNSELECT"));
        return subjects;
    }

    // The subjects the list shows in the inbox.
    QSet<QString> inList() const
    {
        QSet<QString> subjects;
        for (const Mail &mail : mailbox.mails())
            if (mail.labels.contains(inbox))
                subjects << mail.subject;
        return subjects;
    }

private slots:
    void initTestCase()
    {
        FullDisk::install();
        Clock::setShared(&clock);
        QVERIFY(dovecot.start());
        dovecot.trust(QStringLiteral("ca.pem"));
        other = dovecot.signedIn();
        DovecotFixture::makeFolders(*other);
        for (int n = 1; n <= messages; ++n)
            as(QStringLiteral("APPEND INBOX ()"),
               QStringLiteral("From: Ann <ann@example.test>\r\nTo: tester@example.test\r\nSubject: m%1\r\n"
                              "Message-ID: <m%1@example.test>\r\n\r\nThe figures of week %1, with enough words to "
                              "make a snippet worth keeping.\r\n")
                   .arg(n, 3, 10, QLatin1Char('0'))
                   .toUtf8());
        account = dovecot.account();
        mailbox.setAccounts({account});
        engine = std::make_unique<IMAPSync>(dovecot.requests);
        engine->firstSyncLimit = messages; // the list can match the server
    }
    void cleanup() { FullDisk::makeRoom(); }
    void cleanupTestCase()
    {
        engine.reset();
        Clock::setShared(nullptr);
        other.reset();
        dovecot.stop();
    }

    void fillsDuringAPass()
    {
        auto sync = std::make_unique<Sync>(mailbox, path());
        sync->useIMAP(*engine);
        QSignalSpy ended(sync.get(), &Sync::passEnded);

        // A disk with room for part of the first sync's rows alone: the 300 take about
        // 90 KB written in one transaction and without their index entries, which come
        // with the snippets.
        FullDisk::leave(48 * 1024);
        sync->begin(account.email);
        QVERIFY(ended.wait(60000));
        QVERIFY(FullDisk::refused() > 0);
        QCOMPARE(mailbox.errors().value(account.email), full);
        QVERIFY(mailbox.toast());
        QCOMPARE(mailbox.toast()->text, full);
        QVERIFY(inList().size() < messages);

        // Still full at the next pass: the line stays, and the toast is not shown again.
        mailbox.setToast(std::nullopt);
        QVERIFY(nextPassAfter(*sync, clock, 60s));
        QCOMPARE(mailbox.errors().value(account.email), full);
        QVERIFY(!mailbox.toast());

        // Room again: the next pass brings the rest, and the list is the server's inbox.
        FullDisk::makeRoom();
        QVERIFY(nextPassAfter(*sync, clock, 60s));
        QVERIFY(!mailbox.errors().contains(account.email));
        QCOMPARE(inList(), onServer(inbox));
        QCOMPARE(FullDisk::integrity(path()), QStringLiteral("ok"));

        QTRY_VERIFY(sync->busy().isEmpty());
        sync.reset();
        QTest::qWait(20); // the cancelled loop ends from the event loop
    }

    // Changes the server carried out while the cache could not follow: each is kept, the
    // list shows it at once, and once there is room the cache takes it without a pass.
    void serverChangesWhileFull()
    {
        // No loop runs: only the kept writes' retry brings the cache up to date.
        Sync sync(mailbox, path());
        sync.useIMAP(*engine);
        Async::wait(engine->once(account));
        mailbox.setMails(sync.store().all(Sync::published));
        QCOMPARE(inList(), onServer(inbox));

        struct Change {
            QString folder;
            bool listFollows; // the engine shows it in the list (a folder move is the caller's)
            std::function<void(const Mail &)> make;
        };
        const QSet<QString> none, inboxOnly{inbox}, trash{QStringLiteral("TRASH")};
        const QList<Change> changes{
            {QStringLiteral("Archive"), true, [&](const Mail &mail) { Async::wait(sync.modify(mail, none, inboxOnly)); }},
            {QStringLiteral("Trash"), true, [&](const Mail &mail) { Async::wait(sync.modify(mail, trash, inboxOnly)); }},
            {QStringLiteral("Junk"), false, [&](const Mail &mail) {
                 const QList<Mail> one{mail};
                 Async::wait(engine->move(account, one, QStringLiteral("Junk")));
             }},
        };
        for (const Change &change : changes) {
            const QString subject = *std::min_element(inList().cbegin(), inList().cend());
            const Mail mail = *std::find_if(mailbox.mails().cbegin(), mailbox.mails().cend(),
                                            [&](const Mail &m) { return m.subject == subject; });
            FullDisk::settle(path());
            mailbox.setToast(std::nullopt);
            FullDisk::fill();
            try {
                change.make(mail);
            } catch (const Failure &failure) {
                QFAIL(qPrintable(change.folder + QStringLiteral(": ") + failure.description()));
            }
            // The server did it, and stays so: nothing undid it.
            QVERIFY2(onServer(change.folder).contains(subject), qPrintable(change.folder));
            QVERIFY(!onServer(inbox).contains(subject));
            // The user reads the cache's failure, not a failed move.
            QCOMPARE(mailbox.errors().value(account.email), full);
            QVERIFY(mailbox.toast());
            QCOMPARE(mailbox.toast()->text, full);
            QCOMPARE(sync.cacheFailure(account.email), std::optional(full));
            if (change.listFollows)
                QVERIFY(!inList().contains(subject));
            // The cache is behind: it still holds the inbox row.
            QVERIFY(sync.store().row(account.email, mail.gid)->labels.contains(inbox));

            // Room again: the kept write lands at the next retry, without a pass.
            FullDisk::makeRoom();
            clock.advance(Sync::cacheRetry);
            QTRY_VERIFY(!sync.cacheFailure(account.email));
            QVERIFY(!mailbox.errors().contains(account.email));
            const std::optional<Mail> row = sync.store().row(account.email, mail.gid);
            QVERIFY(!row || !row->labels.contains(inbox));
            QCOMPARE(inList(), onServer(inbox));
            QCOMPARE(FullDisk::integrity(path()), QStringLiteral("ok"));
        }

        // A change made after room came back, before the retry, lands after the kept one:
        // the message archived while full and brought back now is in the inbox.
        const QString subject = *std::min_element(inList().cbegin(), inList().cend());
        const Mail mail = *std::find_if(mailbox.mails().cbegin(), mailbox.mails().cend(),
                                        [&](const Mail &m) { return m.subject == subject; });
        FullDisk::settle(path());
        FullDisk::fill();
        Async::wait(sync.modify(mail, none, inboxOnly));
        QVERIFY(sync.keepsWrites());
        FullDisk::makeRoom();
        Mail archived = mail;
        archived.labels.remove(inbox);
        Async::wait(sync.modify(archived, inboxOnly, none));
        QVERIFY(!sync.keepsWrites());
        // Back in the inbox the message has a new UID: the cache holds it under the key the
        // list shows, and once only.
        const auto back = std::find_if(mailbox.mails().cbegin(), mailbox.mails().cend(),
                                       [&](const Mail &m) { return m.subject == subject; });
        QVERIFY(back != mailbox.mails().cend());
        const std::optional<Mail> cached = sync.store().row(account.email, back->gid);
        QVERIFY(cached && cached->labels.contains(inbox));
        QVERIFY(back->gid == mail.gid || !sync.store().row(account.email, mail.gid));
        QVERIFY(onServer(inbox).contains(subject));
        QCOMPARE(inList(), onServer(inbox));
    }
};

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
