/*
 * Checks the menu bar's rules, most of them as plain functions of a small state value: whether a
 * command is enabled and what it acts on. Other tests walk the command table for duplicate ids and
 * shortcuts, and join it by command id to the shortcut card, so a key changed in one place fails
 * until the other follows. The start time proposed for a new event is checked in a fixed time
 * zone. The last test runs a live object, which reads its state through one callback and hands the
 * id and target to another.
 */
#include "views/app/MenuCommands.h"
#include "views/settings/ShortcutTable.h"

#include <QKeySequence>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using Target = MenuCommands::Target;
using State = MenuCommands::State;
// QTest keeps its column values as meta types, so both types are declared before `addColumn()` and
// `QFETCH` use them.
Q_DECLARE_METATYPE(MenuCommands::State)
Q_DECLARE_METATYPE(MenuCommands::Target)

namespace {

// The three flags are positional: current message, open draft, calendar. Fields of `State` not set
// here keep their defaults.
State make(int picked, bool current, bool draft, bool calendar, int accounts)
{
    State state;
    state.picked = picked;
    state.hasCurrent = current;
    state.draftOpen = draft;
    state.calendarPlace = calendar;
    state.accounts = accounts;
    return state;
}

} // namespace

// Each `_data` function fills the table for the test of the same name; the tests share no state of
// their own.
class TestMenuCommands : public QObject {
    Q_OBJECT

private slots:
    void targets_data()
    {
        // Enabled and target are separate answers. Several rows below expect a command that is
        // enabled and still has the target `Nothing`.
        QTest::addColumn<QString>("id");
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<Target>("target");
        const State one = make(1, true, false, false, 2);
        // A current message is set as well, so a refusal with two picked comes from the number
        // picked and not from a missing message.
        const State two = make(2, true, false, false, 2);
        const State none = make(0, false, false, false, 2);
        // Nothing is picked but a message is still current behind the draft, which is why some
        // commands can go on acting on it.
        const State draft = make(0, true, true, false, 2);
        const State calendar = make(0, true, false, true, 2);
        QTest::newRow("reply on one") << "reply" << one << true << Target::Current;
        // Reply needs a single message, so two picked disable it although one is current. Archive
        // and spam take the whole selection, while mute and print are refused like reply.
        QTest::newRow("reply with two picked") << "reply" << two << false << Target::Nothing;
        QTest::newRow("archive with two picked") << "archive" << two << true << Target::Picked;
        QTest::newRow("spam with two picked") << "spam" << two << true << Target::Picked;
        QTest::newRow("mute with two picked") << "mute" << two << false << Target::Nothing;
        QTest::newRow("print with two picked") << "print" << two << false << Target::Nothing;
        // With no message at all the item stays enabled; just the target says there is nothing to
        // act on.
        QTest::newRow("archive without a message") << "archive" << none << true << Target::Nothing;
        // An open draft takes the target away from star and mute but leaves them enabled. Print,
        // original and meeting keep the current message.
        QTest::newRow("star while composing") << "star" << draft << true << Target::Nothing;
        QTest::newRow("mute while composing") << "mute" << draft << true << Target::Nothing;
        QTest::newRow("print while composing") << "print" << draft << true << Target::Current;
        QTest::newRow("original while composing") << "original" << draft << true << Target::Current;
        QTest::newRow("meeting while composing") << "meeting" << draft << true << Target::Current;
        // The calendar disables message commands even though a message is still current. Checking
        // mail concerns the whole app and goes on working there.
        QTest::newRow("reply in the calendar") << "reply" << calendar << false << Target::Nothing;
        QTest::newRow("meeting in the calendar") << "meeting" << calendar << false << Target::Nothing;
        QTest::newRow("check mail in the calendar") << "checkMail" << calendar << true << Target::App;
        QTest::newRow("check mail without accounts") << "checkMail" << make(0, false, false, false, 0) << true << Target::Nothing;
        QTest::newRow("account 2 of 2") << "account2" << one << true << Target::App;
        // The number is held against the account count: 2 of 2 has a target, 3 of 2 has none, and
        // the item stays enabled either way.
        QTest::newRow("account 3 of 2") << "account3" << one << true << Target::Nothing;
        QTest::newRow("all accounts") << "allAccounts" << none << true << Target::App;
        QTest::newRow("palette while composing") << "palette" << draft << true << Target::App;
        QTest::newRow("updates off") << "checkForUpdates" << one << false << Target::Nothing;
    }
    void targets()
    {
        QFETCH(QString, id);
        QFETCH(State, state);
        QFETCH(bool, enabled);
        QFETCH(Target, target);
        QCOMPARE(MenuCommands::isEnabled(id, state), enabled);
        QCOMPARE(MenuCommands::target(id, state), target);
    }

