/*
 * Turns key presses into mailbox actions in separate steps: press() reduces a Qt event, route()
 * sends it on by kind, and handle() takes a State snapshot, lets decide() pick an Act and performs
 * it. Escape has a second way in, an application-wide event filter that asks monitorTarget()
 * before the items see the press. The deciding functions work from their arguments alone, while
 * perform(), escape() and route() change the mailbox or call hooks. A true result from handle(),
 * escape() or route() means the press was used.
 */
#include "views/main/Keys.h"

#include "actions/Actions.h"
#include "actions/MessageActions.h"
#include "prefs/Prefs.h"
#include "assist/Assist.h"
#include "mailbox/Mailbox.h"
#include "views/main/Focus.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>

namespace Keys {

Hooks &hooks()
{
    static Hooks instance;
    return instance;
}

bool off(const State &state)
{
    // An event draft open outside the calendar is a modal panel over the list.
    return state.draft || state.palette || state.shortcuts || state.original || state.briefing || state.ask
           || state.textFocus || (state.eventEditing && !state.calendar);
}

namespace {

bool is(const QString &characters, char key)
{
    // Compares exactly one character, case included, so "J" is not 'j' and empty text matches
    // nothing.
    return characters.size() == 1 && characters.at(0) == QLatin1Char(key);
}

} // namespace

// Works from the snapshot alone. A result of used with Act::none swallows the key without doing
// anything, whereas the empty Decision leaves the key to others.
Decision decide(const State &state, const QString &characters)
{
    if (off(state))
        return {};
    // Tested before the singleKeys setting, so the shortcuts panel can be opened even with single
    // keys turned off.
    if (is(characters, '?'))
        return {true, Act::showShortcuts};
    if (!state.singleKeys)
        return {};
    // From two picked messages on, these keys act on the whole selection. One picked message is
    // treated like none, and the keys go to the current message.
    if (state.picked >= 2) {
        if (is(characters, 'e'))
            return {true, Act::archivePicked};
        if (is(characters, '#'))
            return {true, Act::trashPicked};
        if (is(characters, '!'))
            return {true, Act::spamPicked};
        if (is(characters, 's'))
            return {true, Act::starPicked};
        if (is(characters, 'u'))
            return {true, Act::toggleReadPicked};
        // Reply, reply all and snooze work on one message, so with a selection they are swallowed
        // rather than applied to the current one. The keys j, k and c go on to the tests below.
        if (is(characters, 'r') || is(characters, 'a') || is(characters, 'b'))
            return {true, Act::none};
    }
    if (is(characters, 'j'))
        return {true, Act::next};
    if (is(characters, 'k'))
        return {true, Act::previous};
    if (is(characters, 'c'))
        return {true, Act::compose};
    // The keys that act on the current message are used even when there is none.
    const std::pair<char, Act> onCurrent[] = {
        {'r', state.replyAll ? Act::replyAll : Act::reply},
        {'a', Act::replyAll},
        {'e', Act::archive},
        {'s', Act::star},
        {'u', Act::toggleRead},
        {'#', Act::trash},
        {'!', Act::spam},
        {'b', Act::snooze},
    };
    // Without a current message the key is used up but becomes Act::none. perform() relies on
    // this, as it reads the current message unchecked.
    for (const auto &[key, act] : onCurrent)
        if (is(characters, key))
            return {true, state.current ? act : Act::none};
    return {};
}

Close escapeTarget(const State &state)
{
    // The order is the priority, and one Escape closes one thing. With the shortcuts open over two
    // picked messages, the first press closes the panel and the second clears the selection.
    if (state.shortcuts)
        return Close::shortcuts;
    // An event draft over the list is modal: nothing behind it closes.
    if (state.eventEditing && !state.calendar)
        return Close::nothing;
    if (state.calendar) {
        if (state.confirmDelete)
            return Close::confirmDelete;
        // While the selected event is being edited the answer is nothing, which escape() then
        // turns into closing the event draft.
        if (state.eventSelected && !state.eventEditing)
            return Close::eventSelection;
        return Close::nothing;
    }
    // A single picked message is enough here, unlike the two that the selection keys in decide()
    // need.
    if (state.picked > 0)
        return Close::picked;
    if (state.profile)
        return Close::profile;
    return Close::pane;
}

Monitor monitorTarget(const State &state, const EscapeEvent &event)
{
    // Escape with a modifier, in another window or under an open sheet goes on to the item that
    // has the focus.
    if (!event.plain || !event.mainWindow || event.sheet)
        return Monitor::pass;
    // The event draft over the list takes Escape, not the message draft behind it.
    if (state.eventEditing && !state.calendar)
        return Monitor::pass;
    // Closes the draft even while a multi-line text area has the focus. A single-line field or
    // unfinished input-method text keeps Escape for itself.
    if (state.draft && !state.palette && !state.briefing && !state.ask && !event.fieldEditor && !event.markedText)
        return Monitor::closeDraft;
    // An open draft makes off() true, so the draft cases not taken above all end here as a pass.
    if (off(state))
        return Monitor::pass;
    return Monitor::escape;
}

// Takes one snapshot of the mailbox, settings, focus and hooks, so a decision works from fixed
// values. It is built anew for each key, since an action may change any of them.
State state(Mailbox &box)
{
    State s;
    s.draft = box.draft().has_value();
    s.palette = box.palette();
    s.shortcuts = box.shortcuts();
    s.original = box.original().has_value();
    s.briefing = Assist::shared().showBriefing();
    s.ask = hooks().chatShowing && hooks().chatShowing();
    s.textFocus = Focus::textFocused();
    s.singleKeys = Prefs::shared().singleKeys();
    s.replyAll = Prefs::shared().replyAll();
    s.picked = int(box.picked().size());
    s.current = box.current().has_value();
    s.calendar = box.folder() == Folder::calendar;
    s.profile = box.profile().has_value();
    // Runs last, so the calendar can add its event fields to a state that is otherwise filled in.
    // Without the hook those fields keep their defaults.
    if (hooks().calendarState)
        hooks().calendarState(s);
    return s;
}

bool off(Mailbox &box)
{
    return off(state(box));
}

namespace {

// A part the key needs is not built into this program yet: say so rather than pretend.
void missing(Mailbox &box, const QString &what)
{
    qWarning("Keys: %s is not built yet", qPrintable(what));
    Toast toast;
    toast.text = what + QStringLiteral(" isn't available yet");
    toast.seconds = 3;
    box.setToast(toast);
}

} // namespace

void compose(Mailbox &box)
{
    if (hooks().compose)
        hooks().compose(box);
    else
        missing(box, QStringLiteral("Compose"));
}

namespace {

void perform(Act act, Mailbox &box)
{
    // The message acts below dereference this without a test. decide() returns them only when the
    // snapshot had a current message, so perform() has to run directly after it on the same
    // mailbox.
    const std::optional<Mail> current = box.current();
    switch (act) {
    case Act::none:
        return;
    case Act::showShortcuts:
        box.setShortcuts(true);
        return;
    case Act::next:
        box.move(1);
        return;
    case Act::previous:
        box.move(-1);
        return;
    case Act::compose:
        compose(box);
        return;
    case Act::reply:
    case Act::replyAll:
        if (hooks().reply)
            hooks().reply(box, act == Act::replyAll);
        else
            missing(box, QStringLiteral("Reply"));
        return;
    case Act::archive:
        MessageActions::perform(MessageAction::Archive, *current);
        return;
    case Act::star:
        MessageActions::perform(MessageAction::Star, *current);
        return;
    case Act::toggleRead:
        MessageActions::perform(MessageAction::ToggleRead, *current);
        return;
    case Act::trash:
        MessageActions::perform(MessageAction::Trash, *current);
        return;
    case Act::spam:
        MessageActions::perform(MessageAction::Spam, *current);
        return;
    case Act::snooze:
        box.setSnoozing(true);
        return;
    case Act::archivePicked:
        MessageActions::performPicked(MessageAction::Archive);
        return;
    case Act::trashPicked:
        MessageActions::performPicked(MessageAction::Trash);
        return;
    case Act::spamPicked:
        MessageActions::performPicked(MessageAction::Spam);
        return;
    case Act::starPicked:
        MessageActions::performPicked(MessageAction::Star);
        return;
    case Act::toggleReadPicked:
        MessageActions::performPicked(MessageAction::ToggleRead);
        return;
    }
}

} // namespace

bool handle(const QString &characters, Mailbox &box)
{
    // Decides and acts in one go on the same mailbox. The result can be true although nothing was
    // done, when the act is none.
    const Decision decision = decide(state(box), characters);
    perform(decision.act, box);
    return decision.used;
}

bool escape(Mailbox &box)
{
    const State now = state(box);
    switch (escapeTarget(now)) {
    case Close::nothing:
        // The event editor's cancel key: an Escape nothing else used closes its draft.
        if (now.eventEditing && hooks().closeEvent) {
            hooks().closeEvent();
            return true;
        }
        return false;
    case Close::shortcuts:
        box.setShortcuts(false);
        return true;
    case Close::confirmDelete:
        // The press is used even without the hook, because the open confirmation was its target.
        if (hooks().cancelDelete)
            hooks().cancelDelete();
        return true;
    case Close::eventSelection:
        if (hooks().calendarClose)
            hooks().calendarClose();
        return true;
    case Close::picked:
        box.setPicked({});
        return true;
    case Close::profile:
        box.setProfile(std::nullopt);
        return true;
    case Close::pane:
        // Here the pane itself says whether it had something to close; if not, Escape stays
        // unused.
        return hooks().paneEscape && hooks().paneEscape();
    }
    return false;
}

EscapeEvent facts(const QWindow *window, const QKeyEvent &event)
{
    EscapeEvent facts;
    // Names the four modifiers instead of testing for none at all, so a press carrying only the
    // keypad flag still counts as plain.
    facts.plain = !(event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    facts.mainWindow = Focus::isMain(window);
    // The window says whether one of its sheets is up; an open menu or popup is one too:
    // its Escape closes it alone.
    facts.sheet = window && (window->property("sheet").toBool() || Focus::popupOpen(window));
    facts.fieldEditor = Focus::fieldEditor(window);
    facts.markedText = Focus::markedText(window);
    return facts;
}

namespace {

// The process-wide Escape monitor: sees every key press of the application before the
// focused item does, and keeps the mailbox it was given.
class EscapeMonitor : public QObject {
public:
    explicit EscapeMonitor(Mailbox &box) : m_box(&box) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A key press reaches the window first, then its items: decide once, at the window.
        if (event->type() != QEvent::KeyPress || !watched->isWindowType() || !m_box)
            return false;
        // The cast rests on the KeyPress test above, and the QWindow cast below on isWindowType().
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Escape)
            return false;
        switch (monitorTarget(state(*m_box), facts(static_cast<QWindow *>(watched), *key))) {
        case Monitor::pass:
            return false;
        case Monitor::closeDraft:
            // closeDraft is returned only for a state with a draft, and that state was taken from
            // this mailbox just before, so the optional is filled.
            Actions::close(*m_box->draft());
            return true;
        case Monitor::escape:
            // True stops the event here; false lets it travel on to the window and its focused
            // item.
            return escape(*m_box);
        }
        return false;
    }

private:
    QPointer<Mailbox> m_box;
};

QObject *&monitor()
{
    // Handed out by reference, so that watchEscape() can set the pointer that watching() reads.
    static QObject *installed = nullptr;
    return installed;
}

} // namespace

