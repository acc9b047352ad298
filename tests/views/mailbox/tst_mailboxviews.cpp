// The mail area's measures and pane, the label picker's entries and the sender card's
// facts, over their own mailbox and rows.
#include "mailbox/Mailbox.h"
#include "views/mailbox/Area.h"
#include "views/mailbox/LabelViews.h"
#include "views/mailbox/Pane.h"
#include "views/mailbox/SenderFacts.h"

#include <QTest>

namespace {

using Set = QSet<QString>;
const QString me = QStringLiteral("me@x.com");

Mail row(const QString &gid, Set labels, int day = 1, const QString &thread = {})
{
    Mail mail;
    mail.account = me;
    mail.gid = gid;
    mail.thread = thread.isEmpty() ? gid : thread;
    mail.date = QDateTime(QDate(2026, 3, day), QTime(9, 0), Qt::UTC);
    mail.labels = std::move(labels);
    return mail;
}

MailLabel label(const QString &id, const QString &name)
{
    return {me, id, name, std::nullopt, std::nullopt};
}

QStringList names(const QList<MailLabel> &labels)
{
    QStringList out;
    for (const MailLabel &l : labels)
        out.append(l.name);
    return out;
}

} // namespace

class TestMailboxViews : public QObject {
    Q_OBJECT

private slots:
    void measures()
    {
        QCOMPARE(AreaRules::autoWidth(1.0), 420.0);
        QCOMPARE(AreaRules::autoWidth(1.4), 504.0);
        QCOMPARE(AreaRules::sideWidth(1.0), 300.0);
        QCOMPARE(AreaRules::sideWidth(1.3), 360.0);
        // A stored width stands as it is; a drag or a step keeps 300 … 700.
        QCOMPARE(AreaRules::listWidth(250, 1.0), 250.0);
        QCOMPARE(AreaRules::listWidth(0, 1.0), 420.0);
        QCOMPARE(AreaRules::clampWidth(250 + 1), 300.0);
        QCOMPARE(AreaRules::clampWidth(720), 700.0);
        // The split: H = offered − 14.
        QCOMPARE(AreaRules::listHeight(1014, 0.45), 450.0);
        QCOMPARE(AreaRules::listHeight(1014, 0.8), 800.0);
        QCOMPARE(AreaRules::listHeight(514, 0.8), 300.0);
        QCOMPARE(AreaRules::listHeight(314, 0.8), 160.0);
        QCOMPARE(AreaRules::listHeight(314, 0.2), 160.0);
        QCOMPARE(AreaRules::clampSplit(0.95), 0.8);
        QCOMPARE(AreaRules::clampSplit(std::nan("")), 0.45);
    }

