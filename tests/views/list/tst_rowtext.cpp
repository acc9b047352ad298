// The texts of a list row: its spoken sentence, the avatar's initials and colour.
#include "views/list/RowMenuExtras.h"
#include "views/list/RowText.h"

#include <QTest>

// Checks the plain functions behind a list row with tables of inputs and expected results: the
// spoken sentence, the avatar's initials and hue, and the extra menu items. Each _data method
// fills the rows that Qt Test feeds, one at a time, to the method of the same name. The tests
// share no changing state and need no application object or event loop, so they can run in any
// order.
class RowTextTest : public QObject {
    Q_OBJECT

private slots:
    void spoken_data();
    void spoken();
    void initials_data();
    void initials();
    void hue_data();
    void hue();
    void menuExtras_data();
    void menuExtras();
};

namespace {

// Sender and snippet stay fixed, so a row varies only the labels, subject and category. The
// snippet ends in an ellipsis, which the sentence must keep without adding a full stop.
Mail club(QSet<QString> labels, QString subject, QString category)
{
    Mail mail;
    mail.gid = QStringLiteral("1");
    mail.account = QStringLiteral("a");
    mail.thread = QStringLiteral("t");
    mail.fromName = QStringLiteral("Garden Club");
    mail.fromEmail = QStringLiteral("club@garden.example");
    mail.subject = subject;
    mail.snippet = QStringLiteral("Bring a friend\u2026");
    mail.labels = labels;
    mail.category = category;
    return mail;
}

const QSet<QString> unreadStarred{QStringLiteral("UNREAD"), QStringLiteral("STARRED")};

} // namespace

void RowTextTest::spoken_data()
{
    QTest::addColumn<Mail>("mail");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("draft");
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<QString>("expected");

    const Mail meeting = club(unreadStarred, QStringLiteral("Spring meeting"), QStringLiteral("newsletters"));
    QTest::newRow("every part") << meeting << "Garden Club" << false << "4:45 PM" << 3 << true
                                << "Unread. Starred. From Garden Club. Spring meeting. Bring a friend\u2026 4:45 PM. "
                                   "Newsletters. 3 messages.";
    // The same mail as above: with sorting off its category goes unspoken, and a count of 1 adds
    // no "messages" part.
    QTest::newRow("sorting off, one message")
        << meeting << "Garden Club" << false << "4:45 PM" << 1 << false
        << "Unread. Starred. From Garden Club. Spring meeting. Bring a friend\u2026 4:45 PM.";
    // A draft's name is spoken as given, without "From", and the empty subject and category leave
    // no stray full stops.
    QTest::newRow("sent draft, no subject") << club({}, QString(), QString()) << "To: Garden Club" << true << "June 2"
                                            << 1 << true << "Draft. To: Garden Club. Bring a friend\u2026 June 2.";
    // "Lunch?" gets no full stop after its question mark, and a date of nothing but white space is
    // left out.
    QTest::newRow("question and blank subject keep their ends")
        << club({}, QStringLiteral("Lunch?"), QStringLiteral("receipts")) << "Ann" << false << "  \n" << 2 << true
        << "From Ann. Lunch? Bring a friend\u2026 Receipts. 2 messages.";
    // Sorting is on here, yet a category the row has no name for is skipped, as is the blank
    // subject.
    QTest::newRow("blank subject, unknown category")
        << club({}, QStringLiteral("   "), QStringLiteral("promotions")) << "Ann" << false << "May 1" << 1 << true
        << "From Ann. Bring a friend\u2026 May 1.";
}

void RowTextTest::spoken()
{
    QFETCH(Mail, mail);
    QFETCH(QString, name);
    QFETCH(bool, draft);
    QFETCH(QString, date);
    QFETCH(int, count);
    QFETCH(bool, sorted);
    QFETCH(QString, expected);
    QCOMPARE(MailRow::spoken(mail, name, draft, date, count, sorted), expected);
}

