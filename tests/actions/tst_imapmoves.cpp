// "Move to", "Report Spam" and "Not Spam" on an IMAP account, from the mail actions
// through the application's wiring to a real Dovecot.
#include "../imap/DovecotFixture.h"
#include "../imap/ServerSubjects.h"
#include "support/FullDisk.h"

#include "actions/Actions.h"
#include "app/Root.h"
#include "imap/IMAPArgs.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPParse.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "model/Folder.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "sync/Sync.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray message(const QString &subject, const QString &extra = {})
{
    return QStringLiteral("From: Ann Example <ann@example.test>\r\nTo: tester@example.test\r\nSubject: %1\r\n"
                          "Message-ID: <%2@example.test>\r\n%3Content-Type: text/plain; charset=utf-8\r\n\r\nhello\r\n")
        .arg(subject, QString(subject).replace(QLatin1Char(' '), QLatin1Char('.')), extra)
        .toUtf8();
}

} // namespace

class TestIMAPMoves : public QObject {
    Q_OBJECT

    DovecotFixture dovecot;
    QTemporaryDir scratch;
    std::unique_ptr<IMAPConnection> other; // another client of the same mailbox
    std::unique_ptr<Sync> sync;
    std::unique_ptr<IMAPSync> engine;
    Account account;

    IMAPReply as(const QString &command, std::optional<QByteArray> literal = std::nullopt)
    {
        return Async::wait(other->run(command, literal));
    }
    // The subjects in a folder on the server, sorted.
    QStringList subjects(const QString &folder) { return serverSubjects(*other, folder); }
    // One pass of the account, then the list from the cache, as the window has it.
    void reload()
    {
        Async::wait(engine->once(account));
        Async::wait(Actions::services()->reload());
    }
    std::optional<Mail> row(const QString &subject)
    {
        for (const Mail &mail : Mailbox::shared().mails())
            if (mail.subject == subject)
                return mail;
        return std::nullopt;
    }
    QStringList inboxSubjects()
    {
        QStringList found;
        for (const Mail &mail : Mailbox::shared().mails())
            if (mail.labels.contains(QStringLiteral("INBOX")))
                found << mail.subject;
        found.sort();
        return found;
    }

private slots:
    void initTestCase()
    {
        FullDisk::install(); // room without limit until a test says otherwise
        QVERIFY(dovecot.start());
        dovecot.trust(QStringLiteral("ca.pem"));
        other = dovecot.signedIn();
        DovecotFixture::makeFolders(*other, {QStringLiteral("Projects")});
        for (const char *subject : {"move me", "spam me", "stay"})
            as(QStringLiteral("APPEND INBOX () \"14-Nov-2026 17:21:47 -0500\""), message(QString::fromLatin1(subject)));

        account = dovecot.account();
        Mailbox::shared().setAccounts({account});
        std::tie(sync, engine) = dovecot.engine(Mailbox::shared(), scratch.filePath(QStringLiteral("mail.sqlite")));
        // The filed Sent copy wakes nothing: the test drives the passes itself.
        QObject::disconnect(engine.get(), &IMAPSync::sentFiled, sync.get(), nullptr);
        reload();
        QCOMPARE(inboxSubjects(), (QStringList{"move me", "spam me", "stay"}));
    }
    void cleanup() { FullDisk::makeRoom(); }
    void cleanupTestCase()
    {
        sync.reset();
        engine.reset();
        other.reset();
        dovecot.stop();
    }

