// The keyboard model's decisions over rows of state: when single keys are off, what a
// key does with and without a current message or a multi-selection, and what Escape and
// the window's Escape monitor close, in their order.
#include "views/main/Keys.h"

#include <QTest>

using Keys::Act;
using Keys::Close;
using Keys::Monitor;
using Keys::State;

// Feeds rows of State to the static decision functions of Keys and compares what they return; no
// window or key event takes part. Each row starts from the same base state and changes only what
// its case is about, so the order of precedence shows in rows that set several flags at once. The
// metatype declarations let State, EscapeEvent and the result enums travel through Qt Test's data
// columns, which store values by their meta-type, and so they stand before the tests that use
// them.
Q_DECLARE_METATYPE(Keys::State)
Q_DECLARE_METATYPE(Keys::Act)
Q_DECLARE_METATYPE(Keys::Close)
Q_DECLARE_METATYPE(Keys::Monitor)
Q_DECLARE_METATYPE(Keys::EscapeEvent)

namespace {

// Builds a default State with a current message and then applies the edit. The edit runs last, so
// a row can also take the current message away again.
State with(const std::function<void(State &)> &edit)
{
    State state;
    state.current = true;
    edit(state);
    return state;
}

const State plain = with([](State &) {});

} // namespace

// Qt Test runs each slot once for every row of the slot with the same name and _data at its end;
// routedCharacters has no table and runs once.
class KeysTest : public QObject {
    Q_OBJECT

private slots:
    // Off means that something else has the keyboard, such as a draft, an overlay or a text field.
    // One flag is enough, so each of these rows sets a single one.
    void off_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("off");
        QTest::newRow("nothing covers the list") << plain << false;
        QTest::newRow("a draft is open") << with([](State &s) { s.draft = true; }) << true;
        QTest::newRow("the palette") << with([](State &s) { s.palette = true; }) << true;
        QTest::newRow("the shortcut sheet") << with([](State &s) { s.shortcuts = true; }) << true;
        QTest::newRow("the raw source") << with([](State &s) { s.original = true; }) << true;
        QTest::newRow("the briefing") << with([](State &s) { s.briefing = true; }) << true;
        QTest::newRow("the Ask chat with a provider") << with([](State &s) { s.ask = true; }) << true;
        QTest::newRow("a visible text field has the keys") << with([](State &s) { s.textFocus = true; }) << true;
        // An event draft turns the keys off only over the list. With the calendar showing, the
        // same flag leaves them on.
        QTest::newRow("an event draft over the list") << with([](State &s) { s.eventEditing = true; }) << true;
        QTest::newRow("an event draft in the calendar")
            << with([](State &s) { s.eventEditing = true; s.calendar = true; }) << false;
        // The user's single-key setting does not count as off, because "?" must go on working.
        // decide() applies that setting itself, key by key.
        QTest::newRow("single keys turned off alone") << with([](State &s) { s.singleKeys = false; }) << false;
        QTest::newRow("a multi-selection alone") << with([](State &s) { s.picked = 3; }) << false;
    }
    void off()
    {
        QFETCH(State, state);
        QFETCH(bool, off);
        QCOMPARE(Keys::off(state), off);
    }

    // A decision has two parts: used tells whether the key is taken, act what is to happen. Used
    // with Act::none swallows the key without doing anything, while not used lets it pass on.
    void decide_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("used");
        QTest::addColumn<Act>("act");
        const State none = with([](State &s) { s.current = false; });
        const State three = with([](State &s) { s.picked = 3; });
        const State one = with([](State &s) { s.picked = 1; });
        const State keysOff = with([](State &s) { s.singleKeys = false; });
        const State sheet = with([](State &s) { s.shortcuts = true; });
        const State typing = with([](State &s) { s.textFocus = true; });

        QTest::newRow("j moves down") << plain << "j" << true << Act::next;
        QTest::newRow("k moves up") << plain << "k" << true << Act::previous;
        QTest::newRow("c composes") << plain << "c" << true << Act::compose;
        QTest::newRow("r replies") << plain << "r" << true << Act::reply;
        // The preference changes only what "r" means; "a" replies to all without it.
        QTest::newRow("r replies to all by preference") << with([](State &s) { s.replyAll = true; }) << "r" << true << Act::replyAll;
        QTest::newRow("a replies to all") << plain << "a" << true << Act::replyAll;
        QTest::newRow("e archives") << plain << "e" << true << Act::archive;
        QTest::newRow("s stars") << plain << "s" << true << Act::star;
        QTest::newRow("u toggles read") << plain << "u" << true << Act::toggleRead;
        QTest::newRow("# trashes") << plain << "#" << true << Act::trash;
        QTest::newRow("! reports spam") << plain << "!" << true << Act::spam;
        QTest::newRow("b snoozes") << plain << "b" << true << Act::snooze;
        QTest::newRow("? shows the shortcuts") << plain << "?" << true << Act::showShortcuts;
        // "d" is one of the routed characters, but with the list showing decide() lets it pass.
        QTest::newRow("calendar keys are not the list's") << plain << "d" << false << Act::none;
        QTest::newRow("other characters pass") << plain << "x" << false << Act::none;
        // The key must match as a whole: "jj" is not read as "j".
        QTest::newRow("two characters pass") << plain << "jj" << false << Act::none;

        // Keys that act on a message are still taken when there is none, so they do not reach
        // anything else. Moving needs no current message and works as before.
        QTest::newRow("nothing selected: e is used, nothing happens") << none << "e" << true << Act::none;
        QTest::newRow("nothing selected: b opens no picker") << none << "b" << true << Act::none;
        QTest::newRow("nothing selected: j still moves") << none << "j" << true << Act::next;

        // With three picked, the keys that have a form for many messages switch to it, for
        // instance archive to archivePicked.
        QTest::newRow("three picked: e archives them") << three << "e" << true << Act::archivePicked;
        QTest::newRow("three picked: # trashes them") << three << "#" << true << Act::trashPicked;
        QTest::newRow("three picked: ! reports them") << three << "!" << true << Act::spamPicked;
        QTest::newRow("three picked: s stars them") << three << "s" << true << Act::starPicked;
        QTest::newRow("three picked: u toggles them") << three << "u" << true << Act::toggleReadPicked;
        // Replying and snoozing have no form for several messages. The key is taken but does not
        // fall back to the current message.
        QTest::newRow("three picked: r is used, does nothing") << three << "r" << true << Act::none;
        QTest::newRow("three picked: a is used, does nothing") << three << "a" << true << Act::none;
        QTest::newRow("three picked: b is used, does nothing") << three << "b" << true << Act::none;
        QTest::newRow("three picked: j moves") << three << "j" << true << Act::next;
        // A single pick does not count as a multi-selection here: the key acts on the current
        // message, not on the picked one.
        QTest::newRow("one picked: e archives the current") << one << "e" << true << Act::archive;

        // With the setting off the key is not taken at all, unlike the rows above where it is used
        // to no effect.
        QTest::newRow("single keys off: e passes") << keysOff << "e" << false << Act::none;
        QTest::newRow("single keys off: ? still works") << keysOff << "?" << true << Act::showShortcuts;
        // An open sheet counts as off, and off is stronger than the exception for "?": even that
        // key passes.
        QTest::newRow("sheet open: ? passes") << sheet << "?" << false << Act::none;
        QTest::newRow("sheet open: j passes") << sheet << "j" << false << Act::none;
        QTest::newRow("typing: j passes") << typing << "j" << false << Act::none;
        QTest::newRow("draft open: ? passes") << with([](State &s) { s.draft = true; }) << "?" << false << Act::none;
    }
    void decide()
    {
        QFETCH(State, state);
        QFETCH(QString, key);
        QFETCH(bool, used);
        QFETCH(Act, act);
        const Keys::Decision decision = Keys::decide(state, key);
        // Both parts are compared, since Act::none alone cannot tell a swallowed key from one that
        // passes.
        QCOMPARE(decision.used, used);
        QCOMPARE(decision.act, act);
    }

    // One Escape closes one thing, the first that applies. Over the list the order is shortcut
    // sheet, picks, sender card, then the message pane; in the calendar it is pending delete, then
    // selected event. An open event draft stops the search in both places.
    void escape_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<Close>("close");
        // The pane is the answer when nothing else is open, so the caller has to cope with there
        // being no full-width message to close.
        QTest::newRow("nothing open: the full-width message, if any")
            << with([](State &) {}) << Close::pane;
        // Picks and the calendar are set as well, to show that the sheet comes before either of
        // them.
        QTest::newRow("the shortcut sheet first")
            << with([](State &s) { s.shortcuts = true; s.picked = 2; s.calendar = true; }) << Close::shortcuts;
        QTest::newRow("a multi-selection before the sender card")
            << with([](State &s) { s.picked = 2; s.profile = true; }) << Close::picked;
        // Unlike in decide(), where one pick leaves the keys on the current message, Escape clears
        // even a single pick.
        QTest::newRow("a single pick is still a pick") << with([](State &s) { s.picked = 1; }) << Close::picked;
        QTest::newRow("the sender card") << with([](State &s) { s.profile = true; }) << Close::profile;
        QTest::newRow("calendar: a pending delete first")
            << with([](State &s) { s.calendar = true; s.confirmDelete = true; s.eventSelected = true; }) << Close::confirmDelete;
        QTest::newRow("calendar: then the selected event")
            << with([](State &s) { s.calendar = true; s.eventSelected = true; }) << Close::eventSelection;
        // The editor wins over the selected event, so Escape does not drop the selection under an
        // open draft.
        QTest::newRow("calendar: the editor open passes it on")
            << with([](State &s) { s.calendar = true; s.eventSelected = true; s.eventEditing = true; }) << Close::nothing;
        QTest::newRow("an event draft over the list hides what is behind")
            << with([](State &s) { s.eventEditing = true; s.picked = 2; s.profile = true; }) << Close::nothing;
        // The picks belong to the list behind the calendar, so they are left as they are.
        QTest::newRow("calendar: picks are not the calendar's")
            << with([](State &s) { s.calendar = true; s.picked = 2; }) << Close::nothing;
    }
    void escape()
    {
        QFETCH(State, state);
        QFETCH(Close, close);
        QCOMPARE(Keys::escapeTarget(state), close);
    }

    // The monitor closes the draft only when the draft is what the Escape is meant for. Each row
    // that passes starts from the closing case and changes one thing, either in the state or in
    // the event, so each condition is shown to be enough by itself.
    void monitor_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<Keys::EscapeEvent>("event");
        QTest::addColumn<Monitor>("monitor");
        const State draft = with([](State &s) { s.draft = true; });
        // The default event stands for a plain Escape in the composer body of the main window,
        // with no sheet attached and no input method composing.
        const Keys::EscapeEvent body;
        // Does for events what with() does for states: takes the default and changes only what the
        // row names.
        const auto event = [](const std::function<void(Keys::EscapeEvent &)> &edit) {
            Keys::EscapeEvent e;
            edit(e);
            return e;
        };
        QTest::newRow("composer body: closes the draft") << draft << body << Monitor::closeDraft;
        QTest::newRow("single-line field: left to the field")
            << draft << event([](auto &e) { e.fieldEditor = true; }) << Monitor::pass;
        QTest::newRow("input method composing: left to it")
            << draft << event([](auto &e) { e.markedText = true; }) << Monitor::pass;
        // An overlay above the draft comes first, so Escape must not close the draft lying
        // underneath.
        QTest::newRow("draft under the palette: the palette's")
            << with([](State &s) { s.draft = true; s.palette = true; }) << body << Monitor::pass;
        QTest::newRow("draft under the briefing") << with([](State &s) { s.draft = true; s.briefing = true; }) << body
                                                  << Monitor::pass;
        QTest::newRow("Shift held") << draft << event([](auto &e) { e.plain = false; }) << Monitor::pass;
        QTest::newRow("another window") << draft << event([](auto &e) { e.mainWindow = false; }) << Monitor::pass;
        QTest::newRow("a sheet attached") << draft << event([](auto &e) { e.sheet = true; }) << Monitor::pass;
        // Without a draft the result is Monitor::escape, which hands the key over instead of
        // naming what to close; that choice is escapeTarget()'s.
        QTest::newRow("no draft: the key model's Escape") << plain << body << Monitor::escape;
        // Two drafts are open here, and the message draft must not be closed by an Escape pressed
        // over the event draft.
        QTest::newRow("an event draft over the composer: not the message draft")
            << with([](State &s) { s.draft = true; s.eventEditing = true; }) << body << Monitor::pass;
        // There is no draft here either, but the open sheet turns the keys off, and so the monitor
        // passes instead of answering escape.
        QTest::newRow("keys off: left alone") << with([](State &s) { s.shortcuts = true; }) << body << Monitor::pass;
    }
    void monitor()
    {
        QFETCH(State, state);
        QFETCH(Keys::EscapeEvent, event);
        QFETCH(Monitor, monitor);
        QCOMPARE(Keys::monitorTarget(state, event), monitor);
    }

    // The string holds the list's keys from the table of decide() and also d, w, m, t and n. Being
    // routed says only that a character is worth a decision, not that it will be used.
    void routedCharacters()
    {
        for (const QChar c : QStringLiteral("jkecrsua#bdwmtn!?"))
            QVERIFY(Keys::routed(QString(c)));
        // Matching is by exact case and a single character: "J" fails although "j" is routed, "jk"
        // fails although both its letters are, and empty text is refused too.
        for (const char *other : {"x", "J", "", "jk", "1"})
            QVERIFY(!Keys::routed(QLatin1String(other)));
    }
};

QTEST_GUILESS_MAIN(KeysTest)
#include "tst_keys.moc"