    void tableHasTheMenusAndShortcuts()
    {
        QStringList titles;
        QHash<QString, QString> shortcuts;
        QSet<QString> ids;
        for (const MenuCommands::Menu &menu : MenuCommands::table()) {
            titles.append(menu.title);
            for (const MenuCommands::Item &item : menu.items) {
                // Items without an id are skipped, since a second one would otherwise fail the
                // check for duplicate ids.
                if (item.id.isEmpty())
                    continue;
                // Ids must be unique because they are the lookup key for the card test below,
                // where a repeated id would overwrite the first one's shortcut.
                QVERIFY2(!ids.contains(item.id), qPrintable(item.id));
                ids.insert(item.id);
                if (!item.shortcut.isEmpty()) {
                    // Qt treats a key sequence held by two active items as ambiguous, so a repeat
                    // would keep both from simply firing.
                    QVERIFY2(!shortcuts.contains(item.shortcut), qPrintable(item.shortcut));
                    shortcuts.insert(item.shortcut, item.title);
                }
            }
        }
        const QStringList added{QStringLiteral("Message"), QStringLiteral("Calendar"), QStringLiteral("Accounts")};
        // The three menus must follow each other directly in this order; what stands before or
        // after them is left open.
        QVERIFY(titles.indexOf(added[0]) + 1 == titles.indexOf(added[1]) && titles.indexOf(added[1]) + 1 == titles.indexOf(added[2]));
        QCOMPARE(shortcuts.value(QStringLiteral("Ctrl+Shift+R")), QStringLiteral("Reply All"));
        QCOMPARE(shortcuts.value(QStringLiteral("Ctrl+Backspace")), QStringLiteral("Move to Trash"));
        QCOMPARE(shortcuts.value(QStringLiteral("Ctrl+Alt+R")), QStringLiteral("Check for New Mail"));
        QCOMPARE(shortcuts.value(QStringLiteral("Ctrl+9")), QStringLiteral("Account 9"));
        QCOMPARE(shortcuts.value(QStringLiteral("Ctrl+0")), QStringLiteral("All Accounts"));
    }

