/*
 * Checks the selection helpers and the inbox sorts as plain functions, with no mailbox behind
 * them. Each data function fills a table of cases, and Qt Test runs the function of the same name
 * once per row, so a new case needs only a new table line. The range and toggle cases work on bare
 * ids, while the sort cases build mails from short codes and compare only the order of the
 * resulting gids.
 */
#include "mailbox/InboxSort.h"
#include "mailbox/Selection.h"

#include <QTest>

using Ids = QStringList;
using IdSet = QSet<QString>;

namespace {

const Ids list{"a", "b", "c", "d", "e"};

// A row named by gid; the letters say its labels (u unread, s starred, i IMPORTANT) and
// "!" gives it the category "important".
Mail row(const QString &code)
{
    const QStringList parts = code.split(QLatin1Char(':'));
    Mail mail;
    mail.gid = parts[0];
    // value(1) gives an empty string when the code has no colon, so "c" becomes a mail with no
    // labels and no category, where parts[1] would be out of range.
    const QString flags = parts.value(1);
    if (flags.contains(QLatin1Char('u')))
        mail.labels.insert(QStringLiteral("UNREAD"));
    if (flags.contains(QLatin1Char('s')))
        mail.labels.insert(QStringLiteral("STARRED"));
    if (flags.contains(QLatin1Char('i')))
        mail.labels.insert(QStringLiteral("IMPORTANT"));
    // A mail has one category, so "!" wins over "n", which stands for "newsletters". Labels are
    // independent of it: "d:in" is a newsletter that also carries IMPORTANT.
    if (flags.contains(QLatin1Char('!')))
        mail.category = QStringLiteral("important");
    else if (flags.contains(QLatin1Char('n')))
        mail.category = QStringLiteral("newsletters");
    return mail;
}

} // namespace

class TestSelection : public QObject {
    Q_OBJECT

private slots:
    void range_data()
    {
        QTest::addColumn<std::optional<QString>>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<Ids>("expected");
        QTest::newRow("down") << std::optional<QString>("b") << "d" << Ids{"b", "c", "d"};
        QTest::newRow("up, still in list order") << std::optional<QString>("d") << "b" << Ids{"b", "c", "d"};
        QTest::newRow("one row") << std::optional<QString>("c") << "c" << Ids{"c"};
        QTest::newRow("the whole list") << std::optional<QString>("e") << "a" << list;
        // An anchor that is missing from the list, or not set, shrinks the range to the clicked
        // row. A clicked row that is not listed gives an empty range, even with a valid anchor.
        QTest::newRow("anchor not listed") << std::optional<QString>("zz") << "b" << Ids{"b"};
        QTest::newRow("no anchor") << std::optional<QString>() << "e" << Ids{"e"};
        QTest::newRow("clicked row not listed") << std::optional<QString>("a") << "zz" << Ids{};
    }

    void range()
    {
        QFETCH(std::optional<QString>, from);
        QFETCH(QString, to);
        QFETCH(Ids, expected);
        QCOMPARE(Selection::range(list, from, to), expected);
    }

    void toggle_data()
    {
        QTest::addColumn<IdSet>("picked");
        QTest::addColumn<std::optional<QString>>("current");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<IdSet>("expected");
        QTest::newRow("starts from the open message") << IdSet{} << std::optional<QString>("a") << "c" << IdSet{"a", "c"};
        QTest::newRow("takes one out") << IdSet{"a", "c"} << std::optional<QString>("a") << "c" << IdSet{"a"};
        // With no picks the open message counts as picked first, so clicking it takes it out
        // again: {} becomes {"a"}, then {}.
        QTest::newRow("the open message itself") << IdSet{} << std::optional<QString>("a") << "a" << IdSet{};
        QTest::newRow("nothing open") << IdSet{} << std::optional<QString>() << "b" << IdSet{"b"};
        QTest::newRow("picks win over the open message") << IdSet{"b", "c"} << std::optional<QString>("a") << "d"
                                                         << IdSet{"b", "c", "d"};
    }

    void toggle()
    {
        QFETCH(IdSet, picked);
        QFETCH(std::optional<QString>, current);
        QFETCH(QString, clicked);
        QFETCH(IdSet, expected);
        QCOMPARE(Selection::toggle(picked, current, clicked), expected);
    }

    void inboxSort_data()
    {
        QTest::addColumn<InboxSort>("sort");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<Ids>("expected");
        QTest::newRow("empty") << InboxSort::unread << QStringList{} << Ids{};
        // These rows carry no dates, so this case shows that "newest" hands the list back in the
        // order it came.
        QTest::newRow("newest keeps an unsorted list") << InboxSort::newest << QStringList{"r1", "u1:u", "r2"}
                                                       << Ids{"r1", "u1", "r2"};
        QTest::newRow("unread, stable both ways") << InboxSort::unread << QStringList{"r1", "u1:u", "r2", "u2:u"}
                                                  << Ids{"u1", "u2", "r1", "r2"};
        QTest::newRow("unread with nothing unread") << InboxSort::unread << QStringList{"r1", "r2:s"} << Ids{"r1", "r2"};
        QTest::newRow("starred") << InboxSort::starred << QStringList{"a:u", "b:s", "c", "d:su"} << Ids{"b", "d", "a", "c"};
        // "c" qualifies by category and "d" by label, although its category is newsletters. Both
        // move ahead in their own order, and a, b, e follow in theirs.
        QTest::newRow("important by category or label")
            << InboxSort::important << QStringList{"a", "b:n", "c:!", "d:in", "e:u"} << Ids{"c", "d", "a", "b", "e"};
    }

    void inboxSort()
    {
        QFETCH(InboxSort, sort);
        QFETCH(QStringList, rows);
        QFETCH(Ids, expected);
        QList<Mail> mails;
        for (const QString &code : rows)
            mails.append(row(code));
        Ids gids;
        for (const Mail &mail : InboxSorts::apply(sort, mails))
            gids.append(mail.gid);
        QCOMPARE(gids, expected);
    }
};

QTEST_GUILESS_MAIN(TestSelection)
#include "tst_selection.moc"
