/*
 * Feeds the calendar pane: it turns the store's events into maps for the day columns, the month
 * cells, the calendar list and the open event's detail, and passes clicks on to the calendar
 * state, the store, the preferences or the hooks. use() has to come first, since it supplies the
 * state and the store and wires their signals to this object's own. grid() and month() both query
 * through shown(), which remembers that query's events and calendars; chip() and open() depend on
 * what it left there.
 */
#include "views/calendar/CalendarView.h"

#include "calendar/Cal.h"
#include "calendar/CalMath.h"
#include "calendar/CalState.h"
#include "calendar/ICS.h"
#include "calendar/Meeting.h"
#include "calendar/Moments.h"
#include "views/calendar/EventDetail.h"
#include "views/kit/ShortcutText.h"
#include "mailbox/Mailbox.h"
#include "platform/Clock.h"
#include "prefs/Prefs.h"

#include <QCollator>
#include <QDesktopServices>
#include <QLocale>
#include <QCoroTask>

#include <algorithm>

namespace {

// Chips a day shows before "n more".
constexpr int chipsPerDay = 3;
// A block shorter than this many points shows its title alone.
constexpr double compactSpan = 38;

CalMath::Calendar calendar()
{
    return CalMath::Calendar::current();
}

QDateTime now()
{
    return Clock::shared().now();
}

// An event's bounds in milliseconds since 1970, worked out once per view: comparing
// local times converts them again on every comparison, and a week has many.
struct Bounds {
    qint64 start;
    qint64 end;
    explicit Bounds(const CalEvent &e) : start(e.start.toMSecsSinceEpoch()), end(e.end.toMSecsSinceEpoch()) {}
};

// Entry i belongs to event i, so the event list must not be reordered or shortened once this has
// run.
QList<Bounds> boundsOf(const QList<CalEvent> &events)
{
    QList<Bounds> out;
    out.reserve(events.size());
    for (const CalEvent &e : events)
        out.append(Bounds(e));
    return out;
}

// An event of the column or cell of the day starting at s (next day at n): what starts
// before n and ends after s, or has no length and starts at or after s.
bool on(const Bounds &e, qint64 s, qint64 n)
{
    // An event from 22:00 to midnight ends exactly at the next day's s, so "end > s" keeps it out
    // of that day. An event without length at midnight fails the same test, and the second clause
    // puts it in the day it starts.
    return e.start < n && (e.end > s || (e.end == e.start && e.start >= s));
}

QString completeDate(const QDateTime &day)
{
    return CalMath::format(day, "EEEEMMMMdy");
}

} // namespace

CalendarView &CalendarView::shared()
{
    // Created on first use and never deleted, so references to it hold until the program ends.
    static CalendarView *instance = new CalendarView;
    return *instance;
}

CalendarView *CalendarView::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine would own the singleton and delete it along with itself, while
    // shared() would go on handing out the same pointer.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

// Expects both objects and a single call: it adds connections and drops none, so a second call
// would deliver the signals twice.
void CalendarView::use(CalState *state, Cal *cal)
{
    m_state = state;
    m_cal = cal;
    // The title is made from the mode and the anchor, so a change of either has to announce it as
    // well.
    connect(state, &CalState::modeChanged, this, [this] {
        emit modeChanged();
        emit titleChanged();
    });
    connect(state, &CalState::anchorChanged, this, [this] {
        emit anchorChanged();
        emit titleChanged();
    });
    connect(state, &CalState::selectedChanged, this, &CalendarView::selectedChanged);
    connect(state, &CalState::filtersChanged, this, &CalendarView::filtersChanged);
    connect(state, &CalState::confirmDeleteChanged, this, &CalendarView::confirmDeleteChanged);
    connect(state, &CalState::editingChanged, this, [this] {
        // The form's keystrokes notify too; the panels follow only opening and closing.
        const bool open = m_state->editingOpen();
        const QUuid opened = open ? m_state->editing()->opened : QUuid();
        // The id is compared besides the flag: when one form replaces another, "open" stays true
        // and only the id shows that the panel has to follow.
        if (open == m_editing && opened == m_opened)
            return;
        m_editing = open;
        m_opened = opened;
        emit editingChanged();
    });
    connect(cal, &Cal::revisionChanged, this, &CalendarView::revisionChanged);
    connect(cal, &Cal::statusChanged, this, &CalendarView::accessChanged);
    connect(cal, &Cal::unreadableChanged, this, &CalendarView::unreadNoteChanged);
    // Demo mode counts as access in granted(), so switching it is announced like a change of the
    // store's status.
    connect(&Mailbox::shared(), &Mailbox::demoChanged, this, &CalendarView::accessChanged);
    connect(&Prefs::shared(), &Prefs::hiddenCalendarsChanged, this, &CalendarView::hiddenChanged);
    // Slots run in the order they were connected, so the pane hears of the new revision first and
    // of the closing after it.
    connect(cal, &Cal::revisionChanged, this, [this] {
        // The open detail of an event the store no longer has closes.
        if (const std::optional<CalEvent> &open = m_state->selected(); open && !m_cal->event(open->identifier))
            m_state->close();
    });
}

