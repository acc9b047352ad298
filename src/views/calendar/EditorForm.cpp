/*
 * Edits one event draft that lives in the shared calendar state. A setter copies the open draft,
 * changes the copy and stores it back; the state's editingChanged signal then makes the form keep
 * a copy, announce the change and refresh the invitee suggestions. Reads go through draft(), which
 * falls back to the kept copy once the form's own draft is no longer the open one. Suggestions
 * merge contacts from the cached mail with people the server finds after a pause in typing. A save
 * runs as a coroutine that may outlive the form.
 */
#include "views/calendar/EditorForm.h"

#include "calendar/Cal.h"
#include "mailbox/Mailbox.h"
#include "platform/Clock.h"
#include "views/calendar/CalendarView.h"
#include "views/calendar/EventEditor.h"
#include "views/compose/FromMenu.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

namespace {

Mailbox &box()
{
    return Mailbox::shared();
}

// The pause in typing before the server is asked for people.
constexpr std::chrono::milliseconds pause{350};

// Takes its arguments by value, so the coroutine still owns the hook and the word after the pause.
QCoro::Task<QList<Contact>> askServer(std::function<QCoro::Task<QList<Contact>>(QString)> people, QString token,
                                      Async::CancelToken cancel)
{
    co_await Clock::shared().sleep(pause, cancel);
    // The last point at which a word typed over can be dropped before the server is asked.
    cancel.check();
    co_return co_await people(token);
}

// Saves a copy of the draft and then tidies the state. The form is held weakly because its panel
// may go while the save runs; `state` is a plain pointer and must outlive the save. Without a save
// hook `ok` stays false, and `done` is still called.
QCoro::Task<> run(QPointer<EditorForm> form, std::function<QCoro::Task<bool>(EventDraft)> save, CalState *state,
                  EventDraft copy, std::function<void(bool)> done)
{
    bool ok = false;
    if (save)
        ok = co_await save(copy);
    // After a failed save the draft stays open, with everything typed still in it.
    if (ok) {
        // Only the draft that was saved closes: another opened meanwhile stays.
        if (state->editing() && state->editing()->opened == copy.opened)
            state->setEditing(std::nullopt);
        // The shown date follows the saved event only while the calendar is on screen.
        if (box().folder() == Folder::calendar)
            state->setAnchor(copy.start);
    }
    if (form)
        done(ok);
}

} // namespace

// Reads the state and the store from CalendarView once, so CalendarView::use() has to run before a
// form is made; a form made earlier is never connected to them.
EditorForm::EditorForm(QObject *parent) : QObject(parent), m_state(CalendarView::shared().state())
{
    m_blank.start = Clock::shared().now();
    m_blank.end = m_blank.start;
    m_blank.opened = QUuid::createUuid();
    // Adopts a draft that is already open, since no editingChanged will come for it.
    keep();
    if (m_state)
        connect(m_state, &CalState::editingChanged, this, [this] {
            keep();
            emit draftChanged();
            // Every change of the invitee list moves the highlight back to the first row.
            if (invitees() != m_invitees) {
                m_invitees = invitees();
                hover(0);
            }
            refresh();
        });
    if (Cal *cal = CalendarView::shared().cal()) {
        connect(cal, &Cal::statusChanged, this, &EditorForm::calendarsChanged);
        connect(cal, &Cal::revisionChanged, this, &EditorForm::calendarsChanged);
        connect(cal, &Cal::revisionChanged, this, &EditorForm::draftChanged);
    }
    // Demo mode decides calendarSection() and with it the options.
    connect(&box(), &Mailbox::demoChanged, this, &EditorForm::calendarsChanged);
    // The calendar shown depends on both the draft's calendar and the ones offered, so either
    // change has to announce it.
    connect(this, &EditorForm::draftChanged, this, &EditorForm::calendarShownChanged);
    connect(this, &EditorForm::calendarsChanged, this, &EditorForm::calendarShownChanged);
    connect(&box(), &Mailbox::accountsChanged, this, [this] {
        emit accountsChanged();
        // showFrom() reads the accounts but is announced by draftChanged.
        emit draftChanged();
        refresh();
    });
    connect(&box(), &Mailbox::mailsChanged, this, &EditorForm::refresh);
}

