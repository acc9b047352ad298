/*
 * Checks the rules behind the message list: which row takes the selection when a message leaves,
 * how the category pills are ordered, and how many lines a row gets. Each test is a pair of slots:
 * the one ending in _data fills a table, and Qt Test runs its partner once for each row of that
 * table. The selection test drives a real Mailbox, while the pill and line tests only pass values
 * to functions and compare what comes back.
 */
#include "mailbox/AutoAdvance.h"
#include "mailbox/PillOrder.h"
#include "mailbox/RowStyle.h"
#include "mailbox/Mailbox.h"

#include <QTest>

// Table columns travel through Qt's meta-type system between addColumn and QFETCH, hence the
// declarations for the enums used as column types.
Q_DECLARE_METATYPE(AutoAdvance)
Q_DECLARE_METATYPE(Category)
Q_DECLARE_METATYPE(Density)

namespace {

// Inbox rows m1 (newest) .. m4; m2 and m4 share a thread, m5 of that thread is archived.
Mail row(int n, const QString &thread, bool inbox = true)
{
    Mail mail;
    mail.account = "a@x";
    mail.gid = QString("m%1").arg(n);
    mail.thread = thread;
    if (inbox)
        mail.labels = {"INBOX"};
    // A higher n is an older mail: row 1 is dated 9 March and row 4 is dated 6 March. n has to
    // stay below 10, or the day is no longer valid.
    mail.date = QDateTime(QDate(2026, 3, 10 - n), QTime(12, 0), Qt::UTC);
    return mail;
}

} // namespace

class TestListRules : public QObject {
    Q_OBJECT
private slots:
    void autoAdvance_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("leaving");
        QTest::addColumn<AutoAdvance>("setting");
        QTest::addColumn<QString>("after"); // "" = nothing selected
        QTest::addColumn<bool>("closed");
        QTest::newRow("older") << "a@x/m2" << 2 << AutoAdvance::older << "a@x/m3" << false;
        QTest::newRow("newer") << "a@x/m2" << 2 << AutoAdvance::newer << "a@x/m1" << false;
        QTest::newRow("list") << "a@x/m2" << 2 << AutoAdvance::list << "" << true;
        QTest::newRow("older on the last row") << "a@x/m4" << 4 << AutoAdvance::older << "" << true;
        QTest::newRow("newer on the first row") << "a@x/m1" << 1 << AutoAdvance::newer << "" << true;
        // When some other message leaves, the selection and the picks stay and the pane is not
        // closed: m3 goes while m1 remains selected.
        QTest::newRow("not the selected one") << "a@x/m1" << 3 << AutoAdvance::older << "a@x/m1" << false;
        // m5 is not listed: counting starts at its conversation's first row, m2.
        QTest::newRow("own row not listed") << "a@x/m5" << 5 << AutoAdvance::older << "a@x/m3" << false;
    }
    void autoAdvance()
    {
        QFETCH(QString, selected);
        QFETCH(int, leaving);
        QFETCH(AutoAdvance, setting);
        QFETCH(QString, after);
        QFETCH(bool, closed);
        Mailbox box;
        auto settings = box.settings();
        // With conversations off, m2 and m4 are rows of their own although they share t2, so the
        // table can step through four separate rows.
        settings.conversationView = false;
        box.setSettings(settings);
        const QList<Mail> rows{row(1, "t1"), row(2, "t2"), row(3, "t3"), row(4, "t2"), row(5, "t2", false)};
        box.setMails(rows);
        box.setSelected(selected);
        box.setPicked({"a@x/m3"});
        bool paneClosed = false;
        // leaving counts from 1, so 2 means rows[1], which is m2. The callback only records that
        // closing the pane was asked for.
        AutoAdvances::after(box, rows[leaving - 1], setting, [&] { paneClosed = true; });
        QCOMPARE(box.selected().value_or(QString()), after);
        QCOMPARE(paneClosed, closed);
        // Picks are dropped only if the leaving message is the selected one; otherwise the pick of
        // m3 must survive.
        QCOMPARE(box.picked().isEmpty(), selected == rows[leaving - 1].id());
    }

    void ordered_data()
    {
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QList<Category>>("order");
        QTest::newRow("default") << QStringList{} << QStringList{}
                                 << QList<Category>{Category::important, Category::newsletters, Category::receipts,
                                                    Category::other};
        // The saved order gives receipts. The unknown bills, the second receipts and the hidden
        // other fall out, then the categories not saved follow in their default order: important,
        // newsletters.
        QTest::newRow("unknown, repeated, hidden")
            << QStringList{"receipts", "bills", "receipts", "other"} << QStringList{"other"}
            << QList<Category>{Category::receipts, Category::important, Category::newsletters};
    }
    void ordered()
    {
        QFETCH(QStringList, saved);
        QFETCH(QStringList, hidden);
        QFETCH(QList<Category>, order);
        QCOMPARE(PillOrder::ordered(saved, QSet<QString>(hidden.begin(), hidden.end())), order);
    }

    void moved_data()
    {
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<Category>("category");
        QTest::addColumn<int>("step");
        QTest::addColumn<QStringList>("result");
        const QStringList standard{"important", "newsletters", "receipts", "other"};
        QTest::newRow("up") << QStringList{} << Category::newsletters << -1
                            << QStringList{"newsletters", "important", "receipts", "other"};
        QTest::newRow("held at the top") << QStringList{} << Category::important << -1 << standard;
        QTest::newRow("held at the bottom") << QStringList{} << Category::other << 1 << standard;
        // The saved list is completed before the step: other, receipts, important, newsletters.
        // Moving other down by one swaps it with receipts, and the full list comes back.
        QTest::newRow("down from a saved order") << QStringList{"other", "receipts"} << Category::other << 1
                                                 << QStringList{"receipts", "other", "important", "newsletters"};
    }
    void moved()
    {
        QFETCH(QStringList, saved);
        QFETCH(Category, category);
        QFETCH(int, step);
        QFETCH(QStringList, result);
        QCOMPARE(PillOrder::moved(saved, category, step), result);
    }

    // Compact always wins; the third line comes only strictly above 1.15.
    void rowLines_data()
    {
        QTest::addColumn<Density>("density");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("lines");
        QTest::newRow("compact, large text") << Density::compact << 1.4 << 1;
        QTest::newRow("comfortable at 1.15") << Density::comfortable << 1.15 << 2;
        QTest::newRow("comfortable above 1.15") << Density::comfortable << 1.16 << 3;
    }
    void rowLines()
    {
        QFETCH(Density, density);
        QFETCH(double, scale);
        QFETCH(int, lines);
        QCOMPARE(RowStyle::lines(density, scale), lines);
    }
};

QTEST_MAIN(TestListRules)
#include "tst_listrules.moc"
