// Rows and snippets of a fetch's replies, which a server may send in any order: each row
// stored once, each snippet with its row or after it.
#include "imap/FetchedRows.h"

#include <QTest>

namespace {

// One reply: rows by UID, snippets as "uid=text".
struct Reply {
    // Each UID becomes a Mail with the gid "uid|INBOX" in sorted(), and the same list also goes to
    // take() as its second argument.
    QList<quint32> rows;
    // The text after the first "=" is the snippet, so "5=" stands for an empty snippet, not for a
    // missing one.
    QStringList snippets;
};

// Fresh rows come first, then the snippets handed back apart from them. The brackets show what a
// row already carried when take() returned it, and a reply that yields nothing becomes "".
QString shown(const FetchedRows::Sorted &sorted)
{
    QStringList parts;
    for (const Mail &m : sorted.fresh)
        parts << QStringLiteral("row %1[%2]").arg(m.gid, m.snippet);
    for (const auto &[gid, snippet] : sorted.snippets)
        parts << QStringLiteral("snippet %1=%2").arg(gid, snippet);
    return parts.join(QStringLiteral(", "));
}

} // namespace

// QTest can only store and fetch a column whose type the meta-type system knows.
Q_DECLARE_METATYPE(QList<Reply>)

class TestFetchedRows : public QObject {
    Q_OBJECT

private slots:
    void sorted_data()
    {
        QTest::addColumn<QList<Reply>>("replies");
        QTest::addColumn<QStringList>("written"); // per reply
        QTest::newRow("a snippet after its row is written to it")
            << QList<Reply>{{{5}, {}}, {{}, {"5=hello"}}} << QStringList{"row 5|INBOX[]", "snippet 5|INBOX=hello"};
        QTest::newRow("a snippet before its row goes into the row")
            << QList<Reply>{{{}, {"5=hello"}}, {{5}, {}}} << QStringList{"", "row 5|INBOX[hello]"};
        // Held back and then merged, an empty snippet would look just like none, so it has to come
        // out as an entry of its own.
        QTest::newRow("an empty one before its row is still written after it")
            << QList<Reply>{{{}, {"5="}}, {{5}, {}}} << QStringList{"", "row 5|INBOX[], snippet 5|INBOX="};
        // Here the row leaves with empty brackets and its snippet follows separately. Only a
        // snippet from an earlier reply is merged into the row.
        QTest::newRow("a row and its snippet in one reply")
            << QList<Reply>{{{5}, {"5=hi"}}} << QStringList{"row 5|INBOX[], snippet 5|INBOX=hi"};
        // UID 6 is in both replies, so the second one yields only 7.
        QTest::newRow("a row sent twice is taken once")
            << QList<Reply>{{{5, 6}, {}}, {{6, 7}, {}}} << QStringList{"row 5|INBOX[], row 6|INBOX[]", "row 7|INBOX[]"};
        QTest::newRow("a row stored before the fetch gets its snippet by its gid")
            << QList<Reply>{{{}, {"2=old"}}} << QStringList{"snippet 2|INBOX=old"};
    }
    void sorted()
    {
        QFETCH(QList<Reply>, replies);
        QFETCH(QStringList, written);
        // Keeping rows must not change what take() returns, so both modes are held to the same
        // texts.
        for (bool keep : {false, true}) {
            Mail known;
            known.gid = QStringLiteral("2|INBOX");
            // The sorter remembers rows and waiting snippets from one take() to the next, so each
            // pass needs a new one.
            FetchedRows sorter(QStringLiteral("INBOX"), {known}, keep);
            QStringList got;
            for (const Reply &reply : std::as_const(replies)) {
                QList<Mail> rows;
                for (quint32 uid : reply.rows) {
                    Mail mail;
                    mail.gid = QString::number(uid) + QStringLiteral("|INBOX");
                    rows << mail;
                }
                QList<std::pair<quint32, QString>> snippets;
                for (const QString &s : reply.snippets)
                    snippets.append({s.section(u'=', 0, 0).toUInt(), s.section(u'=', 1)});
                // One string per reply pins down in which reply a row or snippet comes out, not
                // just that it does.
                got << shown(sorter.take(rows, reply.rows, snippets));
            }
            QCOMPARE(got, written);
        }
    }

    // Kept rows carry the snippets that came after them; without keeping, nothing is held.
    void keptRowsCarryTheirSnippets()
    {
        for (bool keep : {false, true}) {
            FetchedRows sorter(QStringLiteral("Sent"), {}, keep);
            Mail a, b;
            a.gid = QStringLiteral("1|Sent");
            b.gid = QStringLiteral("2|Sent");
            sorter.take({a, b}, {1, 2}, {});
            // The row for UID 2 came in the take() before, so this snippet has to find its way
            // back to a row already handed out.
            sorter.take({}, {}, {{2, QStringLiteral("later")}});
            // The count covers both rows in either mode, even when none are held.
            QCOMPARE(sorter.taken(), 2);
            if (!keep) {
                QVERIFY(sorter.rows().isEmpty());
                continue;
            }
            QCOMPARE(sorter.rows().size(), 2);
            // The first row stays without a snippet, which shows that the later one was matched by
            // UID and not by position.
            QCOMPARE(sorter.rows()[0].snippet, QString());
            QCOMPARE(sorter.rows()[1].snippet, QStringLiteral("later"));
        }
    }
};

QTEST_GUILESS_MAIN(TestFetchedRows)
#include "tst_fetchedrows.moc"
