// What the list decides beside its views: the row menu by place and by what timed mail
// offers, and what one fetch of older mail asks for.
#include "mailbox/Mailbox.h"
#include "time/When.h"
#include "views/list/MailList.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

// Checks a message list against the shared demo mailbox: the titles its row menu offers, what the
// menu's actions change, and which label and accounts one fetch of older mail passes on. One list
// object serves all the tests, so init reloads the mailbox and empties the hooks before each run.
// A test then installs recording hooks, sets the folder, calls the list and compares what the
// hooks and the mailbox hold. Tests that set a draft, the snoozing state or an account filter undo
// it at their end, because the mailbox is shared.
class MailListTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void menuWithoutTimedMailHasOnlyTheExtras();
    void menuWithTimedMail_data();
    void menuWithTimedMail();
    void olderMailAsksByPlaceAndAccounts_data();
    void olderMailAsksByPlaceAndAccounts();
    void aDraftKeystrokeLeavesTheListAlone();

private:
    QString idWith(const QString &label) const;
    QStringList titles(const QString &id) const;
    MailList list{Mailbox::shared()};
};

void MailListTest::init()
{
    Mailbox::shared().loadDemo();
    Mailbox::shared().setFolder(Folder::all);
    // Hooks set by a test capture its locals by reference, and the list outlives them; emptying
    // them keeps a later test from calling into dead variables.
    list.hooks = {};
}

// Typing in a draft refreshes Send & Archive only; the list's titles and rows stay.
void MailListTest::aDraftKeystrokeLeavesTheListAlone()
{
    QSignalSpy listChanged(&list, &MailList::changed);
    QSignalSpy draftChanged(&list, &MailList::draftChanged);
    Draft draft;
    draft.to = QStringLiteral("ann@example.test");
    Mailbox::shared().setDraft(draft);
    draft.subject = QStringLiteral("H");
    Mailbox::shared().setDraft(draft);
    QCOMPARE(draftChanged.count(), 2);
    QCOMPARE(listChanged.count(), 0);
    QVERIFY(list.draftHasRecipient());
    // Cleared after the counts are compared, so this change is not among the two expected signals.
    Mailbox::shared().setDraft(std::nullopt);
}

QString MailListTest::idWith(const QString &label) const
{
    for (const Mail &mail : Mailbox::shared().mails())
        if (mail.labels.contains(label))
            return mail.id();
    // An empty id means no mail carries the label.
    return {};
}

QStringList MailListTest::titles(const QString &id) const
{
    QStringList out;
    // A fixed "now" of 9:00 keeps the times inside the titles the same on each run.
    for (const MenuEntry &entry : list.menu(id, QDateTime(QDate(2026, 3, 4), QTime(9, 0))))
        out << (entry.divider() ? QStringLiteral("-") : entry.title);
    return out;
}

void MailListTest::menuWithoutTimedMailHasOnlyTheExtras()
{
    const QString received = idWith(QStringLiteral("INBOX"));
    QVERIFY(!received.isEmpty());
    const QStringList menu = titles(received);
    // With no hooks set nothing precedes the extras, so their divider is dropped and the filter
    // and block items remain.
    QCOMPARE(menu.size(), 2); // no leading divider
    QCOMPARE(menu.first(), QStringLiteral("Filter Messages Like This\u2026"));
    QVERIFY(menu.last().startsWith(QStringLiteral("Block ")));
    QVERIFY(titles(idWith(QStringLiteral("SENT"))).isEmpty());
}

void MailListTest::menuWithTimedMail_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("expected"); // "*" stands for the extras' two items
    const QDateTime later(QDate(2026, 3, 4), QTime(12, 0));
    // The hook in the test offers now plus three hours: 9:00 becomes 12:00, so this label must be
    // built from the same two times.
    const QString pick = QStringLiteral("Snooze: Later today (") + When::label(later, QDateTime(QDate(2026, 3, 4), QTime(9, 0)))
                         + QLatin1Char(')');
    const QString other = QStringLiteral("Snooze: Pick date & time\u2026");
    QTest::newRow("inbox") << "inbox" << "INBOX" << QStringList{pick, other, "-", "*"};
    QTest::newRow("waiting on") << "waiting" << "INBOX"
                                << QStringList{"Not waiting on this", "-", pick, other, "-", "*"};
    // Sent mail gets no extras, hence no closing divider either.
    QTest::newRow("sent ends with the picker") << "sent" << "SENT" << QStringList{pick, other};
}