// Looks for the live draft first, then the kept copy, then the blank one. While the draft is open
// the reference points into the calendar state, so copy it before calling setEditing().
const EventDraft &EditorForm::draft() const
{
    if (mine())
        return *m_state->editing();
    return m_own ? m_kept : m_blank;
}

// Until the form has adopted a draft, whichever one is open counts as its own; this is how keep()
// gets its first. After that the `opened` id must match.
bool EditorForm::mine() const
{
    return m_state && m_state->editing() && (!m_own || m_state->editing()->opened == *m_own);
}

// The first call that finds an open draft ties the form to its id, and later calls only renew the
// copy. Once the draft is closed or replaced this does nothing, which leaves m_kept as last seen.
void EditorForm::keep()
{
    if (!mine())
        return;
    m_own = m_state->editing()->opened;
    m_kept = *m_state->editing();
}

bool EditorForm::open() const
{
    return mine();
}

QString EditorForm::opened() const
{
    return draft().opened.toString(QUuid::WithoutBraces);
}

QString EditorForm::heading() const
{
    return draft().event ? QStringLiteral("Edit event") : QStringLiteral("New event");
}

void EditorForm::edit(const std::function<void(EventDraft &)> &change)
{
    if (!mine() || m_saving)
        return;
    // The change is made on a copy and stored whole, so the state is told of each edit through
    // setEditing().
    EventDraft next = *m_state->editing();
    change(next);
    m_state->setEditing(next);
}

void EditorForm::setTitle(const QString &value)
{
    if (value != title())
        edit([&](EventDraft &d) { d.title = value; });
}

void EditorForm::setAllDay(bool value)
{
    if (value != allDay())
        edit([&](EventDraft &d) { d.allDay = value; });
}

void EditorForm::setStart(const QDateTime &value)
{
    if (value.isValid() && value != start())
        edit([&](EventDraft &d) { d = EventEditor::withStart(d, value); });
}

// An end before the start is accepted here; save() is what refuses a draft that invalid() reports.
void EditorForm::setEnd(const QDateTime &value)
{
    if (value.isValid() && value != end())
        edit([&](EventDraft &d) { d.end = value; });
}

void EditorForm::setCalendarID(const QString &value)
{
    if (value != calendarID())
        edit([&](EventDraft &d) { d.calendarID = value; });
}

void EditorForm::setAlert(int value)
{
    if (value != alert())
        edit([&](EventDraft &d) { d.alert = value; });
}

void EditorForm::setLocation(const QString &value)
{
    if (value != location())
        edit([&](EventDraft &d) { d.location = value; });
}

void EditorForm::setInvitees(const QString &value)
{
    if (value != invitees())
        edit([&](EventDraft &d) { d.invitees = value; });
}

void EditorForm::setFrom(const QString &value)
{
    if (value != from())
        edit([&](EventDraft &d) { d.from = value; });
}

void EditorForm::setNotes(const QString &value)
{
    if (value != notes())
        edit([&](EventDraft &d) { d.notes = value; });
}

QVariantList EditorForm::alertOptions() const
{
    QVariantList out;
    // A negative value gets the crossed-out bell, zero and above the plain one.
    for (const qint64 m : EventEditor::alerts(draft().alert))
        out.append(QVariantMap{
            {QStringLiteral("value"), int(m)},
            {QStringLiteral("title"), EventEditor::alertTitle(m)},
            {QStringLiteral("icon"), QVariantMap{{QStringLiteral("kind"), QStringLiteral("symbol")},
                                                 {QStringLiteral("name"), m < 0 ? QStringLiteral("bell.slash") : QStringLiteral("bell")}}}});
    return out;
}

