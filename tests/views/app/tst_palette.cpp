// The command palette's table and ranking: which commands the state of the moment gives,
// in which order and with which keys; what the palette list shows for a query, how its
// highlight moves, and that a command runs after the palette has closed, on the message
// that was current when the table was built.
#include "mailbox/Mailbox.h"
#include "model/Folder.h"
#include "prefs/Prefs.h"
#include "views/app/Palette.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Keeps the order and any repeats, so comparing the result also checks the order of the table.
QStringList titles(const QList<Command> &commands)
{
    QStringList list;
    for (const Command &command : commands)
        list.append(command.title);
    return list;
}

// The text for a missing command differs from an empty string, so a test can tell a command
// without a key from one that is not in the list at all.
QString shortcutOf(const QList<Command> &commands, const QString &title)
{
    for (const Command &command : commands)
        if (command.title == title)
            return command.shortcut;
    return u"(absent)"_s;
}

// The account and thread set here matter to the mute test, which builds its key from the two. The
// labels decide the wording of Star and Mark.
Mail message(const QSet<QString> &labels)
{
    Mail mail;
    mail.gid = u"g1"_s;
    mail.account = u"me@tidewick.example"_s;
    mail.thread = u"t1"_s;
    mail.fromEmail = u"a@b.example"_s;
    mail.subject = u"Hello"_s;
    mail.date = QDateTime::currentDateTime();
    mail.labels = labels;
    return mail;
}

// The 14 commands that close the table in every state tested below, whatever the place or message.
const QStringList fixed{u"Go to Inbox"_s,       u"Go to Starred"_s, u"Go to Waiting On"_s, u"Go to Snoozed"_s,
                        u"Go to Scheduled"_s,   u"Go to Sent"_s,    u"Go to All Mail"_s,   u"Go to Labels"_s,
                        u"Show All Accounts"_s, u"Search"_s,        u"Keyboard Shortcuts"_s, u"Settings"_s,
                        u"Toggle Theme"_s,      u"Check for New Mail"_s};

} // namespace

// Most tests build a local `Mailbox` and read the table as plain data. The last two use the shared
// one, and preferences and palette hooks are shared by the whole process, so tests put back what
// they set.
class PaletteTest : public QObject {
    Q_OBJECT

private slots:
    // QTest runs this before each test and each data row. It clears AI and mute settings that an
    // earlier row left in the shared preferences, as the expected tables depend on them.
    void init()
    {
        Prefs::shared().setAiEnabled(false);
        Prefs::shared().setAiJobs({});
        Prefs::shared().setMutedThreads({});
    }