// Before use() the getters answer with defaults, here "week", so bindings evaluated early still
// get a valid value.
QString CalendarView::mode() const
{
    return m_state ? m_state->modeName() : QStringLiteral("week");
}

void CalendarView::setMode(const QString &mode)
{
    if (m_state)
        m_state->setModeName(mode);
}

QDateTime CalendarView::anchor() const
{
    return m_state ? m_state->anchor() : now();
}

QString CalendarView::title() const
{
    return m_state ? CalMath::title(m_state->mode(), m_state->anchor()) : QString();
}

QString CalendarView::selectedKey() const
{
    return m_state ? m_state->selectedKey() : QString();
}

bool CalendarView::filters() const
{
    return m_state && m_state->filters();
}

void CalendarView::setFilters(bool on)
{
    if (m_state)
        m_state->setFilters(on);
}

int CalendarView::revision() const
{
    return m_cal ? m_cal->revision() : 0;
}

// Sorted so that the same set gives the same list, whatever order the set returns its values in.
QStringList CalendarView::hidden() const
{
    QStringList out = Prefs::shared().hiddenCalendars().values();
    out.sort();
    return out;
}

// Demo mode is enough on its own, even with no store set.
bool CalendarView::granted() const
{
    return Mailbox::shared().demo() || (m_cal && m_cal->status() == Cal::fullAccess);
}

bool CalendarView::denied() const
{
    return m_cal && m_cal->isDenied();
}

QString CalendarView::unreadNote() const
{
    const QStringList files = m_cal ? m_cal->unreadable() : QStringList();
    if (files.isEmpty())
        return {};
    // The locale joins the names, as in "a, b, and c" for American English.
    return QStringLiteral("Not shown: the repeating events of %1 take too long to work out.")
        .arg(QLocale().createSeparatedList(files));
}

// The unnamed arguments are not read; mode and anchor come from the state. A QML binding that
// passes them is evaluated again when they change, which a plain call would not cause. grid(),
// month(), groups() and detail() take unread arguments too.
QVariantList CalendarView::days(const QString &, const QDateTime &) const
{
    QVariantList out;
    if (!m_state)
        return out;
    for (const QDateTime &day : CalMath::days(m_state->mode(), m_state->anchor(), calendar()))
        out.append(day);
    return out;
}

// Fetches and sorts the events of a span and remembers them for chip() and open(). Each call
// replaces what the one before it left, so chips must be built right after their own query, and
// only keys from the latest query can be opened.
QList<CalEvent> CalendarView::shown(const QDateTime &from, const QDateTime &to)
{
    QList<CalEvent> events = m_state ? m_state->events(from, to) : QList<CalEvent>();
    // The order decides which events get the few chips of a day. A stable sort keeps events with
    // equal starts in the order the state returned them, so they do not swap places between
    // refreshes.
    std::stable_sort(events.begin(), events.end(), [](const CalEvent &a, const CalEvent &b) { return a.start < b.start; });
    m_shown.clear();
    // The calendars' titles and colours, read once per query rather than per chip.
    m_calendars.clear();
    if (m_cal)
        for (const CalCalendar &c : m_cal->calendars())
            m_calendars.insert(c.id, c);
    for (const CalEvent &e : events)
        m_shown.insert(e.key(), e);
    return events;
}

