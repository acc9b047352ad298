#pragma once

#include <QString>

#include <functional>

class Mailbox;
class QObject;
class QKeyEvent;
class QWindow;

// The keyboard model of the main window: single keys on the selected message or the
// picked rows, Escape closing one thing at a time, and the checks that keep them off
// while something covers the list or the user types. The decisions are pure functions
// of a snapshot of the state, so that they can be tested row by row; the rest reads the
// snapshot from the shared objects and carries the decision out. Main thread.
namespace Keys {

// Everything the key decisions look at.
struct State {
    bool draft = false;      // a draft is open in the composer
    bool palette = false;    // the command palette is shown
    bool shortcuts = false;  // the keyboard-shortcut sheet is shown
    bool original = false;   // the raw-source sheet is shown
    bool briefing = false;   // the morning briefing is shown
    bool ask = false;        // the Ask chat is open with an Ask provider
    bool textFocus = false;  // a visible text field or text view of the main window has the keys
    bool singleKeys = true;  // the preference
    bool replyAll = false;   // the preference: r replies to all
    int picked = 0;          // ids in the multi-selection
    bool current = false;    // a message is selected and found
    bool calendar = false;   // the current place is the calendar
    bool profile = false;    // a sender card is open
    // The calendar's state, read by Escape there.
    bool confirmDelete = false;
    bool eventSelected = false;
    bool eventEditing = false;
};

// What a key press asks for.
enum class Act {
    none,            // nothing happens (the answer still says whether the key was used)
    showShortcuts,
    next,
    previous,
    compose,
    reply,           // to all when the preference says so
    replyAll,
    archive,
    star,
    toggleRead,
    trash,
    spam,
    snooze,
    archivePicked,
    trashPicked,
    spamPicked,
    starPicked,
    toggleReadPicked,
};

struct Decision {
    bool used = false; // the press is consumed
    Act act = Act::none;
    bool operator==(const Decision &) const = default;
};

// Single keys, arrows, Return, Delete and Ctrl+A must do nothing now.
bool off(const State &state);
// The decision for the characters of one key press.
Decision decide(const State &state, const QString &characters);

// What Escape closes: the first that applies.
enum class Close { nothing, shortcuts, confirmDelete, eventSelection, picked, profile, pane };
Close escapeTarget(const State &state);

// What the window's Escape monitor does with one Escape press.
enum class Monitor { pass, closeDraft, escape };
struct EscapeEvent {
    bool plain = true;        // no Shift, Control, Alt or Meta held
    bool mainWindow = true;   // it belongs to the main window
    bool sheet = false;       // a sheet is attached to that window
    bool fieldEditor = false; // a single-line text field has the keys
    bool markedText = false;  // an input method is composing
};
Monitor monitorTarget(const State &state, const EscapeEvent &event);
// The facts of an Escape press delivered to a window.
EscapeEvent facts(const QWindow *window, const QKeyEvent &event);

// The snapshot of the shared objects, with the focus read from the main window.
State state(Mailbox &box);

// The operations of the root view.
bool off(Mailbox &box);
bool handle(const QString &characters, Mailbox &box);
bool escape(Mailbox &box);
// Opens a new-message draft (the composer's draft builder).
void compose(Mailbox &box);
// Installs the window-wide Escape monitor once per process.
void watchEscape(Mailbox &box);
// Queues on the main thread: a text item of the main window that holds the keys while it
// is no longer on screen gives them up.
void releaseFocus();
// Whether the monitor is installed (tests).
bool watching();

// Calls into parts built elsewhere; each does nothing (and answers false) until that part
// installs itself.
struct Hooks {
    std::function<void(Mailbox &)> compose;                         // Keys::composeNew
    std::function<void(Mailbox &, bool all)> reply;                 // Keys::reply on the current message
    std::function<bool()> paneEscape;                               // Pane::escape
    std::function<bool()> paneOpenSelected;                         // Pane::openSelected
    std::function<bool(const QString &characters)> calendarHandle;  // the calendar: a key press there
    std::function<bool()> calendarDelete;                           // the calendar: Delete
    std::function<bool()> calendarOff;                              // the calendar: its arrow keys are off
    std::function<void(int step)> calendarMove;                     // the calendar: one step left or right
    std::function<void()> calendarClose;                            // the calendar: Escape on the selected event
    std::function<void()> cancelDelete;                             // the calendar: Escape on the delete question
    std::function<void()> closeEvent;                               // the event editor: Escape drops its draft
    std::function<bool()> chatShowing;                              // the Ask chat is open with an Ask provider
    // The calendar's flags for the snapshot: confirmDelete, selected, editing.
    std::function<void(State &)> calendarState;
};
Hooks &hooks();

} // namespace Keys

namespace Keys {

// One key press as the root view sees it.
enum class Key { character, escape, enter, erase, down, up, left, right, other };
struct Press {
    Key key = Key::other;
    QString characters;   // the typed text (with Shift applied)
    bool command = false; // Ctrl is held (the menus' modifier)
    bool modified = false; // any of Shift, Ctrl, Alt, Meta is held
};
// The single characters the root view routes.
bool routed(const QString &characters);
// The root view's handling of a press; true when it is consumed.
bool route(const Press &press, Mailbox &box);
// The press of a Qt key event.
Press press(const QKeyEvent &event);

} // namespace Keys
