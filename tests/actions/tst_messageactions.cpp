// The message action table: each action's id names it and nothing else does, every id the
// views pass (read from the toolbar, the menu bar and the QML of the list and the reader)
// names an action with the form its view runs, and each form the table runs makes its
// change to the mailbox.
#include "actions/MessageActions.h"

#include "actions/Actions.h"
#include "mailbox/Mailbox.h"
#include "prefs/Prefs.h"
#include "views/app/MenuCommands.h"
#include "views/reader/Reader.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

Q_DECLARE_METATYPE(MessageAction)

namespace {

// What a view runs of the action it names: the action must exist, or have the table's
// form on one message, or on the picked rows.
enum class Needs { Action, One, Picked };

Mail row(const QString &gid, const QStringList &labels)
{
    Mail mail;
    mail.account = "a@x";
    mail.gid = gid;
    mail.thread = "t-" + gid; // a conversation of its own
    mail.labels = Actions::Labels(labels.begin(), labels.end());
    mail.fromEmail = "ann@y";
    mail.date = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    return mail;
}

QString labelsOf(const QString &gid)
{
    for (const Mail &mail : Mailbox::shared().mails())
        if (mail.gid == gid) {
            QStringList list(mail.labels.begin(), mail.labels.end());
            list.sort();
            return list.join(',');
        }
    return "(gone)";
}

// The string literals passed to a call like `MailList.bulk(...)` (both sides of a
// condition too), or set as `action:` in the hover pill, across the program's QML.
QStringList idsInQml(const QString &fileName, const QRegularExpression &pattern)
{
    static const QRegularExpression literal(QStringLiteral("\"([^\"]*)\""));
    QStringList ids;
    QDirIterator files(qEnvironmentVariable("TIDEWICK_SOURCE_DIR") + "/src", {fileName}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        auto calls = pattern.globalMatch(QString::fromUtf8(file.readAll()));
        while (calls.hasNext()) {
            auto literals = literal.globalMatch(calls.next().captured(1));
            while (literals.hasNext())
                ids.append(literals.next().captured(1));
        }
    }
    return ids;
}

} // namespace

class TestMessageActions : public QObject {
    Q_OBJECT

    // One row per id the view passes; a view whose ids were not found gets a row that fails.
    static void surface(const QString &name, QStringList ids, Needs needs)
    {
        ids.removeDuplicates();
        if (ids.isEmpty())
            ids.append(QString());
        for (const QString &id : ids)
            QTest::addRow("%s: \"%s\"", qPrintable(name), qPrintable(id)) << id << int(needs);
    }

private slots:
    void init()
    {
        auto &box = Mailbox::shared();
        box.setDemo(false);
        box.setToast(std::nullopt);
        box.setPicked({});
        auto settings = box.settings();
        settings.conversationView = false;
        box.setSettings(settings);
        box.setMails({row("u1", {"INBOX", "UNREAD"}), row("r2", {"INBOX"}), row("r3", {"INBOX"}),
                      row("s4", {"SPAM"})});
    }
    void cleanup()
    {
        Prefs::shared().setMutedThreads({});
    }

    void idsRoundTrip_data()
    {
        QTest::addColumn<MessageAction>("action");
        for (MessageAction action : MessageActions::all())
            QTest::addRow("%s", qPrintable(MessageActions::id(action))) << action;
    }
    void idsRoundTrip()
    {
        QFETCH(MessageAction, action);
        const QString id = MessageActions::id(action);
        QVERIFY(!id.isEmpty());
        const std::optional<MessageAction> back = MessageActions::fromId(id);
        QVERIFY(back);
        QCOMPARE(*back, action);
    }

    void otherStringsNameNoAction_data()
    {
        QTest::addColumn<QString>("id");
        for (const char *id : {"", "Archive", "archive ", " trash", "toggleread", "not spam", "markRead", "account",
                               "snooze:1", "checkMail"})
            QTest::addRow("\"%s\"", id) << QString(id);
    }
    void otherStringsNameNoAction()
    {
        QFETCH(QString, id);
        QVERIFY(!MessageActions::fromId(id));
    }

    void viewsNameActions_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("needs");

        // Every item the reader's toolbar can show, for mail in and out of Spam.
        ToolContext everything;
        everything.loaded = everything.accountFound = everything.tasksProvider = true;
        everything.unsubscribe = "https://example.com/unsubscribe";
        everything.canReply = everything.canPickLabels = everything.canSnooze = everything.canSchedule = true;
        everything.canPrint = everything.canFindTasks = true;
        QStringList toolbar;
        for (const Mail &mail : {row("r2", {"INBOX"}), row("s4", {"SPAM"})})
            for (const ToolItem &item : Reader::toolbar(mail, everything))
                if (item.id != "account") // the account's address, shown beside the commands
                    toolbar.append(item.id);
        surface("toolbar", toolbar, Needs::Action);
        surface("reader card", idsInQml("*.qml", QRegularExpression("\\bReader\\.act\\(([^)]*)\\)")), Needs::Action);
        surface("hover pill", idsInQml("RowHover.qml", QRegularExpression("\\baction:\\s*(\"[^\"]*\")")), Needs::One);
        surface("bulk bar", idsInQml("*.qml", QRegularExpression("\\bMailList\\.bulk\\(([^)]*)\\)")), Needs::Action);