void RowTextTest::initials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << "" << "?";
    QTest::newRow("spaces only") << "   " << "?";
    QTest::newRow("one word") << "kestrel" << "K";
    // Repeated and outer spaces make no empty words, and only the first two words count, so
    // "lovelace" adds nothing.
    QTest::newRow("three words, extra spaces") << "  ada   byron  lovelace " << "AB";
    QTest::newRow("tab does not split") << "ada\tbyron" << "A";
    // The e and its combining accent are two code points but one visible letter; taking just the
    // first would lose the accent.
    QTest::newRow("whole grapheme") << QStringLiteral("e\u0301mile zola") << QStringLiteral("E\u0301Z");
    QTest::newRow("emoji flag") << QStringLiteral("\U0001F1EB\U0001F1F7 team") << QStringLiteral("\U0001F1EB\U0001F1F7T");
}

void RowTextTest::initials()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(Avatar::initials(name), expected);
}

void RowTextTest::hue_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<int>("degrees");
    // The degrees agree with h = h * 31 + scalar, kept to 16 bits, then modulo 360. For "abc": 97,
    // 3105, 96354, which wraps to 30818, and 30818 % 360 = 218.
    QTest::newRow("abc") << "abc" << 218;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("case counts") << "ABC" << 138;
    // One scalar outside the basic plane, not its two UTF-16 halves (which give 187).
    QTest::newRow("scalar") << QStringLiteral("\U0001F600") << 336;
}

void RowTextTest::hue()
{
    QFETCH(QString, email);
    QFETCH(int, degrees);
    // The hue is a fraction of the full circle, so 218 degrees is compared as 218 / 360.0; an
    // integer divisor would turn each row into 0.
    QCOMPARE(Avatar::hue(email), degrees / 360.0);
    QVERIFY(Avatar::hash(email) < 65536);
}

void RowTextTest::menuExtras_data()
{
    QTest::addColumn<QString>("fromName");
    QTest::addColumn<QSet<QString>>("labels");
    QTest::addColumn<QStringList>("blocked");
    QTest::addColumn<QStringList>("titles"); // "" for the divider
    const QString filter = QStringLiteral("Filter Messages Like This\u2026");
    QTest::newRow("received") << "Ann Lee" << QSet<QString>{QStringLiteral("INBOX")} << QStringList()
                              << QStringList{QString(), filter, QStringLiteral("Block Ann Lee")};
    // The address comes from the mail built in the test, which is the same for all rows.
    QTest::newRow("no name: the address") << "" << QSet<QString>{} << QStringList()
                                          << QStringList{QString(), filter, QStringLiteral("Block ann@shop.example")};
    QTest::newRow("blocked by domain") << "Ann Lee" << QSet<QString>{} << QStringList{QStringLiteral("@Shop.example")}
                                       << QStringList{QString(), filter, QStringLiteral("Unblock Ann Lee")};
    // Not even the divider comes back for sent mail, so the caller has nothing to trim.
    QTest::newRow("sent: nothing") << "Ann Lee" << QSet<QString>{QStringLiteral("SENT")} << QStringList()
                                   << QStringList();
}

void RowTextTest::menuExtras()
{
    QFETCH(QString, fromName);
    QFETCH(QSet<QString>, labels);
    QFETCH(QStringList, blocked);
    QFETCH(QStringList, titles);
    Mail mail;
    mail.fromName = fromName;
    mail.fromEmail = QStringLiteral("ann@shop.example");
    mail.labels = labels;
    QStringList got;
    // The divider is kept here as an empty title at the front; dropping it when nothing comes
    // before is left to the list's own menu.
    for (const MenuEntry &entry : RowMenuExtras::items(mail, blocked))
        got << entry.title;
    QCOMPARE(got, titles);
}

QTEST_APPLESS_MAIN(RowTextTest)
#include "tst_rowtext.moc"
