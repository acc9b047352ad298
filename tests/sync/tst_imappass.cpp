// The IMAP side of the account loop against a real Dovecot: a pass fills the cache and the
// published list, an outage shows the account's error and waits a minute, and the loop
// recovers once the server is back.
#include "imap/DovecotFixture.h"

#include "NextPass.h"

#include "imap/IMAPArgs.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "sync/Sync.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

class TestIMAPPass : public QObject {
    Q_OBJECT

    DovecotFixture dovecot;
    QTemporaryDir scratch;

    // Delivers a message over a connection of its own, so that for the engine it is mail that
    // arrived from outside.
    void append(const QString &subject)
    {
        IMAPConnection other(QStringLiteral("127.0.0.1"), dovecot.port);
        Async::wait(other.open());
        Async::wait(other.login(dovecot.user, dovecot.password));
        // The two-argument arg() fills both places in one go, so a percent sign in the subject
        // can't be taken for the second place. Spaces become dots because a Message-ID can't hold
        // them.
        const QByteArray bytes = QStringLiteral("From: Ann <ann@example.test>\r\nTo: tester@example.test\r\nSubject: %1\r\n"
                                                "Message-ID: <%2@example.test>\r\n\r\nhello\r\n")
                                     .arg(subject, QString(subject).replace(QLatin1Char(' '), QLatin1Char('.')))
                                     .toUtf8();
        Async::wait(other.run(QStringLiteral("APPEND INBOX () \"14-Nov-2026 17:21:47 -0500\""), bytes));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dovecot.start());
        dovecot.trust(QStringLiteral("ca.pem"));
    }
    void cleanupTestCase() { dovecot.stop(); }

    // Four stages on one engine and one cache: first fill, new mail, outage, recovery. Each builds
    // on what the one before left, such as the count of 3 mails.
    void passOutageAndRecovery()
    {
        TestClock clock;
        Clock::setShared(&clock);
        Mailbox mailbox;
        Account account = dovecot.account();
        mailbox.setAccounts({account});
        IMAPSync engine(dovecot.requests);
        auto sync = std::make_unique<Sync>(mailbox, scratch.filePath(QStringLiteral("mail.sqlite")));
        sync->useIMAP(engine);
        QList<Mail> arrived;
        QObject::connect(sync.get(), &Sync::incoming, [&](const QList<Mail> &rows) { arrived << rows; });
        QSignalSpy ended(sync.get(), &Sync::passEnded);
        const auto passAfter = [&](std::chrono::seconds span) { return nextPassAfter(*sync, clock, span); };

        append(QStringLiteral("first"));
        append(QStringLiteral("second"));
        sync->begin(account.email);
        QVERIFY(ended.wait(20000));
        QCOMPARE(mailbox.mails().size(), 2);
        QVERIFY(mailbox.lastSync().contains(account.email));
        QVERIFY(mailbox.errors().isEmpty());
        // Bodies come through the same engine, and are kept.
        Opened opened;
        try {
            opened = Async::wait(sync->body(mailbox.mails().constFirst()));
        } catch (const Failure &failure) {
            QFAIL(qPrintable(failure.description()));
        }
        QVERIFY2(opened.html.contains(QLatin1String("hello")), qPrintable(opened.html));
        QVERIFY(sync->cached(mailbox.mails().constFirst()));

        append(QStringLiteral("fresh"));
        QVERIFY(passAfter(15s));
        QCOMPARE(mailbox.mails().size(), 3);
        // The list joins the rows of all signals, so a size of 1 also shows that the first fill of
        // two mails announced nothing.
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived[0].subject, QStringLiteral("fresh"));

        // The account keeps pointing at this port, so the server has to come back on the same one.
        const int port = dovecot.port;
        dovecot.stop();
        // The failing pass still comes 15 seconds after the last good one; it is the pause after
        // the failure that takes a minute.
        QVERIFY(passAfter(15s));
        QVERIFY(mailbox.errors().contains(account.email));
        QVERIFY(!mailbox.errors().value(account.email).isEmpty());
        // An unreachable server is shown in the mailbox but leaves no error file.
        QVERIFY(!QFile::exists(sync->lastErrorPath()));
        QCOMPARE(mailbox.mails().size(), 3); // the cache stays

        QVERIFY(dovecot.start(port));
        dovecot.trust(QStringLiteral("ca.pem"));
        QVERIFY(passAfter(60s));
        QVERIFY(!mailbox.errors().contains(account.email));
        // After the good pass the pause is back to 15 seconds.
        QVERIFY(passAfter(15s));

        // No pass may be running when the engine goes, and the clock is a local that must stop
        // being shared before this function ends.
        QTRY_VERIFY(sync->busy().isEmpty());
        sync.reset();
        QTest::qWait(20); // the cancelled loop ends from the event loop
        Clock::setShared(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestIMAPPass)
#include "tst_imappass.moc"
