/*
 * Checks which people are offered while an address is typed, which senders count as automated, and
 * how the chosen address gets into the field. The suggestions come from one fixed list of mails,
 * and the data rows pin who matches, in what order and under which name. The limit test uses the
 * same list, while the other two pairs work on plain strings. Changing a mail in the list can
 * shift the scores and so the expected order in several rows.
 */
#include "model/Contacts.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Mail from someone else. The address serves as gid too, which is enough because the suggestions
// are made from the mails passed in, without a store.
Mail received(const QString &name, const QString &email)
{
    Mail mail;
    mail.gid = email;
    mail.account = u"me@home.example"_s;
    mail.fromName = name;
    mail.fromEmail = email;
    mail.labels = {u"INBOX"_s};
    return mail;
}

// Mail from the own address, where the people of interest are in To and Cc.
Mail sent(const QString &to, const QString &cc = {})
{
    Mail mail;
    mail.gid = to;
    mail.account = u"me@home.example"_s;
    mail.fromEmail = u"me@home.example"_s;
    mail.labels = {u"SENT"_s};
    mail.to = to;
    mail.cc = cc;
    return mail;
}

// Ann wrote once; Bea was written to twice (once in Cc); Cal was written to and wrote,
// his name known only from his own mail; Dan's address has "rk" inside it; Eve and Eva
// score alike; the rest must never show.
const QList<Mail> mails = {
    received(u"Ann Mark"_s, u"ann@x.example"_s),
    sent(u"\"Bea Markham\" <BEA@x.example>, me@home.example"_s),
    sent(u"cal@x.example"_s, u"Bea <bea@x.example>, no-reply@shop.example"_s),
    received(QString(), u"Dan@park.example"_s),
    received(u"Cal Marker"_s, u"cal@x.example"_s),
    received(u"Shop"_s, u"newsletter@shop.example"_s),
    received(u"Me Again"_s, u"ME@home.example"_s),
    received(u"Broken"_s, u"no address"_s),
    received(u"Eve Stone"_s, u"eve@y.example"_s),
    received(QString(), u"eva@y.example"_s),
};

} // namespace

class TestContacts : public QObject {
    Q_OBJECT

private slots:
    void suggest_data();
    void suggest();
    void limit();
    void isAutomated_data();
    void isAutomated();
    void fields_data();
    void fields();
};

void TestContacts::suggest_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<Contact>>("contacts");

    const Contact ann{u"Ann Mark"_s, u"ann@x.example"_s};
    // The list has her as BEA@ in one mail and bea@ in another. Both count as one contact with the
    // address in lower case, under the fuller of the two names.
    const Contact bea{u"Bea Markham"_s, u"bea@x.example"_s};
    const Contact cal{u"Cal Marker"_s, u"cal@x.example"_s};
    const Contact dan{QString(), u"dan@park.example"_s};
    // Rank 1 (a word of the name) before rank 2 (inside the address); score within a rank.
    QTest::newRow("words of names, by score") << "mar" << QList<Contact>{bea, cal, ann};
    // Mark, Markham and Marker contain "rk" but do not start with it, so just park in Dan's
    // address matches. The capital R makes no difference.
    QTest::newRow("name words before address insides") << "Rk" << QList<Contact>{dan};
    QTest::newRow("address start, then inside an address") << "an" << QList<Contact>{ann, dan};
    // Both wrote once and match at the start of the address, so the address decides: eva before
    // eve.
    QTest::newRow("equal scores by address") << "ev" << QList<Contact>{{QString(), u"eva@y.example"_s}, {u"Eve Stone"_s, u"eve@y.example"_s}};
    QTest::newRow("first letters of names or addresses") << "c" << QList<Contact>{cal};
    QTest::newRow("inside a name word does not count") << "ark" << QList<Contact>{dan};
    // The own address is in the list as ME@ too, so it is left out whatever its case.
    QTest::newRow("own addresses never") << "me" << QList<Contact>{};
    QTest::newRow("automated senders never") << "shop" << QList<Contact>{};
    QTest::newRow("typed text is not trimmed") << " ann" << QList<Contact>{};
    QTest::newRow("empty text") << "" << QList<Contact>{};
}

void TestContacts::suggest()
{
    QFETCH(QString, typed);
    QFETCH(QList<Contact>, contacts);
    // The limit of 6 is above the longest expected list, so it cuts nothing here.
    QCOMPARE(Contacts::suggest(typed, mails, {u"me@home.example"_s}, 6), contacts);
}

void TestContacts::limit()
{
    // Ann, Bea and Cal have x.example in their addresses. A limit of 2 cuts the three to two, and
    // 100 leaves three.
    QCOMPARE(Contacts::suggest(u"x.example"_s, mails, {}, 2).size(), 2);
    QCOMPARE(Contacts::suggest(u"x.example"_s, mails, {}, 100).size(), 3);
}

void TestContacts::isAutomated_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("automated");

    QTest::newRow("no-reply any case") << "No-Reply@x.example" << true;
    QTest::newRow("bounce inside") << "bounces+123@x.example" << true;
    QTest::newRow("alerts@ only as local part end") << "alerts@x.example" << true;
    // The word is in the domain here, with no @ right after it, so the sender counts as a person.
    QTest::newRow("alerts elsewhere") << "ann@alerts.example" << false;
    QTest::newRow("a person") << "newton@x.example" << false;
}

void TestContacts::isAutomated()
{
    QFETCH(QString, address);
    QFETCH(bool, automated);
    QCOMPARE(Contacts::isAutomated(address), automated);
}

void TestContacts::fields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("accepted");

    // The token is the text after the last comma, here "ma". Accepting replaces it and adds a
    // comma and a space, ready for the next address.
    QTest::newRow("second address") << "ann@x.example, ma" << "ma" << "ann@x.example, new@y.example, ";
    QTest::newRow("empty field") << "" << "" << "new@y.example, ";
    QTest::newRow("after a comma and space") << "ann@x.example, " << "" << "ann@x.example, new@y.example, ";
    // The pieces are " a ", an empty one and a tab with b. Trimmed and joined again they give "a,
    // , ", and the new address takes the place of b.
    QTest::newRow("pieces re-spaced, empty kept") << " a ,,\tb" << "b" << "a, , new@y.example, ";
}

void TestContacts::fields()
{
    QFETCH(QString, field);
    QFETCH(QString, token);
    QFETCH(QString, accepted);
    QCOMPARE(Contacts::token(field), token);
    QCOMPARE(Contacts::accept(u"new@y.example"_s, field), accepted);
}

QTEST_GUILESS_MAIN(TestContacts)
#include "tst_contacts.moc"
