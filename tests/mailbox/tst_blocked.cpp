/*
 * Drives the block list and the dock badge count through Qt Test. Tables of text go to
 * Blocked::normalize and Blocked::matches, which give the stored form of an entry and decide
 * whether an address is covered. The toggle test then works on an in-memory store, where each step
 * depends on the list the step before left behind. The badge test counts one fixed set of mails
 * under different modes.
 */
#include "mailbox/Badge.h"
#include "mailbox/Blocked.h"

#include <QTest>

// Lets DockBadge values pass through addColumn and QFETCH, which carry them by meta-type.
Q_DECLARE_METATYPE(DockBadge)

class TestBlocked : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this first and then calls normalize() once per row. QFETCH finds a column by
    // name and type, so both must agree with the table.
    void normalize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("entry");
        QTest::newRow("display name") << "  Ana Bell <Ana.Bell@Example.COM>  " << "ana.bell@example.com";
        // Example.com gains the leading @ that marks a domain entry, while Spammer below, which
        // has no dot, stays a plain word.
        QTest::newRow("bare domain") << "Example.com" << "@example.com";
        QTest::newRow("domain entry") << "@Example.com" << "@example.com";
        QTest::newRow("word") << "Spammer" << "spammer";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("line breaks") << "\nbob@x.org\n" << "bob@x.org";
    }
    void normalize()
    {
        QFETCH(QString, text);
        QFETCH(QString, entry);
        QCOMPARE(Blocked::normalize(text), entry);
    }

    void matches_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("entry in display form") << QStringList{"Ana <ANA@Example.com>"} << "ana@example.com" << true;
        QTest::newRow("mixed case address") << QStringList{"ana@example.com"} << "AnA@ExAmple.com" << true;
        QTest::newRow("display form address, domain entry")
            << QStringList{"@example.com"} << "Ana <ana@example.com>" << true;
        // The entry acts as @example.com, and mail.example.com is covered because it ends in
        // .example.com.
        QTest::newRow("bare domain covers subdomain") << QStringList{"example.com"} << "x@mail.example.com" << true;
        QTest::newRow("address entry, other address") << QStringList{"ana@example.com"} << "bob@example.com" << false;
        // badexample.com also ends in example.com, but the character before that is a letter, not
        // a dot or @. A bare suffix test would block this address.
        QTest::newRow("same ending, no dot") << QStringList{"@example.com"} << "x@badexample.com" << false;
        QTest::newRow("labels after the domain") << QStringList{"@example.com"} << "x@example.com.evil" << false;
        QTest::newRow("empty address") << QStringList{"", "@", "example.com"} << "" << false;
        QTest::newRow("only @") << QStringList{"@"} << "x@example.com" << false;
        QTest::newRow("domain is never blocked") << QStringList{"@example.com"} << "@example.com" << false;
        QTest::newRow("word entry") << QStringList{"example"} << "example@example" << false;
    }
    void matches()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, email);
        QFETCH(bool, blocked);
        QCOMPARE(Blocked::matches(list, email), blocked);
    }

    void toggle()
    {
        QStringList stored{"a@x.org", "@example.com", "b@y.org"};
        int writes = 0;
        // Both functions hold stored and writes by reference, so the store must not be used after
        // this test returns.
        const Blocked::Store store{[&] { return stored; }, [&](const QStringList &list) {
                                       stored = list;
                                       ++writes;
                                   }};

        // Covered only by a domain entry: unblocking removes that entry; Undo restores the list.
        Toast unblock = Blocked::toggle("Ana <ana@sub.example.com>", "Ana", store);
        QCOMPARE(unblock.text, "Unblocked Ana");
        QCOMPARE(stored, (QStringList{"a@x.org", "b@y.org"}));
        unblock.undo();
        QCOMPARE(stored, (QStringList{"a@x.org", "@example.com", "b@y.org"}));

        Toast block = Blocked::toggle("New@Z.org", "new@z.org", store);
        QCOMPARE(block.text, "Blocked new@z.org: new mail from them goes to Trash");
        QCOMPARE(block.seconds, 6.0);
        QCOMPARE(stored.last(), "new@z.org");
        stored.append("new@z.org"); // added again in between: Undo removes every copy
        block.undo();
        QCOMPARE(stored, (QStringList{"a@x.org", "@example.com", "b@y.org"}));

        // A domain is never reported as covered, so toggling one always adds it.
        Blocked::toggle("example.com", "example.com", store);
        // The new entry lands at the end although @example.com already stands in the middle of the
        // list.
        QCOMPARE(stored.last(), "@example.com");
        // Two pairs of toggle and undo plus the last toggle make five writes. The direct append
        // above bypasses the store and isn't counted.
        QCOMPARE(writes, 5);
    }

    void badgeCount_data()
    {
        QTest::addColumn<DockBadge>("mode");
        QTest::addColumn<qint64>("count");
        QTest::newRow("inbox") << DockBadge::inbox << qint64(3);
        QTest::newRow("priority") << DockBadge::priority << qint64(2);
        QTest::newRow("off") << DockBadge::off << qint64(0);
    }
    void badgeCount()
    {
        QFETCH(DockBadge, mode);
        QFETCH(qint64, count);
        const auto row = [](QSet<QString> labels, QString category = {}) {
            Mail mail;
            mail.labels = std::move(labels);
            mail.category = std::move(category);
            return mail;
        };
        // Inbox mode counts the first three rows: the fourth lacks INBOX and the fifth lacks
        // UNREAD. Priority mode narrows those three to the first two, so a row matching by both
        // category and label would still have to count once.
        const QList<Mail> rows{
            row({"UNREAD", "INBOX"}, "important"),   // important by category
            row({"UNREAD", "INBOX", "IMPORTANT"}),   // important by label
            row({"UNREAD", "INBOX"}, "newsletters"), // unread inbox, not important
            row({"UNREAD", "IMPORTANT"}),            // archived unread
            row({"INBOX", "IMPORTANT"}, "important"), // read
        };
        QCOMPARE(Badge::count(rows, mode), count);
    }
};

QTEST_GUILESS_MAIN(TestBlocked)
#include "tst_blocked.moc"