QVariantList EditorForm::calendarOptions() const
{
    QVariantList out;
    if (!m_state)
        return out;
    QList<CalCalendar> offered = m_state->writable();
    // The default calendar is offered first, also before its folder is made and in the
    // demo, since a save with none chosen goes there.
    const Cal *cal = CalendarView::shared().cal();
    const std::optional<CalCalendar> fallback = cal && calendarSection() == QLatin1String("menu") ? cal->defaultEntry() : std::nullopt;
    if (fallback && std::none_of(offered.cbegin(), offered.cend(), [&](const CalCalendar &c) { return c.id == fallback->id; }))
        offered.prepend(*fallback);
    // A title "Work" with source "Home" reads "Work · Home"; without a source it is just "Work".
    for (const CalCalendar &c : offered)
        out.append(QVariantMap{{QStringLiteral("value"), c.id},
                               {QStringLiteral("title"), c.source.isEmpty() ? c.title : c.title + QStringLiteral(" · ") + c.source},
                               {QStringLiteral("icon"), QVariantMap{{QStringLiteral("kind"), QStringLiteral("dot")},
                                                                    {QStringLiteral("color"), c.color}}}});
    return out;
}

QString EditorForm::calendarShown() const
{
    const QVariantList options = calendarOptions();
    const auto offers = [&](const QString &id) {
        return std::any_of(options.cbegin(), options.cend(), [&](const QVariant &o) { return o.toMap().value(QStringLiteral("value")) == id; });
    };
    const QString id = calendarID();
    if (offers(id))
        return id;
    // With options a and b, an empty id gives a, while an id c gives an empty string, so the menu
    // does not claim a calendar the draft is not in.
    if (!id.isEmpty() || options.isEmpty())
        return {};
    return options.first().toMap().value(QStringLiteral("value")).toString();
}

// Demo mode is tested first, so it gives the menu even where access is refused.
QString EditorForm::calendarSection() const
{
    const Cal *cal = CalendarView::shared().cal();
    if (box().demo() || (cal && cal->status() == Cal::fullAccess))
        return QStringLiteral("menu");
    if (cal && cal->isDenied())
        return QStringLiteral("note");
    return {};
}

QVariantList EditorForm::fromOptions() const
{
    QVariantList out;
    for (const FromMenu::Choice &choice : FromMenu::choices(box(), false))
        out.append(QVariantMap{{QStringLiteral("value"), choice.address},
                               {QStringLiteral("title"), choice.address},
                               {QStringLiteral("tint"), choice.account.tint}});
    return out;
}

bool EditorForm::invalid() const
{
    return EventEditor::invalid(draft());
}

// Tests the parsed invitees, not whether the field holds text.
bool EditorForm::sendsInvites() const
{
    return !EventEditor::invited(draft().invitees).isEmpty();
}

bool EditorForm::showFrom() const
{
    return sendsInvites() && !box().accounts().isEmpty();
}

QString EditorForm::saveTitle() const
{
    const EventDraft &d = draft();
    const auto &record = CalendarView::shared().hooks().record;
    // The record is looked up only for a draft made from an existing event, and only when the hook
    // is installed.
    const bool hasRecord = d.event && record && record(*d.event).has_value();
    return EventEditor::saveTitle(d, hasRecord);
}

void EditorForm::setSaving(bool on)
{
    if (on == m_saving)
        return;
    m_saving = on;
    emit savingChanged();
}

void EditorForm::setFocus(const QString &field)
{
    if (field == m_focus)
        return;
    m_focus = field;
    emit focusChanged();
    // Suggestions exist only while the focus is "invite", so moving it fills or empties the list.
    refresh();
}