// Reads m_calendars, so shown() must have run for the same events. An event whose calendar is not
// in there keeps the grey and an empty calendar name. The times are the event's own, even when
// grid() cuts its block off at midnight.
QVariantMap CalendarView::chip(const CalEvent &e, const CalMath::Calendar &cal) const
{
    QString calendarTitle;
    QColor colour(0x8e, 0x8e, 0x93); // grey: no calendar
    if (const auto c = m_calendars.constFind(e.calendar); c != m_calendars.cend()) {
        calendarTitle = c->title;
        colour = c->color;
    }
    const QString time = CalMath::time(e.start, cal);
    const QString when = e.allDay ? QStringLiteral("all day") : time + QStringLiteral(" to ") + CalMath::time(e.end, cal);
    return QVariantMap{
        {"key", e.key()},
        {"title", e.title.isNull() ? QStringLiteral("(no title)") : e.title},
        {"tooltip", e.title},
        {"allDay", e.allDay},
        {"time", time},
        {"detail", e.location.isEmpty() ? time : time + QStringLiteral(" · ") + e.location},
        {"color", colour},
        {"label", (e.title.isEmpty() ? QStringLiteral("Untitled") : e.title) + QStringLiteral(", ") + when +
                      QStringLiteral(", ") + calendarTitle + QStringLiteral(" calendar")},
    };
}

// Makes one map per day: all-day events become chips at the top, timed ones become blocks with a
// place and a height. "hour" is the height given to one hour. An empty list of days gives an empty
// map.
QVariantMap CalendarView::grid(const QVariantList &dayList, double hour, int, const QStringList &)
{
    const CalMath::Calendar cal = calendar();
    QList<QDateTime> dayStarts;
    for (const QVariant &d : dayList)
        dayStarts.append(d.toDateTime());
    if (dayStarts.isEmpty())
        return {};
    // One query covers all the columns. Only the first and last entries set its span, so the days
    // must come in ascending order.
    const QList<CalEvent> events = shown(dayStarts.first(), cal.addDays(dayStarts.last(), 1));
    const QList<Bounds> bounds = boundsOf(events);
    // The layout gets UTC times, which compare without converting from local time each time.
    const auto utc = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); };
    bool anyAllDay = false;
    QVariantList columns;
    for (const QDateTime &s : dayStarts) {
        // The next day's start comes from the calendar rather than from adding 24 hours, because a
        // day on which the clocks change lasts 23 or 25.
        const QDateTime n = cal.addDays(s, 1);
        const qint64 from = s.toMSecsSinceEpoch();
        const qint64 to = n.toMSecsSinceEpoch();
        QVariantList chips;
        int allDayCount = 0;
        QList<CalMath::Item> items;
        QList<qsizetype> timed;
        for (qsizetype i = 0; i < events.size(); ++i) {
            const CalEvent &e = events.at(i);
            if (!on(bounds.at(i), from, to))
                continue;
            if (e.allDay) {
                anyAllDay = true;
                // The counter goes on past the limit while chips are added only below it: five
                // all-day events give three chips and a "more" of 2.
                if (allDayCount++ < chipsPerDay)
                    chips.append(chip(e, cal));
                continue;
            }
            timed.append(i);
            // Cut to this day, so an event from Monday 22:00 to Tuesday 02:00 gives Monday an item
            // from 22:00 to midnight and Tuesday one from midnight to 02:00. "timed" and "items"
            // grow together: entry k of both is the same event.
            items.append(CalMath::Item{e.key(), utc(std::max(bounds.at(i).start, from)), utc(std::min(bounds.at(i).end, to))});
        }
        const QHash<QString, CalMath::Placed> placed = CalMath::layout(items);
        QVariantList blocks;
        for (qsizetype k = 0; k < timed.size(); ++k) {
            const CalEvent *e = &events.at(timed.at(k));
            // An item the layout did not place gets the first column of one. Below, the column
            // count is held at 1 or more, so a width divided by it stays finite.
            const CalMath::Placed p = placed.value(items.at(k).id, CalMath::Placed{0, 1});
            // Both ends are measured from this day's start using the cut times, so an event that
            // began yesterday starts at the top of the column instead of above it.
            const double top = CalMath::y(items.at(k).start, s, hour, cal);
            const double span = CalMath::y(items.at(k).end, s, hour, cal) - top;
            QVariantMap block = chip(*e, cal);
            block.insert({{"column", double(p.column)}, {"columns", double(std::max<qint64>(p.columns, 1))},
                          {"top", top}, {"span", span}, {"compact", span < compactSpan}});
            blocks.append(block);
        }
        // A day without events is added too, which keeps the columns in step with the list of days
        // passed in.
        columns.append(QVariantMap{{"day", s},
                                   {"today", cal.sameDay(s, now())},
                                   {"chips", chips},
                                   {"more", std::max(0, allDayCount - chipsPerDay)},
                                   {"blocks", blocks}});
    }
    return QVariantMap{{"allDay", anyAllDay}, {"days", columns}};
}