    void moveToAFolder()
    {
        Async::wait(Actions::loadLabels({account.email}));
        const QList<MailLabel> labels = Mailbox::shared().labelLists().value(account.email);
        const auto projects = std::find_if(labels.cbegin(), labels.cend(),
                                           [](const MailLabel &label) { return label.folder == QStringLiteral("Projects"); });
        QVERIFY(projects != labels.cend());
        Actions::move({*row("move me")}, *projects, false, std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(subjects("Projects"), QStringList{"move me"}, 20000);
        QCOMPARE(subjects("INBOX"), (QStringList{"spam me", "stay"}));
        reload();
        QCOMPARE(inboxSubjects(), (QStringList{"spam me", "stay"}));
    }

    void reportSpamThenNotSpam()
    {
        Actions::reportSpam({*row("spam me")});
        QTRY_COMPARE_WITH_TIMEOUT(subjects("Junk"), QStringList{"spam me"}, 20000);
        QCOMPARE(subjects("INBOX"), QStringList{"stay"});
        reload();
        QCOMPARE(inboxSubjects(), QStringList{"stay"});

        // The row of the junk copy, as the Junk place shows it.
        const QList<MailLabel> labels = Mailbox::shared().labelLists().value(account.email);
        const auto junk = std::find_if(labels.cbegin(), labels.cend(), [](const MailLabel &label) { return label.label == "SPAM"; });
        QVERIFY(junk != labels.cend());
        Async::wait(sync->open(*junk));
        Async::wait(Actions::services()->reload());
        const std::optional<Mail> spam = row("spam me");
        QVERIFY(spam);
        Actions::notSpam({*spam});
        QTRY_COMPARE_WITH_TIMEOUT(subjects("INBOX"), (QStringList{"spam me", "stay"}), 20000);
        QCOMPARE(subjects("Junk"), QStringList());
        reload();
        QCOMPARE(inboxSubjects(), (QStringList{"spam me", "stay"}));
    }

    // A conversation of 50 messages goes to Archive as one command, and Undo brings it
    // back as one.
    void archivingAConversationIsOneMove()
    {
        for (int i = 0; i < 50; ++i)
            as(QStringLiteral("APPEND INBOX () \"14-Nov-2026 17:21:47 -0500\""),
               message(QStringLiteral("long thread %1").arg(i), QStringLiteral("References: <long.thread.0@example.test>\r\n")));
        // A session of its own, so the server records its commands.
        dovecot.recordCommands();
        engine->dropSession(account.email);
        reload();
        const auto moves = [&] { return dovecot.commands().filter(QStringLiteral(" UID MOVE ")); };
        const auto inThread = [&] {
            QStringList found;
            for (const QString &subject : inboxSubjects())
                if (subject.startsWith(QLatin1String("long thread")))
                    found << subject;
            return found.size();
        };
        QCOMPARE(inThread(), 50);

        Actions::archive(*row(QStringLiteral("long thread 7")));
        QCOMPARE(inThread(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(subjects(QStringLiteral("Archive")).size(), 50, 20000);
        QTRY_COMPARE(moves().size(), 1);
        QVERIFY2(moves().front().contains(QStringLiteral("Archive")), qPrintable(moves().front()));

        Mailbox::shared().toast()->undo();
        QCOMPARE(inThread(), 50);
        QTRY_COMPARE_WITH_TIMEOUT(subjects(QStringLiteral("Archive")).size(), 0, 20000);
        QTRY_COMPARE(moves().size(), 2);
        reload();
        QCOMPARE(inThread(), 50);
    }

    // A message archived and brought back by Undo gets a new UID in the inbox: it stays
    // selected through the passes that follow, rather than the top row.
    void undoKeepsTheMessageSelected()
    {
        Mailbox &box = Mailbox::shared();
        box.setFolder(Folder::inbox);
        const std::optional<Mail> stay = row(QStringLiteral("stay"));
        QVERIFY(stay);
        QVERIFY(box.visible().size() >= 2);
        QVERIFY2(box.visible().first().id() != stay->id(), "the message must not be the top row already");
        box.setSelected(stay->id());
        Actions::archive(*stay);
        QTRY_COMPARE_WITH_TIMEOUT(subjects(QStringLiteral("Archive")), QStringList{"stay"}, 20000);
        box.toast()->undo();
        QCOMPARE(box.current().value_or(Mail()).subject, QStringLiteral("stay"));
        QTRY_VERIFY_WITH_TIMEOUT(subjects(QStringLiteral("Archive")).isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(subjects(QStringLiteral("INBOX")).contains(QStringLiteral("stay")), 20000);
        // The cache holds it once, under its new key, before any pass.
        const auto cachedStays = [&] {
            const QList<Mail> cached = sync->store().all(5000);
            return std::count_if(cached.cbegin(), cached.cend(), [](const Mail &mail) { return mail.subject == QStringLiteral("stay"); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(sync->store().all(5000).contains(*row(QStringLiteral("stay"))), 20000);
        QCOMPARE(cachedStays(), 1);
        QCOMPARE(box.current().value_or(Mail()).subject, QStringLiteral("stay"));
        Async::wait(Actions::services()->reload());
        QCOMPARE(inboxSubjects().count(QStringLiteral("stay")), 1);
        for (int pass = 0; pass < 2; ++pass) {
            reload();
            QCOMPARE(box.current().value_or(Mail()).subject, QStringLiteral("stay"));
        }
        QCOMPARE(inboxSubjects().count(QStringLiteral("stay")), 1);
    }

    // The server moved the message but the cache's disk is full: the list keeps it out of
    // the inbox, the user reads the cache's failure, and once there is room the cache
    // takes the change without a pass.
    void serverMovesWhileTheCacheIsFull()
    {
        as(QStringLiteral("APPEND INBOX () \"14-Nov-2026 17:21:47 -0500\""), message(QStringLiteral("archive me")));
        as(QStringLiteral("APPEND INBOX () \"14-Nov-2026 17:21:47 -0500\""), message(QStringLiteral("file me")));
        reload();
        Async::wait(Actions::loadLabels({account.email}));
        const QList<MailLabel> labels = Mailbox::shared().labelLists().value(account.email);
        const auto projects = std::find_if(labels.cbegin(), labels.cend(),
                                           [](const MailLabel &label) { return label.folder == QStringLiteral("Projects"); });
        QVERIFY(projects != labels.cend());
        const QString full = QStringLiteral("Couldn't use the mail cache: database or disk is full");
        const QString path = scratch.filePath(QStringLiteral("mail.sqlite"));

        struct Case {
            QString subject, folder;
            bool undoable; // the action's toast offered Undo, and the failure's keeps it
            std::function<void(const Mail &)> act;
        };
        const QList<Case> cases{
            {QStringLiteral("archive me"), QStringLiteral("Archive"), true, [](const Mail &mail) { Actions::archive(mail); }},
            {QStringLiteral("file me"), QStringLiteral("Projects"), false,
             [&](const Mail &mail) { Actions::move({mail}, *projects, false, std::nullopt); }},
        };
        for (const Case &move : cases) {
            FullDisk::settle(path);
            FullDisk::fill();
            move.act(*row(move.subject));
            QTRY_VERIFY_WITH_TIMEOUT(subjects(move.folder).contains(move.subject), 20000);
            QTRY_COMPARE(Mailbox::shared().errors().value(account.email), full);
            // Not put back as a failed move: the server has it elsewhere.
            QVERIFY(!inboxSubjects().contains(move.subject));
            QCOMPARE(Mailbox::shared().toast()->text, full);
            QCOMPARE(bool(Mailbox::shared().toast()->undo), move.undoable);
            QVERIFY(!subjects(QStringLiteral("INBOX")).contains(move.subject));

            FullDisk::makeRoom();
            QVERIFY(sync->catchUp());
            QVERIFY(!Mailbox::shared().errors().contains(account.email));
            // The list, read from the cache, is the server's inbox.
            Async::wait(Actions::services()->reload());
            QCOMPARE(inboxSubjects(), subjects(QStringLiteral("INBOX")));
            QCOMPARE(FullDisk::integrity(path), QStringLiteral("ok"));
        }
    }
};

QTEST_GUILESS_MAIN(TestIMAPMoves)
#include "tst_imapmoves.moc"