void watchEscape(Mailbox &box)
{
    // The first mailbox is kept and later calls do nothing, as a second filter would handle one
    // Escape twice. With no application object there is nothing to install on, and a later call
    // may still succeed.
    if (monitor() || !QCoreApplication::instance())
        return;
    monitor() = new EscapeMonitor(box);
    // The application becomes the owner, so the monitor needs no delete of its own.
    monitor()->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(monitor());
}

bool watching()
{
    return monitor() != nullptr;
}

void releaseFocus()
{
    // Queued, so the check runs from the event loop after the caller has returned and sees the
    // visibility its changes led to.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { Focus::releaseHidden(); }, Qt::QueuedConnection);
}

bool routed(const QString &characters)
{
    // Lowercase letters only, so a capital is not routed. The letters d, w, m, t and n mean
    // nothing to decide() but are let through for the calendar's handler.
    static const QString keys = QStringLiteral("jkecrsua#bdwmtn!?");
    return characters.size() == 1 && keys.contains(characters.at(0));
}

Press press(const QKeyEvent &event)
{
    Press p;
    const Qt::KeyboardModifiers mods = event.modifiers();
    // On macOS Qt reports the Command key as ControlModifier by default, so this flag covers both
    // platforms' shortcut key.
    p.command = mods.testFlag(Qt::ControlModifier);
    p.modified = mods.testAnyFlags(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (event.key()) {
    case Qt::Key_Escape:
        p.key = Key::escape;
        return p;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        p.key = Key::enter;
        return p;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        p.key = Key::erase;
        return p;
    case Qt::Key_Down:
        p.key = Key::down;
        return p;
    case Qt::Key_Up:
        p.key = Key::up;
        return p;
    case Qt::Key_Left:
        p.key = Key::left;
        return p;
    case Qt::Key_Right:
        p.key = Key::right;
        return p;
    default:
        break;
    }
    // With Ctrl held the text is a control character; the key names the letter.
    p.characters = p.command && event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z
                       ? QString(QChar(u'a' + (event.key() - Qt::Key_A)))
                       : event.text();
    // Other text leaves the key at its default while keeping the characters. Ctrl with the C key
    // arrives here as "c", since Key_C lies two above Key_A.
    if (routed(p.characters))
        p.key = Key::character;
    return p;
}

bool route(const Press &press, Mailbox &box)
{
    const bool calendar = box.folder() == Folder::calendar;
    switch (press.key) {
    case Key::character:
        // In the calendar a press with one of the four modifiers is left unused, as is a key its
        // handler does not want.
        if (calendar)
            return !press.modified && hooks().calendarHandle && hooks().calendarHandle(press.characters);
        // Only the command modifier is held back. Shift has to pass, since many layouts need it to
        // type '#', '!' and '?'.
        if (!press.command)
            return handle(press.characters, box);
        // Select all is the one command shortcut handled here; the others are reported as unused.
        if (press.characters == QLatin1String("a") && !off(box)) {
            box.selectAll();
            return true;
        }
        return false;
    case Key::escape:
        return escape(box);
    case Key::enter:
        // off() comes first, so Enter in a text field or under a panel does not open the message
        // behind it.
        return !off(box) && hooks().paneOpenSelected && hooks().paneOpenSelected();
    case Key::erase:
        // The calendar gets the key before the off() test, so its hook has to judge for itself
        // whether deleting is allowed.
        if (calendar)
            return hooks().calendarDelete && hooks().calendarDelete();
        if (off(box))
            return false;
        // The same threshold as in decide(): with none or one picked the current message goes to
        // the trash, with two or more the selection does.
        if (box.picked().size() < 2) {
            const std::optional<Mail> current = box.current();
            if (!current)
                return false;
            MessageActions::perform(MessageAction::Trash, *current);
            return true;
        }
        MessageActions::performPicked(MessageAction::Trash);
        return true;
    case Key::down:
    case Key::up:
        // In the calendar up and down are left unused here; only left and right have a meaning
        // there.
        if (calendar || off(box))
            return false;
        box.move(press.key == Key::down ? 1 : -1);
        return true;
    case Key::left:
    case Key::right:
        // A missing calendarOff hook counts as not off, but without calendarMove there is nothing
        // to call and the press stays unused.
        if (!calendar || (hooks().calendarOff && hooks().calendarOff()) || !hooks().calendarMove)
            return false;
        hooks().calendarMove(press.key == Key::right ? 1 : -1);
        return true;
    case Key::other:
        return false;
    }
    return false;
}

} // namespace Keys