// Makes one cell per day of the grid around the anchor. Unlike grid(), it counts all-day and timed
// events together against the chip limit.
QVariantMap CalendarView::month(int, const QStringList &, const QDateTime &)
{
    const CalMath::Calendar cal = calendar();
    const QDateTime shownDate = anchor();
    const QList<QDateTime> days = CalMath::monthGrid(shownDate, cal);
    if (days.isEmpty())
        return {};
    // The span runs over the whole grid, so cells that belong to the neighbouring months show
    // their events as well.
    const QList<CalEvent> events = shown(days.first(), cal.addDays(days.last(), 1));
    const QList<Bounds> bounds = boundsOf(events);
    const int month = cal.date(shownDate).month();
    QVariantList cells;
    for (const QDateTime &day : days) {
        const qint64 from = day.toMSecsSinceEpoch();
        const qint64 to = cal.addDays(day, 1).toMSecsSinceEpoch();
        QVariantList chips;
        int count = 0;
        // The order of the two tests matters: the count rises only for events that are on this
        // day. With five of them the first three become chips, "more" is 2 and the label still
        // says "5 events".
        for (qsizetype i = 0; i < events.size(); ++i)
            if (on(bounds.at(i), from, to) && count++ < chipsPerDay)
                chips.append(chip(events.at(i), cal));
        const bool today = cal.sameDay(day, now());
        QString label = completeDate(day);
        if (today)
            label += QStringLiteral(", today");
        label += count == 0 ? QStringLiteral(", no events")
                            : QStringLiteral(", %1 %2").arg(count).arg(count == 1 ? QStringLiteral("event") : QStringLiteral("events"));
        cells.append(QVariantMap{{"day", day},
                                 {"number", QString::number(cal.date(day).day())},
                                 {"inMonth", cal.date(day).month() == month},
                                 {"today", today},
                                 {"label", label},
                                 {"chips", chips},
                                 {"more", std::max(0, count - chipsPerDay)}});
    }
    QStringList weekdays = CalMath::weekdays(cal);
    for (QString &name : weekdays)
        name = name.toUpper();
    // Counts on whole weeks: 35 cells make 5 rows, 42 make 6.
    return QVariantMap{{"weekdays", weekdays}, {"cells", cells}, {"weeks", int(days.size() / 7)}};
}

QVariantMap CalendarView::dayHead(const QDateTime &day) const
{
    const bool today = isToday(day);
    return QVariantMap{{"weekday", CalMath::format(day, "EEE").toUpper()},
                       {"number", QString::number(calendar().date(day).day())},
                       {"today", today},
                       {"label", completeDate(day) + (today ? QStringLiteral(", today") : QString())}};
}

// The index is the hour: entry 13 is the label of 13:00. Midnight keeps an empty entry, because
// leaving it out would move each later label up by one.
QStringList CalendarView::hourLabels(const QDateTime &day) const
{
    const CalMath::Calendar cal = calendar();
    QStringList out{QString()};
    for (int h = 1; h < 24; ++h)
        out.append(CalMath::format(cal.at(cal.date(day), QTime(h, 0)), "j"));
    return out;
}

// Turns a height in a day's column into a time, the reverse of position(). Both need the same
// "hour" as the grid that was drawn.
QDateTime CalendarView::slot(double y, const QDateTime &day, double hour) const
{
    return CalMath::slot(y, hour, day, 15, calendar());
}

double CalendarView::position(const QDateTime &t, const QDateTime &day, double hour) const
{
    return CalMath::y(t, day, hour, calendar());
}

QString CalendarView::range(const QDateTime &from, const QDateTime &to) const
{
    return CalMath::interval(from, to, "hm");
}

bool CalendarView::isToday(const QDateTime &day) const
{
    return calendar().sameDay(day, now());
}

QString CalendarView::moreLabel(int count, const QDateTime &day) const
{
    return QStringLiteral("%1 more on ").arg(count) + completeDate(day);
}

void CalendarView::pick(const QDateTime &start, const QDateTime &end)
{
    if (m_state)
        m_state->pick(start, end);
}