        // The menu bar's commands that run on the current message, and on the picked rows.
        MenuCommands::State one;
        one.picked = 1;
        one.hasCurrent = true;
        MenuCommands::State several = one;
        several.picked = 3;
        QStringList current, picked;
        for (const MenuCommands::Menu &menu : MenuCommands::table())
            for (const MenuCommands::Item &item : menu.items) {
                if (MenuCommands::target(item.id, one) == MenuCommands::Target::Current)
                    current.append(item.id);
                if (MenuCommands::target(item.id, several) == MenuCommands::Target::Picked)
                    picked.append(item.id);
            }
        surface("menu, one message", current, Needs::Action);
        surface("menu, picked rows", picked, Needs::Picked);
    }
    void viewsNameActions()
    {
        QFETCH(QString, id);
        QFETCH(int, needs);
        const std::optional<MessageAction> action = MessageActions::fromId(id);
        QVERIFY(action);
        if (Needs(needs) == Needs::One)
            QVERIFY(MessageActions::onOne(*action));
        if (Needs(needs) == Needs::Picked)
            QVERIFY(MessageActions::onPicked(*action));
    }

    // The table's forms, on one message (one gid) or on the picked rows (several): whether
    // it ran, and the labels of those messages after.
    void performs_data()
    {
        QTest::addColumn<MessageAction>("action");
        QTest::addColumn<QStringList>("on");
        QTest::addColumn<bool>("ran");
        QTest::addColumn<QStringList>("labels");
        using enum MessageAction;
        const QStringList r2{"r2"}, read{"r2", "r3"}, mixed{"u1", "r2"};
        QTest::newRow("archive one") << Archive << r2 << true << QStringList{""};
        QTest::newRow("trash one") << Trash << r2 << true << QStringList{"TRASH"};
        QTest::newRow("toggle read: a read one") << ToggleRead << r2 << true << QStringList{"INBOX,UNREAD"};
        QTest::newRow("toggle read: an unread one") << ToggleRead << QStringList{"u1"} << true << QStringList{"INBOX"};
        QTest::newRow("read button flips one") << Read << r2 << true << QStringList{"INBOX,UNREAD"};
        QTest::newRow("star one") << Star << r2 << true << QStringList{"INBOX,STARRED"};
        QTest::newRow("spam one") << Spam << r2 << true << QStringList{"SPAM"};
        QTest::newRow("not spam one") << NotSpam << QStringList{"s4"} << true << QStringList{"INBOX"};
        QTest::newRow("mute one: archived") << Mute << r2 << true << QStringList{""};
        QTest::newRow("unread: no form for one") << Unread << r2 << false << QStringList{"INBOX"};
        QTest::newRow("reply: the view's own") << Reply << r2 << false << QStringList{"INBOX"};
        QTest::newRow("select none: the view's own") << SelectNone << r2 << false << QStringList{"INBOX"};

        QTest::newRow("archive picked") << Archive << mixed << true << QStringList{"UNREAD", ""};
        QTest::newRow("trash picked") << Trash << mixed << true << QStringList{"TRASH,UNREAD", "TRASH"};
        QTest::newRow("toggle read: all picked read") << ToggleRead << read << true
                                                      << QStringList{"INBOX,UNREAD", "INBOX,UNREAD"};
        QTest::newRow("toggle read: one picked unread") << ToggleRead << mixed << true << QStringList{"INBOX", "INBOX"};
        QTest::newRow("read picked, never flipped") << Read << read << true << QStringList{"INBOX", "INBOX"};
        QTest::newRow("read picked") << Read << mixed << true << QStringList{"INBOX", "INBOX"};
        QTest::newRow("unread picked") << Unread << mixed << true << QStringList{"INBOX,UNREAD", "INBOX,UNREAD"};
        QTest::newRow("star picked") << Star << read << true << QStringList{"INBOX,STARRED", "INBOX,STARRED"};
        QTest::newRow("spam picked") << Spam << read << true << QStringList{"SPAM", "SPAM"};
        QTest::newRow("mute: one message only") << Mute << read << false << QStringList{"INBOX", "INBOX"};
        QTest::newRow("not spam: the bulk bar's own rows") << NotSpam << read << false << QStringList{"INBOX", "INBOX"};
    }
    void performs()
    {
        QFETCH(MessageAction, action);
        QFETCH(QStringList, on);
        QFETCH(bool, ran);
        QFETCH(QStringList, labels);
        auto &box = Mailbox::shared();
        if (on.size() == 1) {
            const auto mails = box.mails();
            const auto mail = std::find_if(mails.begin(), mails.end(), [&](const Mail &m) { return m.gid == on[0]; });
            QCOMPARE(MessageActions::perform(action, *mail), ran);
        } else {
            QSet<QString> keys;
            for (const QString &gid : on)
                keys.insert("a@x/" + gid);
            box.setPicked(keys);
            QCOMPARE(Actions::pickedRows().size(), on.size());
            QCOMPARE(MessageActions::performPicked(action), ran);
        }
        QStringList after;
        for (const QString &gid : on)
            after.append(labelsOf(gid));
        QCOMPARE(after, labels);
    }
};

QTEST_GUILESS_MAIN(TestMessageActions)
#include "tst_messageactions.moc"
