// Rules on arriving mail against a real Dovecot: one sync pass of five new messages, and
// what the server, the cache and the notifications end up with.
#include "imap/DovecotFixture.h"

#include "prefs/Prefs.h"
#include "imap/IMAPArgs.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPParse.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "sync/Sync.h"
#include "rules/Rules.h"

#include <QTemporaryDir>
#include <QTest>

// Sends mail through a real IMAP server and checks what the rules make of it. Messages are
// appended over a second connection, a sync pass fetches them, and the incoming signal hands the
// new rows to the rules, whose unread rows are recorded as notifications. The results are then
// read from three sides: folders searched on the server, the list and the store. Preferences must
// be set before the pass that is to obey them, and the rules finish some time after that pass, so
// the test waits for the batch count before it checks anything.
class TestRulesDovecot : public QObject {
    Q_OBJECT

    DovecotFixture dovecot;
    std::unique_ptr<IMAPConnection> other; // looks at the server as another client
    QTemporaryDir scratch;
    Account account;
    std::unique_ptr<Mailbox> mailbox;
    std::unique_ptr<Sync> sync;
    std::unique_ptr<IMAPSync> engine;
    QStringList notified; // subjects, as the notification stand-in received them
    // Raised only after the rules are done and the subjects recorded, so waiting for it covers
    // both.
    int arrivals = 0;     // batches that went through the rules

    // Runs one command on the second connection and blocks until the reply is in. The literal
    // carries raw bytes, such as a whole message for APPEND.
    IMAPReply as(const QString &command, std::optional<QByteArray> literal = std::nullopt)
    {
        return Async::wait(other->run(command, literal));
    }
    // Which of `wanted` the folder holds (with the criteria), searched on the server.
    QStringList subjects(const QString &folder, const QString &criteria = {})
    {
        // Only these subjects are looked for, so a message with a new subject goes unnoticed until
        // it is added here. None is part of another, which matters because a HEADER search matches
        // substrings.
        static const QStringList wanted{"Win big", "Weekly Newsletter", "Contract draft", "Your order", "Lunch on Friday",
                                        "Muted reply"};
        // The folder is selected afresh on each call, so the search sees changes made meanwhile
        // over the other connection.
        as(QStringLiteral("SELECT ") + IMAPArgs::quote(folder));
        QStringList found;
        for (const QString &subject : wanted) {
            int n = 0;
            // Search keys side by side must all hold: with FLAGGED added, only starred messages of
            // that subject are found.
            const QString search = QStringLiteral("UID SEARCH HEADER Subject ") + IMAPArgs::quote(subject)
                + (criteria.isEmpty() ? QString() : u' ' + criteria);
            // One token of each reply is the word SEARCH and the others are UIDs: "SEARCH 4 9" has
            // three tokens and counts 2, while a bare "SEARCH" counts 0.
            for (const auto &tokens : IMAPParse::untagged(as(search)))
                n += int(tokens.size()) - 1;
            if (n > 0)
                found << subject;
        }
        // Leaves the folder without expunging anything, which CLOSE would do to messages marked as
        // deleted.
        as(QStringLiteral("UNSELECT"));
        found.sort();
        return found;
    }
    void append(const QString &from, const QString &subject, const QString &extra = {})
    {
        const QByteArray bytes = QStringLiteral("From: %1\r\nTo: tester@example.test\r\nSubject: %2\r\n"
                                                "Message-ID: <%3@example.test>\r\n%4\r\nHello.\r\n")
                                     .arg(from, subject, QString(subject).replace(u' ', u'-'), extra)
                                     .toUtf8();
        // The empty flag list leaves the message unread, which it must be to get notified.
        as(QStringLiteral("APPEND INBOX () \"14-Nov-2026 17:21:47 -0500\""), bytes);
    }
    // Gives an empty Mail when nothing is found, so a missing message fails the comparison that
    // follows instead of crashing.
    Mail listed(const QString &subject)
    {
        for (const Mail &m : mailbox->mails())
            if (m.subject == subject)
                return m;
        return {};
    }
    static MailRule rule(MailRule::Field field, const QString &text, MailRule::Action action, const QString &value = {})
    {
        MailRule made;
        made.field = field;
        made.text = text;
        made.action = action;
        made.value = value;
        return made;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dovecot.start());
        dovecot.trust(QStringLiteral("ca.pem"));
        other = dovecot.signedIn();
        DovecotFixture::makeFolders(*other);

