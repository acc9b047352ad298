/*
 * Pins down the sample mailbox: the accounts, totals and selection it loads, the text and age of
 * its mails, the HTML body and the suggested replies. Mail dates are set back from the shared
 * clock, so a test that checks them installs its own clock before it calls Demo::mails. The body
 * and suggestion tests work on single mails and need no fixed time.
 */
#include "mailbox/Demo.h"
#include "mailbox/Mailbox.h"
#include "platform/Clock.h"

#include <QTest>

class TestDemo : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, also when a check failed and
    // returned early. The installed clocks are locals of those functions, so the shared pointer
    // would otherwise outlive the object it points to.
    void cleanup() { Clock::setShared(nullptr); }

    void loadDemo()
    {
        Mailbox box;
        box.loadDemo();
        QVERIFY(box.demo());
        QStringList shorts;
        for (const Account &account : box.accounts())
            shorts.append(account.shortName());
        QCOMPARE(shorts, (QStringList{"gmail", "school", "work"}));
        QCOMPARE(box.selected(), QStringLiteral("you@gmail.com/demo1"));
        QCOMPARE(box.totals().values(), (QList<qint64>{14171, 2310, 860}));
        // The sum is 17341, far more than the loaded mails: the inbox rail count below is only 2,
        // so the two figures come from different sources.
        QCOMPARE(box.inboxTotal(), 14171 + 2310 + 860);
        QCOMPARE(box.railCount(Folder::inbox), 2); // demo1 and demo4
        QCOMPARE(box.railCount(Folder::starred), 1);
        // Both calls to mails() must reach the same list, since iterators from two containers form
        // no range.
        QCOMPARE(std::count_if(box.mails().begin(), box.mails().end(), [](const Mail &m) { return m.needsReply; }), 2);
    }

    void rows_data()
    {
        // Counts from 1, like the digit in the gid, so number 5 is list index 4 and gid demo5.
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("fromName");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("snippet");
        // Seconds before the clock's current time: 1080 is 18 minutes, 108000 is 30 hours and
        // 345600 is 4 days.
        QTest::addColumn<qint64>("age");
        QTest::newRow("1") << 1 << "Dorian Halvorsen" << "UX feedback"
                           << "We're refining our product and need your insights on our user experience (UX) design "
                              "before Friday's review."
                           << qint64(1080);
        QTest::newRow("5") << 5 << "Cindral" << "Your receipt from Nimbright"
                           << QString::fromUtf8("Receipt #2291-0034 \u00b7 $5.00 paid with Ovalcard ending 4242.")
                           << qint64(108000);
        QTest::newRow("8") << 8 << "Sketchloom" << "What's new in Sketchloom"
                           << "Grid layouts, faster dev mode and three more updates from this month." << qint64(345600);
        // At 80 hours this mail is newer than number 8 at 96 hours, so the list isn't ordered by
        // date.
        QTest::newRow("9") << 9 << "You" << "Re: Partnership"
                           << "Following up on my note last week: does a call on Tuesday work for you?" << qint64(288000);
    }

    void rows()
    {
        QFETCH(int, number);
        QFETCH(QString, fromName);
        QFETCH(QString, subject);
        QFETCH(QString, snippet);
        QFETCH(qint64, age);
        TestClock clock;
        Clock::setShared(&clock);
        const QList<Mail> mails = Demo::mails();
        // Stops the row here if the list is shorter, before the index below could run past its
        // end.
        QCOMPARE(mails.size(), 9);
        const Mail &mail = mails[number - 1];
        QCOMPARE(mail.gid, QStringLiteral("demo") + QString::number(number));
        QCOMPARE(mail.thread, QStringLiteral("t") + QString::number(number));
        QCOMPARE(mail.fromName, fromName);
        QCOMPARE(mail.subject, subject);
        QCOMPARE(mail.snippet, snippet);
        QCOMPARE(mail.date, clock.now().addSecs(-age));
        QVERIFY(mail.to.isEmpty() && mail.cc.isEmpty() && !mail.bulk);
    }

    void agesAreRelative()
    {
        TestClock clock;
        Clock::setShared(&clock);
        const QList<Mail> first = Demo::mails();
        clock.advance(std::chrono::minutes(1));
        const QList<Mail> second = Demo::mails();
        // Moving the clock by a minute must move every date by the same 60 seconds, which keeps
        // each mail's age unchanged.
        for (int i = 0; i < first.size(); ++i)
            QCOMPARE(first[i].date.secsTo(second[i].date), 60);
    }

    void body()
    {
        const Mail five = Demo::mails().at(4);
        QCOMPARE(Demo::body(five),
                 QString::fromUtf8("<p>Receipt #2291-0034 \u00b7 $5.00 paid with Ovalcard ending 4242.</p><p>Thanks,<br>"
                                   "Cindral</p>"));
        // Without a sender name the sign-off falls back to the address, so the closing line is
        // never blank.
        Mail nameless = five;
        nameless.fromName.clear();
        QVERIFY(Demo::body(nameless).endsWith(QStringLiteral("<br>receipts@cindral.example</p>")));
    }

    void suggestion_data()
    {
        QTest::addColumn<QString>("gid");
        QTest::addColumn<QString>("fromName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("demo1") << "demo1" << "Dorian Halvorsen"
                               << "Hi Dorian,\n\nHappy to help. I'll send my notes on the onboarding flow by Thursday, so "
                                  "you have them before Friday's review.\n\nBest,\nYou";
        QTest::newRow("demo6") << "demo6" << "  Tamsin Quillan"
                               << "Hi Tamsin,\n\nSaturday at 7 works. See you at the ramen place!\n\nYou";
        // The greeting takes the text up to the first space, full stop included, so Prof. Okafor
        // becomes Prof. here. Leading spaces are dropped first, as the Tamsin row shows.
        QTest::newRow("any other") << "demo4" << "Prof. Okafor"
                                   << "Hi Prof.,\n\nThanks for the note. I'll get back to you on this tomorrow.\n\nBest,\nYou";
        QTest::newRow("no name greets the address") << "demo4" << ""
                                                    << "Hi ok@school.example.edu,\n\nThanks for the note. I'll get back "
                                                       "to you on this tomorrow.\n\nBest,\nYou";
    }

    void suggestion()
    {
        QFETCH(QString, gid);
        QFETCH(QString, fromName);
        QFETCH(QString, expected);
        Mail mail;
        mail.gid = gid;
        mail.fromName = fromName;
        mail.fromEmail = QStringLiteral("ok@school.example.edu");
        QCOMPARE(Demo::suggestion(mail), expected);
    }
};

QTEST_GUILESS_MAIN(TestDemo)
#include "tst_demo.moc"