void MailListTest::menuWithTimedMail()
{
    QFETCH(QString, folder);
    QFETCH(QString, label);
    QFETCH(QStringList, expected);
    list.hooks.snoozePicks = [](const QDateTime &now) {
        return QList<MailList::Choice>{{QStringLiteral("Later today"), QStringLiteral("clock"), now.addSecs(3 * 3600)}};
    };
    QList<std::pair<QString, QDateTime>> snoozed;
    list.hooks.snooze = [&](const Mail &mail, const QDateTime &until) { snoozed.append({mail.id(), until}); };
    QList<QString> stopped;
    list.hooks.stopWaiting = [&](const QList<Mail> &mails) {
        for (const Mail &mail : mails)
            stopped << mail.id();
    };
    Mailbox::shared().setFolderName(folder);
    const QString id = idWith(label);
    QStringList menu = titles(id);
    // The block title holds the sender's name, so the last two items fold into "*": pick, other,
    // "-", filter, block becomes pick, other, "-", "*". The size check keeps last() off an empty
    // list.
    if (menu.size() >= 2 && expected.endsWith(QStringLiteral("*"))) {
        menu.removeLast(); // the block item
        menu.last() = QStringLiteral("*");
    }
    QCOMPARE(menu, expected);

    // The hook offers a single choice, addressed by its index 0.
    list.menuAction(id, QStringLiteral("snooze:0"));
    QCOMPARE(snoozed.size(), 1);
    QCOMPARE(snoozed.first().first, id);
    if (folder == QLatin1String("waiting")) {
        list.menuAction(id, QStringLiteral("notWaiting"));
        QCOMPARE(stopped, QStringList{id});
    }
    // Picks are set first so that the next action has something to clear: it must drop them,
    // select the clicked row alone and turn snoozing on.
    Mailbox::shared().setPicked({id, idWith(QStringLiteral("UNREAD"))});
    list.menuAction(id, QStringLiteral("snoozePick"));
    QVERIFY(Mailbox::shared().picked().isEmpty());
    QCOMPARE(Mailbox::shared().selectedId(), id);
    QVERIFY(Mailbox::shared().snoozing());
    Mailbox::shared().setSnoozing(false);
}

void MailListTest::olderMailAsksByPlaceAndAccounts_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("label"); // "-" for none
    QTest::addColumn<int>("accounts");
    QTest::newRow("inbox, every account") << "inbox" << "" << "INBOX" << 3;
    // "first" is only a non-empty marker; the test filters by the first account's address,
    // whatever it is.
    QTest::newRow("starred, one account") << "starred" << "first" << "STARRED" << 1;
    QTest::newRow("sent") << "sent" << "" << "SENT" << 3;
    QTest::newRow("all mail: no label") << "all" << "" << "-" << 3;
}

void MailListTest::olderMailAsksByPlaceAndAccounts()
{
    QFETCH(QString, folder);
    QFETCH(QString, filter);
    QFETCH(QString, label);
    QFETCH(int, accounts);
    Mailbox &box = Mailbox::shared();
    QCOMPARE(box.accounts().size(), 3);
    box.setFolderName(folder);
    if (!filter.isEmpty())
        box.setAccountFilter(box.accounts().first().email);
    QList<std::pair<std::optional<QString>, QStringList>> calls;
    list.hooks.loadOlder = [&](std::optional<QString> asked, QStringList addresses) -> QCoro::Task<> {
        // Recorded before the wait, so the call can be counted at once; the 20 ms pause keeps the
        // first fetch pending while the second is tried.
        calls.append({asked, addresses});
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    };
    list.loadOlder();
    list.loadOlder(); // while the first runs: nothing
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().first.value_or(QStringLiteral("-")), label);
    QCOMPARE(calls.first().second.size(), accounts);
    // Runs the event loop until the fetch ends, so the next row does not start with one still in
    // progress.
    QTRY_VERIFY(!box.loadingOlder());
    box.setAccountFilter(std::nullopt);
}

QTEST_GUILESS_MAIN(MailListTest)
#include "tst_maillist.moc"
