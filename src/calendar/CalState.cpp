/*
 * Moves the calendar tab between browsing, an open event detail and the editor, and signals the
 * changes to its views. Moves go through the setters, which store a value before they emit; all
 * but setEditing() stay silent when nothing changed. Drafts are made by newDraft() for new events,
 * picked ranges and mails, and by edit() for existing ones. events() and writable() keep no copy:
 * they ask the store each time and filter the answer by preferences and access.
 */
#include "calendar/CalState.h"

#include "calendar/Meetings.h"
#include "calendar/Moments.h"
#include "mailbox/Mailbox.h"
#include "platform/Clock.h"
#include "prefs/Prefs.h"

#include <QRegularExpression>

#include <algorithm>

CalState &CalState::shared()
{
    // Created on first use and not deleted, so references to it stay valid until the program ends.
    static CalState *instance = new CalState(Cal::shared(), Mailbox::shared(), [] { return Clock::shared().now(); });
    return *instance;
}

CalState::CalState(Cal &cal, Mailbox &box, std::function<QDateTime()> now, QObject *parent)
    : QObject(parent), m_cal(cal), m_box(box), m_now(std::move(now))
{
    // A stored name that CalModes does not know falls back to the week.
    m_mode = CalModes::from(Prefs::shared().calendarMode()).value_or(CalMode::week);
    m_anchor = m_now();
}