// A day alone carries no hour, so the span is set to 9:00 until 10:00. Only the date of "day"
// counts; its time is dropped.
void CalendarView::pickDay(const QDateTime &day)
{
    const CalMath::Calendar cal = calendar();
    const QDateTime start = cal.at(cal.date(day), QTime(9, 0));
    pick(start, start.addSecs(3600));
}

// A key from an earlier query is no longer in m_shown, and the click is then ignored.
void CalendarView::open(const QString &key)
{
    if (m_state && m_shown.contains(key))
        m_state->open(m_shown.value(key));
}

void CalendarView::showDay(const QDateTime &day)
{
    if (!m_state)
        return;
    // Anchor first: when the change to the day view is announced, the chosen day is already in
    // place. The other way round, the day view would first be drawn for the old anchor.
    m_state->setAnchor(day);
    m_state->setMode(CalMode::day);
}

void CalendarView::today()
{
    if (m_state)
        m_state->setAnchor(now());
}

void CalendarView::move(int n)
{
    if (m_state)
        m_state->move(n);
}

// Hooks are optional; each is tested before it is called, and without this one the call does
// nothing.
void CalendarView::newEvent()
{
    if (m_hooks.newEvent)
        m_hooks.newEvent();
}

// The store is passed to the coroutine as a parameter, not captured. Parameters are copied into
// the coroutine's frame, while captures live in the lambda object, which is gone at the end of the
// statement although the coroutine may still be waiting. The returned task is dropped on purpose:
// QCoro starts it at once and lets it run on.
void CalendarView::ask()
{
    if (!m_cal)
        return;
    // The answer lands in the store's status, which the pane reads.
    [](Cal *cal) -> QCoro::Task<> { co_await cal->access(); }(m_cal);
}

void CalendarView::openFolder()
{
    Cal::openSettings();
}

