// The tray's view of the inbox: which rows count, which five show and how, and the menu's
// texts made from mail.
#include "mailbox/Mailbox.h"
#include "views/app/MenuBarModel.h"

#include <QSignalSpy>
#include <QTimeZone>
#include <QTest>

namespace {

// `accounts()` gives the first address tint 3 and the second tint 12, so an expected tint also
// tells which account a row came from.
const QString one = QStringLiteral("one@home.example"), two = QStringLiteral("two@work.example");
// A fixed UTC start keeps the dates the same on each machine and in each time zone.
const QDateTime start(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc());

// A row: `minutes` after the start, with its labels.
Mail row(const QString &gid, int minutes, QStringList labels, const QString &account = one)
{
    Mail mail;
    mail.gid = gid;
    mail.account = account;
    mail.fromName = QStringLiteral("Sender ") + gid;
    mail.fromEmail = gid + QStringLiteral("@senders.example");
    mail.subject = QStringLiteral("Subject ") + gid;
    // More minutes mean a newer mail, so 6 sorts ahead of 5 wherever the gid is also the minute.
    mail.date = start.addSecs(60 * minutes);
    mail.labels = QSet<QString>(labels.cbegin(), labels.cend());
    return mail;
}

// A mail needs both labels to count in the tray; the rows below drop one or the other to show it.
const QStringList fresh{QStringLiteral("INBOX"), QStringLiteral("UNREAD")};

// With a count of 1 the second address is unconfigured. Counts above 2 would repeat that address,
// so the tests stay at 1 or 2.
QList<Account> accounts(int count)
{
    QList<Account> list;
    for (int i = 0; i < count; ++i) {
        Account account;
        account.email = i == 0 ? one : two;
        account.tint = i == 0 ? 3 : 12;
        list.append(account);
    }
    return list;
}

} // namespace

// The data-driven tests call the model's static functions on plain lists. `followsTheList()` is
// the one that builds a live model on the shared mailbox, and `icon()` looks at drawn pixels.
class TestMenuBarModel : public QObject {
    Q_OBJECT

private slots:
    void summarize_data()
    {
        QTest::addColumn<QList<Mail>>("mails");
        QTest::addColumn<int>("accountCount");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("shown"); // gids, in order
        QTest::addColumn<QList<int>>("tints");

        // One mail is read in the inbox, the other is unread outside it. Neither has both labels,
        // so the count is 0.
        QTest::newRow("nothing unread") << QList<Mail>{row("a", 1, {"INBOX"}), row("b", 2, {"UNREAD"})} << 1 << 0
                                        << QStringList{} << QList<int>{};
        // Even numbers go to the first account and odd ones to the second. Newest first, 6 takes
        // tint 3, 5 takes 12, and so on down to 2. The rows stop at five while the count stays 7.
        QList<Mail> seven;
        for (int i = 0; i < 7; ++i)
            seven.append(row(QString::number(i), i, fresh, i % 2 ? two : one));
        QTest::newRow("seven in two accounts: the five newest, tinted")
            << seven << 2 << 7 << QStringList{"6", "5", "4", "3", "2"} << QList<int>{3, 12, 3, 12, 3};
        // Mail 1 belongs to the second address and mail 0 to the first, yet both get -1: with a
        // single account configured, even its own mail has no tint.
        QTest::newRow("one account: no tint") << seven.mid(0, 2) << 1 << 2 << QStringList{"1", "0"} << QList<int>{-1, -1};
        // Two accounts are configured, so tints are on, but the address of `x` is not among them
        // and gets -1 while `y` keeps 12.
        QTest::newRow("an account not configured: no tint")
            << QList<Mail>{row("x", 1, fresh, QStringLiteral("gone@old.example")), row("y", 0, fresh, two)} << 2 << 2
            << QStringList{"x", "y"} << QList<int>{-1, 12};
        QTest::newRow("archived or read counts nowhere")
            << QList<Mail>{row("archived", 9, {"UNREAD"}), row("read", 8, {"INBOX"}), row("new", 1, fresh)} << 1 << 1
            << QStringList{"new"} << QList<int>{-1};
        // `q` is newest at minute 7. The other three share minute 5 and must stay as p, r, s,
        // which needs a stable sort.
        QTest::newRow("equal dates keep the list's order")
            << QList<Mail>{row("p", 5, fresh), row("q", 7, fresh), row("r", 5, fresh), row("s", 5, fresh)} << 1 << 4
            << QStringList{"q", "p", "r", "s"} << QList<int>{-1, -1, -1, -1};
    }
    void summarize()
    {
        QFETCH(QList<Mail>, mails);
        QFETCH(int, accountCount);
        QFETCH(int, count);
        QFETCH(QStringList, shown);
        QFETCH(QList<int>, tints);
        const MenuBarModel::Summary summary = MenuBarModel::summarize(mails, accounts(accountCount));
        QCOMPARE(summary.count, count);
        QStringList gids;
        QList<int> tinted;
        for (const MenuBarModel::Row &row : summary.rows) {
            // A row's id is the account, a slash and the gid. Taking everything after the first
            // slash leaves the gid.
            gids.append(row.id.section(u'/', 1));
            tinted.append(row.tint);
        }
        QCOMPARE(gids, shown);
        QCOMPARE(tinted, tints);
    }