void CalState::setMode(CalMode mode)
{
    // Every assignment is stored, even one that changes nothing here.
    Prefs::shared().setCalendarMode(CalModes::name(mode));
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

void CalState::setModeName(const QString &name)
{
    if (const std::optional<CalMode> mode = CalModes::from(name))
        setMode(*mode);
}

void CalState::setAnchor(const QDateTime &anchor)
{
    // QDateTime compares instants, so the same moment written in another zone is no change.
    if (anchor == m_anchor)
        return;
    m_anchor = anchor;
    emit anchorChanged();
}

void CalState::setSelected(std::optional<CalEvent> event)
{
    // An empty value clears the selection; an equal event sends no signal.
    if (event == m_selected)
        return;
    m_selected = std::move(event);
    emit selectedChanged();
}

void CalState::setEditing(std::optional<EventDraft> draft)
{
    // The editor's own edits of one draft notify too: its views read the fields.
    m_editing = std::move(draft);
    // Emitted without comparing, so open() and close() test for a draft first and do not notify
    // for an editor that is already closed.
    emit editingChanged();
}

void CalState::setConfirmDelete(bool on)
{
    if (on == m_confirmDelete)
        return;
    m_confirmDelete = on;
    emit confirmDeleteChanged();
}

void CalState::setFilters(bool on)
{
    if (on == m_filters)
        return;
    m_filters = on;
    emit filtersChanged();
}

void CalState::move(int n)
{
    // The calendar is read anew for each move, so a changed system zone counts from the next one.
    setAnchor(CalMath::step(m_mode, m_anchor, n, CalMath::Calendar::current()));
}

void CalState::open(const CalEvent &event)
{
    // An open draft is dropped here without being saved.
    if (m_editing)
        setEditing(std::nullopt);
    // Switched off before the selection changes, so a question asked about the previous event does
    // not carry over to this one.
    setConfirmDelete(false);
    setSelected(event);
}

void CalState::close()
{
    if (m_editing)
        setEditing(std::nullopt);
    setSelected(std::nullopt);
    setConfirmDelete(false);
}

QString CalState::sender() const
{
    // An empty filter counts as none and falls through to the first account.
    if (const std::optional<QString> filter = m_box.accountFilter(); filter && !filter->isEmpty())
        return *filter;
    const QList<Account> accounts = m_box.accounts();
    return accounts.isEmpty() ? QString() : accounts.first().email;
}

void CalState::pick(const QDateTime &start, const QDateTime &end)
{
    if (m_editing) {
        // Changes a copy and stores it whole, so the views are notified. The draft keeps its
        // `opened` id, so it is still the same draft to the editor; a picked range has times, so
        // all-day is turned off.
        EventDraft draft = *m_editing;
        draft.start = start;
        draft.end = end;
        draft.allDay = false;
        setEditing(draft);
        return;
    }
    // With a detail open the pick only closes it; the next pick makes a draft.
    if (m_selected) {
        close();
        return;
    }
    newDraft(start, end, {}, {}, {}, sender(), {});
}

void CalState::newEvent()
{
    newDraft(std::nullopt, std::nullopt, {}, {}, {}, sender(), {});
}

void CalState::newDraft(std::optional<QDateTime> start, std::optional<QDateTime> end, const QString &title,
                        const QString &notes, const QString &invitees, const QString &from, const QString &url)
{
    const CalMath::Calendar cal = CalMath::Calendar::current();
    const QDateTime now = m_now();
    const QDate shown = cal.date(m_anchor);
    const QDate today = cal.date(now);
    // In month mode the shown month must be this month; in day and week mode the anchor's own day
    // must be today. Otherwise the draft starts from 9:00 on the anchor's day.
    const bool current = m_mode == CalMode::month
                             ? shown.year() == today.year() && shown.month() == today.month()
                             : shown == today;
    const QDateTime base = current ? now : cal.at(shown, QTime(9, 0));
    if (!start) {
        // The next full hour at or after the base.
        const QDateTime local = base.toTimeZone(cal.zone);
        // 14:20 becomes 15:00, and exactly 14:00 stays. 23:10 needs its own branch, since hour 24
        // is no valid QTime: it becomes midnight of the next day.
        const QTime t = local.time();
        if (t.minute() == 0 && t.second() == 0 && t.msec() == 0)
            start = base;
        else if (t.hour() == 23)
            start = cal.at(local.date().addDays(1), QTime(0, 0));
        else
            start = cal.at(local.date(), QTime(t.hour() + 1, 0));
    }
    if (!end)
        end = start->addSecs(3600);
    // The detail closes before the draft is set, so the editor does not open beside it.
    setSelected(std::nullopt);
    setConfirmDelete(false);
    EventDraft draft;
    draft.title = title;
    draft.start = *start;
    draft.end = *end;
    draft.calendarID = m_cal.defaultCalendarID();
    draft.notes = notes;
    draft.invitees = invitees;
    draft.from = from;
    draft.url = url;
    // A fresh id even for identical fields, so a new draft can be told from an edit of the old
    // one.
    draft.opened = QUuid::createUuid();
    setEditing(draft);
}

void CalState::edit(const CalEvent &event)
{
    // With a meeting record, the invitees and organizer come from it; without one, the organizer
    // is the first account, whatever the list's filter. The selection is left as it is.
    const std::optional<MeetingRecord> rec = Meetings::record(event);
    EventDraft draft;
    draft.event = event;
    draft.title = event.title;
    draft.start = event.start;
    draft.end = event.end;
    draft.allDay = event.allDay;
    draft.calendarID = event.calendar;
    draft.location = event.location;
    draft.notes = event.notes;
    draft.alert = event.alarm.value_or(-1);
    if (rec) {
        draft.invitees = rec->attendees.join(QStringLiteral(", "));
        draft.from = rec->organizer;
    } else {
        const QList<Account> accounts = m_box.accounts();
        draft.from = accounts.isEmpty() ? QString() : accounts.first().email;
    }
    draft.url = event.url;
    draft.opened = QUuid::createUuid();
    setEditing(draft);
}

void CalState::add(const Mail &mail, const QDateTime &at, qint64 duration)
{
    const QString link = Moments::link(mail.account + QLatin1Char('/') + mail.gid).toString();
    const QString sender = mail.senderName();
    const QString notes = QStringLiteral("From ") + sender + QStringLiteral(" <") + mail.fromEmail + QStringLiteral(">\n") + link;
    // The duration is in seconds. The link goes into both the notes and the draft's URL.
    newDraft(at, at.addSecs(duration), mail.subject, notes, {}, mail.account, link);
}

void CalState::schedule(const Mail &mail)
{
    // The repeated group strips stacked prefixes in one go: "Re: Fwd: Budget" becomes "Budget".
    static const QRegularExpression prefixes(QStringLiteral("^((re|fwd?|aw):\\s*)+"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString title = mail.subject;
    title.remove(prefixes);
    const QStringList people = m_hooks.replyAll ? m_hooks.replyAll(mail, m_box.myAddresses()) : QStringList();
    const QString link = Moments::link(mail.account + QLatin1Char('/') + mail.gid).toString();
    newDraft(std::nullopt, std::nullopt, title, link, people.join(QStringLiteral(", ")), mail.account, link);
}

QList<CalEvent> CalState::events(const QDateTime &from, const QDateTime &to) const
{
    const StringSet hidden = Prefs::shared().hiddenCalendars();
    QList<CalEvent> out = m_cal.ready(from, to);
    // Removing in place keeps the store's order.
    out.removeIf([&](const CalEvent &event) { return hidden.contains(event.calendar); });
    return out;
}

QList<CalCalendar> CalState::writable() const
{
    if (m_box.demo() || m_cal.status() != Cal::fullAccess)
        return {};
    const QString first = m_cal.defaultCalendarID();
    QList<CalCalendar> out;
    for (const CalCalendar &calendar : m_cal.calendars())
        if (calendar.writable)
            out.append(calendar);
    // The first test decides only when exactly one of the two is the default calendar; the others
    // sort by source, then title.
    std::stable_sort(out.begin(), out.end(), [&](const CalCalendar &a, const CalCalendar &b) {
        if ((a.id == first) != (b.id == first))
            return a.id == first;
        if (a.source != b.source)
            return a.source < b.source;
        return a.title < b.title;
    });
    return out;
}