// Groups the calendars by source, with those that have none under "Sample". Names are collected
// without duplicates and sorted ignoring case. The calendars are sorted by title once, before they
// are split up, so each group comes out in order.
QVariantList CalendarView::groups(const QStringList &, int) const
{
    QList<CalCalendar> calendars = m_cal ? m_cal->calendars() : QList<CalCalendar>();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QStringList names;
    for (const CalCalendar &c : calendars) {
        const QString name = c.source.isEmpty() ? QStringLiteral("Sample") : c.source;
        if (!names.contains(name))
            names.append(name);
    }
    std::stable_sort(names.begin(), names.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    std::stable_sort(calendars.begin(), calendars.end(),
                     [&](const CalCalendar &a, const CalCalendar &b) { return collator.compare(a.title, b.title) < 0; });
    // The preference stores the hidden ids, not the shown ones, so a calendar it has never heard
    // of is shown.
    const StringSet hiddenSet = Prefs::shared().hiddenCalendars();
    QVariantList out;
    for (const QString &name : names) {
        QVariantList rows;
        for (const CalCalendar &c : calendars)
            if ((c.source.isEmpty() ? QStringLiteral("Sample") : c.source) == name)
                rows.append(QVariantMap{{"id", c.id},
                                        {"title", c.title},
                                        {"color", c.color},
                                        {"shown", !hiddenSet.contains(c.id)},
                                        {"label", c.title + QStringLiteral(", ") + c.source}});
        out.append(QVariantMap{{"name", name}, {"calendars", rows}});
    }
    return out;
}

// Flips one id inside the preference's own change call. use() passes that preference's change
// signal on as hiddenChanged, so nothing is emitted here.
void CalendarView::toggle(const QString &calendar)
{
    Prefs::shared().changeHiddenCalendars([&](StringSet &set) {
        if (set.contains(calendar))
            set.remove(calendar);
        else
            set.insert(calendar);
    });
}

bool CalendarView::editing() const
{
    return m_state && m_state->editingOpen();
}

QString CalendarView::opened() const
{
    return m_state && m_state->editing() ? m_state->editing()->opened.toString(QUuid::WithoutBraces) : QString();
}

bool CalendarView::confirmDelete() const
{
    return m_state && m_state->confirmDelete();
}

void CalendarView::setConfirmDelete(bool on)
{
    if (m_state)
        m_state->setConfirmDelete(on);
}

// Collects what the panel shows about the selected event; the map is empty when none is selected.
// The calendar is looked up in the store itself, not in m_calendars, so the result does not depend
// on which span was queried last.
QVariantMap CalendarView::detail(const QString &, int) const
{
    if (!m_state || !m_state->selected())
        return {};
    const CalEvent &e = *m_state->selected();
    std::optional<CalCalendar> calendar;
    if (m_cal)
        for (const CalCalendar &c : m_cal->calendars())
            if (c.id == e.calendar)
                calendar = c;
    // Listed in the same order as in Agenda::row(), so the URL comes before the location and the
    // notes. Empty texts go in as missing.
    QList<std::optional<QString>> texts;
    texts.append(e.url.isEmpty() ? std::nullopt : std::optional<QString>(e.url));
    texts.append(e.location.isEmpty() ? std::nullopt : std::optional<QString>(e.location));
    texts.append(e.notes.isEmpty() ? std::nullopt : std::optional<QString>(e.notes));
    const std::optional<QUrl> link = Meeting::link(texts);
    // Without the hook there is no record, and the people and the delete question are worked out
    // from the event alone.
    const std::optional<MeetingRecord> rec = m_hooks.record ? m_hooks.record(e) : std::nullopt;
    const EventDetail::People people = EventDetail::people(e, rec);
    QVariantList rows;
    for (const EventDetail::Person &p : people.entries)
        rows.append(QVariantMap{{"name", p.name}, {"email", p.email}, {"status", p.status}});
    QVariantMap organizer;
    if (people.organizer)
        organizer = QVariantMap{{"name", people.organizer->name},
                                {"email", people.organizer->email},
                                {"status", people.organizer->status}};
    QStringList calendarText;
    if (calendar) {
        if (!calendar->title.isEmpty())
            calendarText.append(calendar->title);
        if (!calendar->source.isEmpty())
            calendarText.append(calendar->source);
    }
    // True when a message id can be read from the event's URL. openEmail() makes the same test
    // before it reveals the message.
    const bool fromMail = !e.url.isEmpty() && Moments::id(QUrl(e.url)).has_value();
    const std::optional<QString> alert = EventDetail::alertLine(e);
    // Values that are missing become empty strings or an empty map, so each key is present
    // whenever an event is selected. "editable" needs a known, writable calendar, the same
    // condition CalKeys::remove() sets for the Delete key.
    return QVariantMap{
        {"key", e.key()},
        {"title", e.title.isEmpty() ? QStringLiteral("(no title)") : e.title},
        {"color", calendar ? calendar->color : QColor(0x8e, 0x8e, 0x93)},
        {"when", ICS::when(e.start, e.end, e.allDay)},
        {"repeats", e.occurrence.has_value()},
        {"location", e.location},
        {"link", link ? link->toString() : QString()},
        {"service", link ? EventDetail::service(*link) : QString()},
        {"calendar", calendarText.join(QStringLiteral(" · "))},
        {"alert", alert.value_or(QString())},
        {"heading", people.entries.isEmpty() ? QString() : EventDetail::heading(people)},
        {"organizer", organizer},
        {"people", rows},
        {"notes", e.notes.trimmed()},
        {"email", fromMail},
        {"editable", calendar && calendar->writable},
        {"question", EventDetail::question(rec, e.occurrence.has_value())},
    };
}

// Asks detail() again rather than searching for a link itself, so it opens the one the panel
// shows. With nothing selected the map is empty, the link reads as "" and nothing opens.
void CalendarView::join()
{
    const QVariantMap shown = detail();
    const QString link = shown.value("link").toString();
    if (!link.isEmpty())
        QDesktopServices::openUrl(QUrl(link));
}

void CalendarView::openEmail()
{
    if (!m_state || !m_state->selected())
        return;
    if (const std::optional<QString> id = Moments::id(QUrl(m_state->selected()->url)); id && m_hooks.reveal)
        m_hooks.reveal(*id);
}

void CalendarView::edit()
{
    if (m_state && m_state->selected())
        m_state->edit(*m_state->selected());
}

void CalendarView::close()
{
    if (m_state)
        m_state->close();
}

// The question is taken down before the hook runs, and also when there is no hook, so it does not
// stay up. The selection is read again for the hook, so lowering the flag must leave it in place.
void CalendarView::deleteSelected()
{
    if (!m_state || !m_state->selected())
        return;
    m_state->setConfirmDelete(false);
    if (m_hooks.remove)
        m_hooks.remove(*m_state->selected());
}

QString CalendarView::keys(const QString &text) const
{
    return ShortcutText::inText(text);
}