    void rowTexts()
    {
        // Without a sender name the row falls back to the address. An empty subject stays empty in
        // the row itself; the placeholder is added by `shownSubject()` and `rowLine()`.
        Mail bare = row("bare", 1, fresh);
        bare.fromName.clear();
        bare.subject.clear();
        const MenuBarModel::Row shown = MenuBarModel::summarize({bare}, accounts(1)).rows.value(0);
        QCOMPARE(shown.name, bare.fromEmail);
        QCOMPARE(shown.subject, QString());
        QCOMPARE(MenuBarModel::shownSubject(shown.subject), QStringLiteral("(no subject)"));
        QCOMPARE(MenuBarModel::rowLine(shown), bare.fromEmail + QStringLiteral(": (no subject)"));
        QCOMPARE(MenuBarModel::countLine(3), QStringLiteral("Inbox · 3 unread"));
        QCOMPARE(MenuBarModel::countLine(0), QStringLiteral("All read"));
    }

    void menuLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("ampersands doubled") << "Q&A & more" << "Q&&A && more";
        QTest::newRow("control characters become spaces") << "Line 1\nLine 2\tand\u2028three" << "Line 1 Line 2 and three";
        // A text of 100 characters becomes 59 plus the ellipsis, 60 in total.
        QTest::newRow("one short line") << QString(100, u'w') << QString(59, u'w') + QChar(0x2026);
        // The text has 62 characters and is cut to 59, that is 58 letters and one ampersand, which
        // is then doubled. Doubling first could let the cut split a pair and leave a lone
        // ampersand, which menus read as a mnemonic mark.
        QTest::newRow("cut before doubling") << QString(58, u'w') + "&&&&" << QString(58, u'w') + "&&" + QChar(0x2026);
    }
    void menuLabel()
    {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QCOMPARE(MenuBarModel::menuLabel(text), label);
    }

    // The model follows the list: reading and archiving take rows out, the next come up.
    void followsTheList()
    {
        Mailbox &box = Mailbox::shared();
        box.setAccounts(accounts(2));
        QList<Mail> mails;
        for (int i = 0; i < 7; ++i)
            mails.append(row(QString::number(i), i, fresh, i % 2 ? two : one));
        box.setMails(mails);
        MenuBarModel model(box);
        // The spy is attached after the first `setMails()` and the model's construction, so it
        // counts later changes alone.
        QSignalSpy changed(&model, &MenuBarModel::changed);
        QCOMPARE(model.count(), 7);

        // These are the two newest mails. Without them the count drops from 7 to 5, and mails 1
        // and 0 move up into the five rows.
        mails[6].labels.remove(QStringLiteral("UNREAD")); // marked read
        mails[5].labels.remove(QStringLiteral("INBOX"));  // archived
        box.setMails(mails);
        // Both edits reach the box in one `setMails()`, so one signal is expected, not one per
        // mail.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(model.count(), 5);
        QStringList ids;
        for (const QVariant &shown : model.rowList())
            ids.append(shown.toMap().value(QStringLiteral("id")).toString());
        QCOMPARE(ids, (QStringList{one + "/4", two + "/3", one + "/2", two + "/1", one + "/0"}));
        QCOMPARE(model.rowList().first().toMap().value(QStringLiteral("shownSubject")).toString(), QStringLiteral("Subject 4"));

        // The list changes but no count, row text or tint does, so the signal count must stay at
        // 1.
        mails[0].snippet = QStringLiteral("an edit the tray does not show");
        box.setMails(mails);
        QCOMPARE(changed.size(), 1);
        // No mail is touched here. The loss of tint with one account left is enough to raise the
        // signal again.
        box.setAccounts(accounts(1));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(model.rowList().first().toMap().value(QStringLiteral("tint")).toInt(), -1);
    }

    // The same 32-pixel picture is drawn for 0 and for 7 unread, and the two are told apart by
    // colour rather than by an exact image.
    void icon()
    {
        QCOMPARE(MenuBarLabel::image(0, 32).size(), QSize(32, 32));
        // The badge adds red to the picture.
        const auto reddest = [](const QImage &image) {
            int most = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Red minus green is near 0 for greys and white, so a high value means real
                    // red. Pixels that are half transparent or fainter count as 0.
                    most = std::max(most, c.alpha() > 128 ? c.red() - c.green() : 0);
                }
            return most;
        };
        // The gap between the limits 50 and 100 leaves room for small differences in drawing.
        QVERIFY(reddest(MenuBarLabel::image(0, 32)) < 50);
        QVERIFY(reddest(MenuBarLabel::image(7, 32)) > 100);
    }
};

// The pictures are drawn with Qt's GUI classes, so this test takes the main that sets up a GUI
// application.
QTEST_MAIN(TestMenuBarModel)
#include "tst_menubarmodel.moc"