    // The list beside the reader in a narrow area: it gives up width so the reader keeps
    // 420 × the column scale, down to its 300 minimum; a narrower stored width stands. The
    // offered widths are the mail area at the window's minimum width (978), and with the
    // sender card open at text scale 1.0 (662) and 1.4 (602).
    void fitWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("offered");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("shown");
        QTest::newRow("wide window keeps the automatic width") << 420.0 << 1500.0 << 1.0 << 420.0;
        QTest::newRow("wide window keeps a wide stored width") << 700.0 << 1500.0 << 1.0 << 700.0;
        QTest::newRow("narrowest window, no card") << 420.0 << 978.0 << 1.0 << 420.0;
        QTest::newRow("narrowest window, stored 700") << 700.0 << 978.0 << 1.0 << 542.0;
        QTest::newRow("narrowest window at 1.4") << 504.0 << 978.0 << 1.4 << 458.0;
        QTest::newRow("narrowest window, card open") << 420.0 << 662.0 << 1.0 << 300.0;
        QTest::newRow("card open at 1.4 stops at the minimum") << 504.0 << 602.0 << 1.4 << 300.0;
        QTest::newRow("room left exactly") << 420.0 << 856.0 << 1.0 << 420.0;
        QTest::newRow("one point short") << 420.0 << 855.0 << 1.0 << 419.0;
        QTest::newRow("a stored 250 stands") << 250.0 << 500.0 << 1.0 << 250.0;
        QTest::newRow("a stored 250 in a wide area") << 250.0 << 1500.0 << 1.0 << 250.0;
    }

    void fitWidth()
    {
        QFETCH(double, width);
        QFETCH(double, offered);
        QFETCH(double, scale);
        QFETCH(double, shown);
        QCOMPARE(AreaRules::fitWidth(width, offered, scale), shown);
    }

    void paneOpensOnlyWithoutAReadingPane()
    {
        Mailbox box;
        box.setMails({row("1", {"INBOX"}), row("2", {"INBOX"}, 2), row("3", {"INBOX"}, 3)});
        Pane pane(box);
        // With the reader beside the list nothing opens.
        pane.clicked(false, false);
        QVERIFY(!pane.isOpen());
        QVERIFY(!pane.escape());

        Mailbox::Settings none = box.settings();
        none.readingPane = ReadingPane::none;
        box.setSettings(none);
        QVERIFY(!pane.openSelected()); // no current message
        pane.clicked(true, false);
        pane.clicked(false, true);
        QVERIFY(!pane.isOpen());
        box.setSelected(me + QStringLiteral("/2"));
        QVERIFY(pane.openSelected());
        QVERIFY(!pane.openSelected()); // already open
        QVERIFY(pane.escape());
        QVERIFY(!pane.escape());
        box.setPicked({me + QStringLiteral("/1"), me + QStringLiteral("/2")});
        pane.clicked(false, false);
        QVERIFY(!pane.isOpen());
        box.setPicked({});

        // A change of place or layout, or a cleared selection, shows the list again.
        for (const auto &change : std::vector<std::function<void()>>{
                 [&] { box.setFolder(Folder::starred); },
                 [&] { box.setAccountFilter(me); },
                 [&] { box.setSelected(std::nullopt); },
                 [&] {
                     Mailbox::Settings below = box.settings();
                     below.readingPane = ReadingPane::below;
                     box.setSettings(below);
                     below.readingPane = ReadingPane::none;
                     box.setSettings(below);
                 }}) {
            box.setSelected(me + QStringLiteral("/2"));
            pane.setOpen(true);
            change();
            QVERIFY(!pane.isOpen());
        }
        // Other settings leave it open.
        box.setSelected(me + QStringLiteral("/2"));
        pane.setOpen(true);
        Mailbox::Settings sorted = box.settings();
        sorted.inboxSort = InboxSort::unread;
        box.setSettings(sorted);
        QVERIFY(pane.isOpen());
    }

    void pickerTargets_data()
    {
        QTest::addColumn<bool>("labelAs");
        QTest::addColumn<bool>("archived");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"Clients", "Travel", "Spam"};
        QTest::newRow("move, all in the inbox") << false << false << "" << all;
        QTest::newRow("move, one archived") << false << true << "" << QStringList{"Inbox", "Clients", "Travel", "Spam"};
        QTest::newRow("label as") << true << true << "" << QStringList{"Clients", "Travel"};
        QTest::newRow("fragment, any case, trimmed") << false << false << " \tAV " << QStringList{"Travel"};
        QTest::newRow("blank query") << false << false << "   " << all;
        QTest::newRow("hidden label even when it matches") << false << false << "cli" << QStringList{};
    }
    void pickerTargets()
    {
        QFETCH(bool, labelAs);
        QFETCH(bool, archived);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        const QList<MailLabel> list{label("Label_1", "Clients"), label("Label_2", "Travel"), label("Label_3", "Old"),
                                    label("SPAM", "Spam"), label("TRASH", "Trash")};
        QList<Mail> rows{row("1", {"INBOX"})};
        if (archived)
            rows.append(row("2", {}));
        // "Old" is the label being viewed; "Clients" is hidden only for the row that says so.
        const Set hidden = QByteArray(QTest::currentDataTag()).startsWith("hidden") ? Set{me + "|Label_1"} : Set{};
        const QList<MailLabel> got = LabelViews::targets(list, rows, me, labelAs, QStringLiteral("Label_3"), hidden, query);
        QCOMPARE(names(got), expected);
        if (!got.isEmpty() && got.first().name == QLatin1String("Inbox"))
            QCOMPARE(got.first().icon(), MenuIcon::named(QStringLiteral("tray")));
    }

    void senderFacts()
    {
        Account first;
        first.email = QStringLiteral("a@x.com");
        Account second;
        second.email = QStringLiteral("b@x.com");
        QList<Mail> mails;
        // Mail the user sent to them only: no name, nothing heard, a date of writing.
        Mail sent = row("s", {"SENT"}, 4);
        sent.to = QStringLiteral("Zed <ZED.Doe@y.org>, other@y.org");
        mails.append(sent);
        QCOMPARE(SenderCard::facts(mails, {first, second}, QStringLiteral("zed.doe@y.org")).writesTo.size(), 0);
        SenderCard::Facts facts = SenderCard::facts(mails, {first, second}, QStringLiteral("zed.doe@y.org"));
        QCOMPARE(facts.name, QStringLiteral("Zed Doe"));
        QVERIFY(!facts.lastHeard);
        QCOMPARE(facts.lastWrote, sent.date);
        QCOMPARE(facts.conversations.size(), 1);

        // 15 conversations from them (two rows of one account share one), the second account first.
        for (int day = 5; day < 21; ++day) {
            Mail m = row(QString::number(day), {"INBOX"}, day, day == 20 ? QStringLiteral("18") : QString());
            m.account = day % 2 ? second.email : first.email;
            m.fromEmail = QStringLiteral("Zed.Doe@Y.org");
            m.fromName = day == 20 ? QString() : QStringLiteral("Zed");
            mails.append(m);
        }
        facts = SenderCard::facts(mails, {first, second}, QStringLiteral("zed.doe@y.org"));
        QCOMPARE(facts.name, QStringLiteral("Zed"));
        QCOMPARE(facts.writesTo.size(), 2);
        QCOMPARE(facts.writesTo.first().email, first.email); // the accounts' order
        QCOMPARE(facts.conversations.size(), SenderCard::conversationLimit);
        QCOMPARE(facts.conversations.first().gid, QStringLiteral("20")); // the newer row of thread 18
        QCOMPARE(facts.conversations.last().gid, QStringLiteral("8"));
        QCOMPARE(facts.lastHeard, facts.fromThem.first().date);

        // Composing: the given account, else the account in view, else the first.
        Mailbox box;
        box.setAccounts({first, second});
        QCOMPARE(SenderCard::draft(box, QStringLiteral("Zed@Y.org"), second.email, {}).from, second.email);
        QCOMPARE(SenderCard::draft(box, QStringLiteral("Zed@Y.org"), std::nullopt, {}).from, first.email);
        box.setAccountFilter(second.email);
        const Draft made = SenderCard::draft(box, QStringLiteral("Zed@Y.org"), std::nullopt,
                                             [](Draft d, QString text) { d.body = text + QStringLiteral("\n\n-- \nZ"); return d; });
        QCOMPARE(made.from, second.email);
        QCOMPARE(made.to, QStringLiteral("Zed@Y.org"));
        QCOMPARE(made.body, QStringLiteral("\n\n-- \nZ"));
        QVERIFY(made.slot.startsWith(QStringLiteral("new-")));
    }
};

QTEST_MAIN(TestMailboxViews)
#include "tst_mailboxviews.moc"