    void rank_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("blanks keep every title") << u"  "_s << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
        // The three titles have a word that begins with the query, at indexes 2, 5 and 6. Equal
        // matches keep their table order.
        QTest::newRow("word prefixes in table order") << u"all"_s << QList<int>{2, 5, 6};
        // "Reply" and "Reply All" begin with the query and come first. "Mark Unread" has it in the
        // middle of a word and follows them.
        QTest::newRow("title prefixes, then a word") << u"re"_s << QList<int>{1, 2, 3};
        QTest::newRow("case ignored, found inside") << u"BOX"_s << QList<int>{4};
        // "Mark Unread" does not contain "mu" as a piece, but has an m and later a u, which is
        // enough for the weakest kind of match.
        QTest::newRow("letters in order") << u"mu"_s << QList<int>{3};
        QTest::newRow("nothing") << u"zz"_s << QList<int>{};
        QTest::newRow("prefix only") << u"rep"_s << QList<int>{1, 2};
        // "Go to All Mail" has g, o, a blank, a, l, l in that order. "Show All Accounts" has no g
        // and drops out.
        QTest::newRow("inner space is a letter to find") << u"go all"_s << QList<int>{5};
    }
    void rank()
    {
        QFETCH(QString, query);
        QFETCH(QList<int>, expected);
        // The expected numbers are indexes into this list, counted from 0, so adding a title in
        // the middle shifts them.
        const QStringList titles{u"Compose"_s,     u"Reply"_s,          u"Reply All"_s,         u"Mark Unread"_s,
                                 u"Go to Inbox"_s, u"Go to All Mail"_s, u"Show All Accounts"_s, u"Search"_s};
        QCOMPARE(Palette::rank(titles, query), expected);
    }

    void commands_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no account, AI off")
            << u"bare"_s << (QStringList{u"Compose"_s, u"Calendar"_s, u"New Event"_s, u"Go to Today"_s} + fixed);
        QTest::newRow("the calendar hides message commands")
            << u"calendar"_s
            << (QStringList{u"Compose"_s, u"Calendar"_s, u"New Event"_s, u"Go to Today"_s, u"Day View"_s, u"Week View"_s,
                            u"Month View"_s} + fixed);
        QTest::newRow("a draft open hides message commands")
            << u"draft"_s << (QStringList{u"Compose"_s, u"Calendar"_s, u"New Event"_s, u"Go to Today"_s} + fixed);
    }
    void commands()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, expected);
        Mailbox box;
        const Mail mail = message({u"INBOX"_s});
        box.setMails({mail});
        // A message is selected before the state is applied. In the calendar and draft rows it is
        // therefore the state that hides the message commands, not a missing selection.
        box.setSelected(mail.id());
        if (state == u"bare"_s)
            box.setSelected(std::nullopt);
        if (state == u"calendar"_s)
            box.setFolder(Folder::calendar);
        if (state == u"draft"_s)
            box.setDraft(Draft{});
        const QList<Command> list = Palette::commands(box, [] {});
        QCOMPARE(titles(list), expected);
        // Four leading commands and the 14 fixed ones make 18; the calendar adds its Day, Week and
        // Month views for 21.
        QCOMPARE(list.size(), state == u"calendar"_s ? 21 : 18);
    }

    // Single-letter keys belong to the place: outside the calendar Compose has C and New Event has
    // none, and inside it is the other way round. A command that loses its key stays in the list
    // with an empty one.
    void shortcutsFollowThePlace()
    {
        Mailbox box;
        QList<Command> list = Palette::commands(box, [] {});
        QCOMPARE(shortcutOf(list, u"Compose"_s), u"C"_s);
        QCOMPARE(shortcutOf(list, u"New Event"_s), QString());
        QCOMPARE(shortcutOf(list, u"Show All Accounts"_s), u"⌘0"_s);
        QCOMPARE(shortcutOf(list, u"Check for New Mail"_s), u"⌥⌘R"_s);
        box.setFolder(Folder::calendar);
        list = Palette::commands(box, [] {});
        QCOMPARE(shortcutOf(list, u"Compose"_s), QString());
        QCOMPARE(shortcutOf(list, u"New Event"_s), u"N"_s);
        QCOMPARE(shortcutOf(list, u"Go to Today"_s), u"T"_s);
        QCOMPARE(shortcutOf(list, u"Month View"_s), u"M"_s);
    }

    void wording_data()
    {
        QTest::addColumn<bool>("flagged");
        QTest::addColumn<QStringList>("expected");
        // The same three commands change their titles with the message's state, so each row
        // expects the opposite wording of the other.
        QTest::newRow("starred, unread, muted") << true << QStringList{u"Unstar"_s, u"Mark Read"_s, u"Unmute Conversation"_s};
        QTest::newRow("plain") << false << QStringList{u"Star"_s, u"Mark Unread"_s, u"Mute Conversation"_s};
    }
    void wording()
    {
        QFETCH(bool, flagged);
        QFETCH(QStringList, expected);
        const Mail mail = message(flagged ? QSet<QString>{u"INBOX"_s, u"STARRED"_s, u"UNREAD"_s} : QSet<QString>{u"INBOX"_s});
        // Muting is not a label on the mail. It is kept in the preferences under the account and
        // thread, joined by a slash.
        if (flagged)
            Prefs::shared().setMutedThreads({mail.account + u"/t1"_s});
        Mailbox box;
        box.setMails({mail});
        box.setSelected(mail.id());
        const QStringList list = titles(Palette::commands(box, [] {}));
        for (const QString &title : expected)
            QVERIFY2(list.contains(title), qPrintable(title));
        // The message group, in the table's order.
        const qsizetype reply = list.indexOf(u"Reply"_s);
        // These seven titles read the same for the flagged and the plain message, so one expected
        // list serves both data rows.
        QCOMPARE(list.mid(reply, 7), (QStringList{u"Reply"_s, u"Reply All"_s, u"Forward"_s, u"Archive"_s, u"Move to Trash"_s,
                                                  u"Report Spam"_s, u"Show Original"_s}));
        QCOMPARE(list.at(list.indexOf(u"Schedule a Meeting"_s) + 1), u"Snooze…"_s);
        // Just the beginning is compared, since the rest of the title is not fixed by this test.
        QVERIFY(list.at(list.indexOf(u"Snooze…"_s) + 1).startsWith(u"Snooze Until "_s));
        // A message is selected, so the command is missing because `init()` switched AI off.
        QVERIFY(!list.contains(u"Find Tasks"_s));
    }

    void tenAccounts()
    {
        Mailbox box;
        QList<Account> accounts;
        for (int i = 1; i <= 10; ++i) {
            Account account;
            // The titles are made from the address and not from the name set next to it, as the
            // lookups below show.
            account.email = u"a%1@x.example"_s.arg(i);
            account.name = u"Name %1"_s.arg(i);
            accounts.append(account);
        }
        box.setAccounts(accounts);
        const QList<Command> list = Palette::commands(box, [] {});
        QCOMPARE(shortcutOf(list, u"Show Only a1@x.example"_s), u"⌘1"_s);
        QCOMPARE(shortcutOf(list, u"Show Only a9@x.example"_s), u"⌘9"_s);
        // Digits run out at nine, and 0 already stands for all accounts. The tenth account still
        // gets its row, but without a key.
        QCOMPARE(shortcutOf(list, u"Show Only a10@x.example"_s), QString());
        QCOMPARE(titles(list).filter(u"Show Only "_s).size(), 10);
    }

    void aiCommandsNeedTheirJob()
    {
        // The Ask rows follow the chat's own rule; here, as outside the demo mailbox, its provider.
        Palette::hooks().asking = [] { return Prefs::shared().provider(AIFeature::ask) != AIProvider::off; };
        Prefs::shared().setAiEnabled(true);
        // Two jobs get a provider and the briefing gets none, so AI being on is not enough to
        // bring its command into the table.
        Prefs::shared().setAiJobs({{u"ask"_s, u"claude"_s}, {u"tasks"_s, u"claude"_s}});
        Mailbox box;
        QStringList list = titles(Palette::commands(box, [] {}));
        QVERIFY(list.contains(u"Ask Your Inbox"_s));
        QVERIFY(!list.contains(u"Today's Briefing"_s));
        QVERIFY(!list.contains(u"Find Tasks"_s)); // no message
        const Mail mail = message({u"INBOX"_s});
        box.setMails({mail});
        box.setSelected(mail.id());
        // The table is a snapshot, so it must be built again to take in the message selected
        // since.
        list = titles(Palette::commands(box, [] {}));
        QVERIFY(list.contains(u"Find Tasks"_s));

        // The Ask row: two words or more, after the whole table.
        QCOMPARE(Palette::withAsk(box, [] {}, u"  find   invoices "_s).last().title, u"Ask your inbox: find   invoices"_s);
        // Outer blanks are dropped first, so this is one word and adds no row to the table. In the
        // check above, the three blanks between the words are kept in the title.
        QCOMPARE(Palette::withAsk(box, [] {}, u"  find  "_s).size(), list.size());
        // The hook reads the preferences at each call, so switching AI off removes the Ask row at
        // once and the table's last command is last again.
        Prefs::shared().setAiEnabled(false);
        QCOMPARE(Palette::withAsk(box, [] {}, u"find invoices"_s).last().title, u"Check for New Mail"_s);
        // The hooks outlive this test, so the rule set above is taken out again.
        Palette::hooks().asking = {};
    }

    // The list the view shows: the highlight stays on the list, a new query starts it
    // again at the top, and Return with nothing to run leaves the palette open.
    void paletteList()
    {
        Mailbox box;
        // Opened first so that the check after `runPicked()` can show that the palette was left
        // open.
        box.setPalette(true);
        PaletteList list(box);
        QCOMPARE(list.rows().size(), 18);
        // The highlight stops at both ends instead of wrapping: -1 from the top stays at 0, and
        // 100 ends at 17, the last of 18 rows.
        list.move(-1);
        QCOMPARE(list.pick(), 0);
        list.move(100);
        QCOMPARE(list.pick(), 17);
        // The highlight was at 17 and goes back to 0. "Go to Today" leads because it comes before
        // the other titles with this beginning in the table.
        list.setQuery(u"go to"_s);
        QCOMPARE(list.pick(), 0);
        QCOMPARE(list.shown().first().title, u"Go to Today"_s);
        list.setQuery(u"zz"_s);
        QVERIFY(list.rows().isEmpty());
        // With no rows the highlight stays at 0, which then points at nothing, so `runPicked()`
        // has to cope with an index that has no row.
        list.move(1);
        QCOMPARE(list.pick(), 0);
        list.runPicked();
        QVERIFY(box.palette());
        // Shortcut texts as this desktop writes them.
        list.setQuery(u"check"_s);
        // The table itself holds "⌥⌘R" for this command. The row made for the view turns the
        // symbols into the names Ctrl and Alt.
        QCOMPARE(list.rows().first().toMap().value(u"shortcut"_s).toString(), u"Ctrl+Alt+R"_s);
    }

    // The palette closes first; the command runs on a later turn, on the message that was
    // current when its table was built, even when another is opened meanwhile.
    void runsAfterClosingOnTheMessageOfTheMoment()
    {
        Mailbox &box = Mailbox::shared();
        box.loadDemo();
        // A copy from before the command runs. It supplies the ids and the old state, and does not
        // follow later changes in the box.
        const QList<Mail> inbox = box.visible();
        QVERIFY(inbox.size() >= 2);
        box.setSelected(inbox.at(0).id());
        box.setPalette(true);
        PaletteList list(box);
        // The title is Mark Read or Mark Unread depending on the demo message, so the test checks
        // the common beginning and later a flip of the state.
        list.setQuery(u"Mark"_s);
        const QString title = list.shown().first().title;
        QVERIFY(title.startsWith(u"Mark "_s));
        const bool wasUnread = inbox.at(0).unread();
        list.runPicked();
        QVERIFY(!box.palette());
        // Another message is opened before the command's turn comes.
        box.setSelected(inbox.at(1).id());
        // Looks the first message up in the box at each call, because the copy in `inbox` would
        // keep showing the old state.
        auto row = [&] {
            for (const Mail &mail : box.mails())
                if (mail.id() == inbox.at(0).id())
                    return mail;
            return Mail{};
        };
        // No events have been handled since `runPicked()`, so the message must be unchanged. The
        // next line lets the event loop run until the state flips; had the command followed the
        // new selection, this message would not change.
        QCOMPARE(row().unread(), wasUnread);
        QTRY_COMPARE(row().unread(), !wasUnread);
    }

    // The commands that change the place close the Ask tab before they do, or the tab
    // would stay over the place they show.
    void placesCloseTheAskTabFirst_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<Folder>("place");
        QTest::newRow("calendar") << u"Calendar"_s << Folder::calendar;
        QTest::newRow("today") << u"Go to Today"_s << Folder::calendar;
        QTest::newRow("a folder") << u"Go to Starred"_s << Folder::starred;
    }
    void placesCloseTheAskTabFirst()
    {
        QFETCH(QString, title);
        QFETCH(Folder, place);
        Mailbox &box = Mailbox::shared();
        box.loadDemo();
        // Starting from the inbox makes each of the three commands a real change of place, which
        // the recorded "place" relies on.
        box.setFolder(Folder::inbox);
        QStringList calls;
        box.hooks.closeChat = [&] { calls << u"close"_s; };
        // The hook has to move the folder itself, as the test expects the place to change. Go to
        // Today gets the same function, so it too records "calendar".
        Palette::hooks().calendar = [&] {
            calls << u"calendar"_s;
            box.setFolder(Folder::calendar);
        };
        Palette::hooks().today = Palette::hooks().calendar;
        // Passing `this` as the context is what lets `disconnect(this)` remove the connection
        // below.
        connect(&box, &Mailbox::folderChanged, this, [&] { calls << u"place"_s; });
        // The command is run directly and not through `PaletteList`, so nothing is deferred and
        // the calls are complete after the loop.
        for (const Command &command : Palette::commands(box, [] {}))
            if (command.title == title)
                command.run();
        // The connection and the three hooks refer to the local `calls`, so all are removed before
        // the function ends; the box and the hooks live on.
        box.disconnect(this);
        box.hooks.closeChat = nullptr;
        Palette::hooks().calendar = nullptr;
        Palette::hooks().today = nullptr;
        // `value(0)` gives an empty string when nothing was recorded, so a title that matches no
        // command fails the comparison instead of stopping the program.
        QCOMPARE(calls.value(0), u"close"_s);
        QVERIFY(calls.contains(u"place"_s));
        QCOMPARE(box.folder(), place);
        // The mailbox is shared, so the next data row or test finds it in the inbox again.
        box.setFolder(Folder::inbox);
    }
};

// The palette's table, ranking and list are tested as data, so no GUI application is set up.
QTEST_GUILESS_MAIN(PaletteTest)
#include "tst_palette.moc"