    // The shortcut card's "Menus" rows against the keys the menu bar binds: each row names
    // the menu commands whose keys it shows, so the card never promises a key that does
    // something else or nothing.
    void shortcutCardShowsTheMenuKeys_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("ids"); // the commands, in the order the row lists their keys
        // The action text serves twice, as the name of the test row and as the text to find on the
        // card.
        const auto row = [](const char *action, QStringList ids) { QTest::newRow(action) << QString::fromUtf8(action) << ids; };
        row("New message", {"compose"});
        row("Reply", {"reply"});
        row("Reply all", {"replyAll"});
        row("Forward", {"forward"});
        row("Archive", {"archive"});
        row("Mark as unread", {"toggleRead"});
        row("Star", {"star"});
        row("Move to trash", {"trash"});
        row("Report spam", {"spam"});
        row("Mute conversation", {"mute"});
        row("Print or save as PDF", {"print"});
        row("Check for new mail", {"checkMail"});
        row("All accounts", {"allAccounts"});
        // The card shows this run by its ends, so the two ids are the first and last of the nine
        // account commands.
        row("One account", {"account1", "account9"});
        row("Command palette", {"palette"});
        row("Settings", {"settings"});
        row("Search", {"search"});
    }
    void shortcutCardShowsTheMenuKeys()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, ids);
        QHash<QString, QString> bound;
        // Items without an id all land under the empty key and overwrite each other, which does no
        // harm because no empty id is looked up.
        for (const MenuCommands::Menu &menu : MenuCommands::table())
            for (const MenuCommands::Item &item : menu.items)
                bound.insert(item.id, item.shortcut);
        const ShortcutTable::Group &menus = ShortcutTable::groups().first();
        QCOMPARE(menus.title, QStringLiteral("Menus"));
        // Rows are found by their exact action text, so rewording one on the card fails the next
        // check until the data above follows.
        const auto found = std::find_if(menus.rows.begin(), menus.rows.end(),
                                        [&](const ShortcutTable::Row &row) { return row.action == action; });
        QVERIFY(found != menus.rows.end());
        // "Ctrl+1 – Ctrl+9" names the first and the last of a run.
        const QStringList keys = found->keys.split(QRegularExpression(QStringLiteral("  | – ")));
        // Keys are split at two blanks or at a dash with blanks around it. "Ctrl+1 – Ctrl+9" gives
        // two keys, to be matched in order with `account1` and `account9`.
        QCOMPARE(keys.size(), ids.size());
        for (int i = 0; i < ids.size(); ++i) {
            // Checked before the comparison, because two empty sequences would count as equal and
            // hide a command that has no key.
            QVERIFY2(!bound.value(ids[i]).isEmpty(), qPrintable(ids[i]));
            // Parsing both sides compares the keys and not their spelling, and the portable form
            // does not depend on the desktop's language.
            QCOMPARE(QKeySequence(keys[i], QKeySequence::PortableText), QKeySequence(bound.value(ids[i]), QKeySequence::PortableText));
        }
    }

    // Every row of the card's "Menus" group is one of the rows checked above.
    void shortcutCardChecksEveryMenuRow()
    {
        const ShortcutTable::Group &menus = ShortcutTable::groups().first();
        // The number equals the 17 data rows above. A new row on the card fails here until it gets
        // a data row of its own.
        QCOMPARE(menus.rows.size(), 17);
        // The position is the card's order, counted from 0. The data above lists the same rows in
        // a slightly different order.
        QCOMPARE(menus.rows[14].action, QStringLiteral("Search"));
    }

    void newEventStart_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<bool>("monthView");
        QTest::addColumn<QString>("start");
        // A start today is rounded up to the next full hour, here from 10:20 to 11:00.
        QTest::newRow("today, 10:20") << "2026-03-10T10:20:00" << "2026-03-10T00:00:00" << false << "2026-03-10T11:00:00";
        // A time exactly on the hour is kept, not pushed to 11:00, and the anchor's 15:00 plays no
        // part.
        QTest::newRow("today, on the hour") << "2026-03-10T10:00:00" << "2026-03-10T15:00:00" << false << "2026-03-10T10:00:00";
        // Fractions of a second must be dropped before rounding up, or 10:00:00.500 would turn
        // into 11:00.
        QTest::newRow("today, half a second past") << "2026-03-10T10:00:00.500" << "2026-03-10T00:00:00" << false << "2026-03-10T10:00:00";
        // Rounding up may cross midnight, so the date has to move along with the hour.
        QTest::newRow("today, late evening") << "2026-03-10T23:30:00" << "2026-03-10T00:00:00" << false << "2026-03-11T00:00:00";
        // Any day but today starts at 09:00, and the anchor gives the date but not its 18:00.
        QTest::newRow("another day") << "2026-03-10T10:20:00" << "2026-03-12T18:00:00" << false << "2026-03-12T09:00:00";
        // In the month view an anchor in the current month counts as today, so the 25th is
        // ignored. In another month the anchor's own day is used.
        QTest::newRow("month view, this month") << "2026-03-10T10:20:00" << "2026-03-25T00:00:00" << true << "2026-03-10T11:00:00";
        // Berlin changes to summer time between the two dates, so a start worked out with the
        // offset of `now` would miss 09:00 by an hour.
        QTest::newRow("month view, next month") << "2026-03-10T10:20:00" << "2026-04-02T00:00:00" << true << "2026-04-02T09:00:00";
        QTest::newRow("week view, another day of the week") << "2026-03-10T10:20:00" << "2026-03-11T00:00:00" << false << "2026-03-11T09:00:00";
    }
    void newEventStart()
    {
        QFETCH(QString, now);
        QFETCH(QString, anchor);
        QFETCH(bool, monthView);
        QFETCH(QString, start);
        const QTimeZone zone("Europe/Berlin");
        auto at = [&](const QString &text) {
            QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
            // The parsed text carries no zone. Setting one keeps the date and clock time and
            // changes the instant they stand for, which makes the rows independent of the
            // machine's zone.
            time.setTimeZone(zone);
            return time;
        };
        QCOMPARE(MenuCommands::newEventStart(at(now), at(anchor), monthView, zone), at(start));
    }

    void triggerHandsTheTargetOn()
    {
        MenuCommands commands;
        State state = make(3, true, false, false, 1);
        // The callback captures `state` by reference, so the change made further down is seen by
        // the next `trigger()`.
        commands.stateSource = [&] { return state; };
        QList<std::pair<QString, Target>> done;
        commands.perform = [&](const QString &id, Target target) { done.append({id, target}); };
        commands.trigger(QStringLiteral("archive"));
        // Three messages are picked, so reply is disabled and must not reach `perform`. The same
        // call passes once nothing is picked and the current message counts.
        commands.trigger(QStringLiteral("reply"));
        state.picked = 0; // the state is read again when the command runs
        commands.trigger(QStringLiteral("reply"));
        commands.trigger(QStringLiteral("checkForUpdates"));
        // Of the four calls two arrive: archive with the picked messages and the second reply. The
        // disabled first reply and the update check leave no entry.
        QCOMPARE(done, (QList<std::pair<QString, Target>>{{QStringLiteral("archive"), Target::Picked},
                                                           {QStringLiteral("reply"), Target::Current}}));
    }
};

QTEST_GUILESS_MAIN(TestMenuCommands)
#include "tst_menucommands.moc"
