// The sender card's look-up against a real Dovecot: opening the card for a correspondent
// brings their messages from the server into the list, and the card lists them.
#include "imap/DovecotFixture.h"

#include "imap/IMAPArgs.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "platform/Async.h"
#include "sync/Sync.h"
#include "views/mailbox/SenderFacts.h"

#include <QTemporaryDir>
#include <QTest>

// Seeds a Dovecot inbox over one IMAP connection, then has a sender card find one correspondent's
// messages there through its look-up hook. Sync joins the shared mailbox, a scratch SQLite file
// and the IMAP engine, and the hook passes the card's address to it. The mailbox starts empty, so
// what the card lists must have come through that look-up.
class TestSenderCardIMAP : public QObject {
    Q_OBJECT

    DovecotFixture dovecot;
    QTemporaryDir scratch;

    // The subject fills %2 twice, so it also becomes the left part of the Message-ID: different
    // subjects give different ids.
    void append(IMAPConnection &imap, const QString &from, const QString &subject)
    {
        const QByteArray bytes = QStringLiteral("From: %1\r\nTo: tester@example.test\r\nSubject: %2\r\n"
                                                "Message-ID: <%2@example.test>\r\n\r\nHello\r\n")
                                     .arg(from, subject)
                                     .toUtf8();
        Async::wait(imap.run(QStringLiteral("APPEND INBOX () \"14-Nov-2026 17:21:47 -0500\""), bytes));
    }

private slots:
    void lookUpListsTheSendersMailFromTheServer()
    {
        QVERIFY(dovecot.start());
        dovecot.trust(QStringLiteral("ca.pem"));
        {
            // The inner scope destroys this seeding connection before the sync engine is set up.
            IMAPConnection imap(QStringLiteral("127.0.0.1"), dovecot.port);
            Async::wait(imap.open());
            Async::wait(imap.login(dovecot.user, dovecot.password));
            append(imap, QStringLiteral("Zed Doe <zed@example.test>"), QStringLiteral("first"));
            append(imap, QStringLiteral("Ann <ann@example.test>"), QStringLiteral("not theirs"));
            append(imap, QStringLiteral("zed@example.test"), QStringLiteral("second"));
        }

        Account account = dovecot.account();
        Mailbox &box = Mailbox::shared();
        box.setAccounts({account});
        box.setMails({});
        Sync sync(box, scratch.filePath(QStringLiteral("mail.sqlite")));
        IMAPSync engine(dovecot.requests);
        sync.useIMAP(engine);
        // The hook holds a reference to the local sync, so it may be called only while this method
        // runs.
        SenderCard::hooks().lookUp = [&sync](QString address) { return sync.sender(std::move(address)); };

        SenderFacts card;
        QCOMPARE(card.conversations().size(), 0);
        card.setEmail(QStringLiteral("Zed@Example.test"));
        QVERIFY(card.searching());
        QTRY_VERIFY_WITH_TIMEOUT(!card.searching(), 30000);

        QStringList subjects;
        for (const QVariant &item : card.conversations())
            subjects.append(item.toMap().value(QStringLiteral("subject")).toString());
        // Sorted because the order of the conversations is not under test.
        subjects.sort();
        QCOMPARE(subjects, (QStringList{"first", "second"}));
        // Only the first message carries a display name; the second has the bare address.
        QCOMPARE(card.name(), QStringLiteral("Zed Doe"));
        QCOMPARE(card.lastHeard().isEmpty(), false);
        QVERIFY(card.lastHeard() != QStringLiteral("Not in your mail yet"));

        SenderCard::hooks().lookUp = nullptr;
        box.setMails({});
        dovecot.stop();
    }
};

QTEST_MAIN(TestSenderCardIMAP)
#include "tst_sendercard_imap.moc"