        account = dovecot.account();
        mailbox = std::make_unique<Mailbox>();
        mailbox->setAccounts({account});
        sync = std::make_unique<Sync>(*mailbox, scratch.filePath(QStringLiteral("mail.sqlite")));
        engine = std::make_unique<IMAPSync>(dovecot.requests);
        sync->useIMAP(*engine);
        // As the application runs arriving mail: the rules, then notifications for the
        // rows still unread in the inbox (recorded here instead of shown).
        connect(sync.get(), &Sync::incoming, this, [this](const QList<Mail> &rows) {
            // The test pointer and the rows are parameters, not captures, because a coroutine
            // copies its parameters into its frame, while this temporary closure is gone after the
            // first suspension. The rows are taken by value for the same reason: the signal's
            // reference does not last that long.
            [](TestRulesDovecot *test, QList<Mail> rows) -> QCoro::Task<> {
                auto applying = Rules::apply(rows, test->sync.get());
                const Rules::Run run = co_await std::move(applying);
                for (const Mail &mail : run.unread)
                    test->notified << mail.subject;
                ++test->arrivals;
            }(this, rows);
        });
    }
    void cleanupTestCase()
    {
        // Taken down from user to used: Sync was given the engine, the engine was given the
        // fixture's requests, and the server stops once both connections to it are gone.
        sync.reset();
        engine.reset();
        other.reset();
        dovecot.stop();
    }

    void fiveArrivalsOnePass()
    {
        auto &prefs = Prefs::shared();
        prefs.setRules({});
        prefs.setBlocked({});
        prefs.setMutedThreads({});
        // A conversation the user then mutes.
        append(QStringLiteral("Bob <bob@example.test>"), QStringLiteral("Lunch on Friday"));
        // The mute needs a thread key, which is known only once the message has been synced and
        // loaded into the list.
        Async::wait(sync->imapApi()->once(account));
        mailbox->setMails(sync->store().all(5000));
        const Mail root = listed(QStringLiteral("Lunch on Friday"));
        QVERIFY(!root.thread.isEmpty());
        prefs.setMutedThreads({root.threadKey()});
        // The first pass of an account hands nothing over: all of it was there before.
        QTest::qWait(100);
        // Cleared after the wait, so that anything recorded for the first message cannot count
        // towards the pass below.
        notified.clear();
        arrivals = 0;

        prefs.setBlocked({QStringLiteral("spam@evil.test")});
        prefs.setRules({rule(MailRule::Field::subject, QStringLiteral("Newsletter"), MailRule::Action::archive),
                        rule(MailRule::Field::subject, QStringLiteral("Contract"), MailRule::Action::star),
                        rule(MailRule::Field::from, QStringLiteral("shop.example"), MailRule::Action::category,
                             QStringLiteral("receipts"))});
        append(QStringLiteral("Spammer <spam@evil.test>"), QStringLiteral("Win big"));
        append(QStringLiteral("News <news@paper.test>"), QStringLiteral("Weekly Newsletter"));
        append(QStringLiteral("Carol <carol@law.test>"), QStringLiteral("Contract draft"));
        append(QStringLiteral("Shop <orders@shop.example>"), QStringLiteral("Your order"));
        // The two headers tie this message to the first one, which puts it in the muted
        // conversation. No rule matches it, so only the mute can move it to the Archive.
        append(QStringLiteral("Bob <bob@example.test>"), QStringLiteral("Muted reply"),
               QStringLiteral("In-Reply-To: <Lunch-on-Friday@example.test>\r\nReferences: <Lunch-on-Friday@example.test>\r\n"));
        Async::wait(sync->imapApi()->once(account));
        mailbox->setMails(sync->store().all(5000));
        // The rules go on after the pass has returned. A count of 1 also shows that the five
        // messages came as one batch.
        QTRY_COMPARE_WITH_TIMEOUT(arrivals, 1, 30000);

        QCOMPARE(subjects(QStringLiteral("Trash")), QStringList{"Win big"});
        QCOMPARE(subjects(QStringLiteral("Archive")), (QStringList{"Muted reply", "Weekly Newsletter"}));
        QCOMPARE(subjects(QStringLiteral("INBOX"), QStringLiteral("FLAGGED")), QStringList{"Contract draft"});
        // "Lunch on Friday" belongs to the muted conversation but stays: muting acts on arriving
        // rows, and this one was already there.
        QCOMPARE(subjects(QStringLiteral("INBOX")), (QStringList{"Contract draft", "Lunch on Friday", "Your order"}));
        QCOMPARE(listed(QStringLiteral("Your order")).category, QStringLiteral("receipts"));
        bool cachedCategory = false;
        // IMAP holds no category, so the store is checked as well as the list.
        for (const Mail &mail : sync->store().all(5000))
            cachedCategory |= mail.subject == QLatin1String("Your order") && mail.category == QLatin1String("receipts");
        QVERIFY(cachedCategory);
        // Sorted because only the set of notified messages matters here, not their order.
        notified.sort();
        QCOMPARE(notified, (QStringList{"Contract draft", "Your order"}));
        QVERIFY(mailbox->errors().isEmpty());

        prefs.setRules({});
        prefs.setBlocked({});
        prefs.setMutedThreads({});
    }
};

QTEST_MAIN(TestRulesDovecot)
#include "tst_rules_dovecot.moc"