// Rebuilds the suggestion list. search() must come first: it brings m_token up to date and drops
// the server's people for the previous word, and both are used below.
void EditorForm::refresh()
{
    search();
    QList<Contact> list;
    if (m_focus == QLatin1String("invite")) {
        QSet<QString> mine;
        // Lowercased so the user's own addresses compare without regard to case.
        for (const Account &account : box().accounts())
            mine.insert(account.email.toLower());
        const QList<Contact> local = m_token.isEmpty() ? QList<Contact>() : Contacts::pick(m_token, m_contacts.of(box().mails(), mine), 6);
        list = EventEditor::merge(local, m_remote);
    }
    // An unchanged list sends no signal, which spares the view a redraw on each keystroke or mail
    // change.
    if (list == m_suggestions)
        return;
    m_suggestions = list;
    emit suggestionsChanged();
}

// Starts a server lookup when the word being typed changes. The same word returns early, keeping
// its answer or its running request.
void EditorForm::search()
{
    const QString token = Contacts::token(draft().invitees);
    if (token == m_token)
        return;
    m_token = token;
    // People found for the old word must not show under the new one, even when no new request
    // follows.
    m_remote.clear();
    m_people.clear();
    const auto &people = CalendarView::shared().hooks().people;
    // One character is too short to ask for; two are enough.
    if (token.size() < 2 || box().demo() || !people)
        return;
    m_people.start<QList<Contact>>(
        token, [people, token](Async::CancelToken cancel) { return askServer(people, token, cancel); },
        [this](QList<Contact> found) {
            // refresh() calls search() again, but the word is unchanged there, so the answer just
            // stored is not cleared.
            m_remote = std::move(found);
            refresh();
        });
}

QVariantList EditorForm::suggestionList() const
{
    QVariantList out;
    for (const Contact &person : m_suggestions)
        out.append(QVariantMap{{QStringLiteral("name"), person.name}, {QStringLiteral("email"), person.email}});
    return out;
}

// Does not check the range; enter() and take() do. The highlight shares its signal with the list.
void EditorForm::hover(int index)
{
    if (index == m_pick)
        return;
    m_pick = index;
    emit suggestionsChanged();
}

bool EditorForm::down()
{
    if (m_suggestions.isEmpty())
        return false;
    // With three suggestions and the last one highlighted, min(3, 2) keeps it at 2. The result is
    // still true, as the list is there to take the key.
    hover(std::min(m_pick + 1, int(m_suggestions.size()) - 1));
    return true;
}

bool EditorForm::up()
{
    if (m_suggestions.isEmpty())
        return false;
    hover(std::max(m_pick - 1, 0));
    return true;
}

bool EditorForm::enter()
{
    // refresh() does not move the highlight when the list shrinks, so it can lie past the end: at
    // 3 with two suggestions left, nothing is taken.
    if (m_pick < 0 || m_pick >= m_suggestions.size())
        return false;
    take(m_pick);
    return true;
}

void EditorForm::take(int index)
{
    if (index < 0 || index >= m_suggestions.size())
        return;
    // Copied, because the edit below can lead to refresh() replacing m_suggestions.
    const Contact person = m_suggestions.at(index);
    edit([&](EventDraft &d) { d.invitees = EventEditor::take(person, d.invitees); });
    hover(0);
    setFocus(QStringLiteral("invite"));
}

void EditorForm::save()
{
    if (!open() || m_saving || invalid())
        return;
    // Must be set before run(), which can finish at once when there is no save hook; set
    // afterwards, the flag would never be cleared. It also blocks edits until the save ends.
    setSaving(true);
    QPointer<EditorForm> self(this);
    run(self, CalendarView::shared().hooks().save, m_state, draft(), [self](bool) {
        if (self)
            self->setSaving(false);
    });
}

void EditorForm::cancel()
{
    // A form whose draft is gone leaves the one open now alone.
    if (mine())
        m_state->setEditing(std::nullopt);
}

// The draft stays open in the state, so nothing is handed over by copy: the calendar moves to its
// start, and the search is cleared before the folder changes.
void EditorForm::showInCalendar()
{
    if (!m_state || !open())
        return;
    m_state->setAnchor(draft().start);
    box().setSearch(QString());
    box().setFolder(Folder::calendar);
}
