#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QUuid>
#include <QVariantList>

#include <functional>

#include "calendar/CalEvent.h"
#include "calendar/Meetings.h"
#include "model/Contacts.h"

#include <QCoroTask>

#include <optional>

struct EventDraft;
namespace CalMath {
struct Calendar;
}

class Cal;
class CalState;

// What the calendar tab's views show and do: the days of the mode, the events of the
// time grid and the month placed and worded, the calendars of the filter, and one call
// per click. It reads the tab's state and the store it is handed by the program's wiring.
// Views that list events pass `revision`, `hidden`, `mode` and `anchor` to the calls in
// their bindings: an argument is followed, so a change of the store, of the hidden
// calendars or of the shown date redraws them (a call alone is not followed, and a bare
// read of a property may be compiled away).
class CalendarView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QDateTime anchor READ anchor NOTIFY anchorChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString selectedKey READ selectedKey NOTIFY selectedChanged)
    Q_PROPERTY(bool filters READ filters WRITE setFilters NOTIFY filtersChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QStringList hidden READ hidden NOTIFY hiddenChanged)
    Q_PROPERTY(bool granted READ granted NOTIFY accessChanged)
    Q_PROPERTY(bool denied READ denied NOTIFY accessChanged)
    // A line naming the calendar files whose events are not shown; "" when none.
    Q_PROPERTY(QString unreadNote READ unreadNote NOTIFY unreadNoteChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(QString opened READ opened NOTIFY editingChanged)
    Q_PROPERTY(bool confirmDelete READ confirmDelete WRITE setConfirmDelete NOTIFY confirmDeleteChanged)

public:
    // What the views ask of the engines, installed by the program's wiring.
    struct Hooks {
        std::function<void()> newEvent;
        // Saves a draft, mailing its invitees; true when the event was saved.
        std::function<QCoro::Task<bool>(EventDraft)> save;
        // Deletes one occurrence, cancelling a meeting by mail first.
        std::function<QCoro::Task<>(CalEvent)> remove;
        std::function<std::optional<MeetingRecord>(const CalEvent &)> record;
        // People the mail server knows for a typed word.
        std::function<QCoro::Task<QList<Contact>>(QString)> people;
        // Shows a message by id in the mail list.
        std::function<void(const QString &id)> reveal;
    };

    static CalendarView &shared();
    static CalendarView *create(QQmlEngine *, QJSEngine *);

    // The state and the store the views show; set once by the wiring.
    void use(CalState *state, Cal *cal);
    Hooks &hooks() { return m_hooks; }
    CalState *state() const { return m_state; }
    Cal *cal() const { return m_cal; }

    QString mode() const;
    void setMode(const QString &mode);
    QDateTime anchor() const;
    QString title() const;
    QString selectedKey() const;
    bool filters() const;
    void setFilters(bool on);
    int revision() const;
    QStringList hidden() const;
    bool granted() const;
    bool denied() const;
    QString unreadNote() const;
    bool editing() const;
    QString opened() const;
    bool confirmDelete() const;
    void setConfirmDelete(bool on);

    // The selected event's detail as the side panel draws it: {title, color, when,
    // repeats, location, link, service, calendar, alert, heading, organizer, people
    // [{name, email, status}], notes, email, editable, question}; empty without one.
    Q_INVOKABLE QVariantMap detail(const QString &key = {}, int revision = 0) const;
    // The detail's buttons, on the selected event.
    Q_INVOKABLE void join();
    Q_INVOKABLE void openEmail();
    Q_INVOKABLE void edit();
    Q_INVOKABLE void close();
    Q_INVOKABLE void deleteSelected();
    // A help text with its shortcuts written as this desktop writes them.
    Q_INVOKABLE QString keys(const QString &text) const;

    // The day starts the mode shows around the anchor.
    Q_INVOKABLE QVariantList days(const QString &mode = {}, const QDateTime &anchor = {}) const;
    // The time grid of `days` at `hour` points an hour: {allDay: bool, days: [{day,
    // chips, more, blocks}]}; a block carries its sub-column, the columns of its cluster,
    // its top and span in points and whether it is compact.
    Q_INVOKABLE QVariantMap grid(const QVariantList &days, double hour, int revision = 0, const QStringList &hidden = {});
    // The month of the anchor: {weekdays, cells: [{day, number, inMonth, today, label,
    // chips, more}]}.
    Q_INVOKABLE QVariantMap month(int revision = 0, const QStringList &hidden = {}, const QDateTime &anchor = {});
    // {weekday, number, today, label} of a day column's heading.
    Q_INVOKABLE QVariantMap dayHead(const QDateTime &day) const;
    // The 24 hour labels down the grid, read on `day` ("" for midnight).
    Q_INVOKABLE QStringList hourLabels(const QDateTime &day) const;
    Q_INVOKABLE QDateTime slot(double y, const QDateTime &day, double hour) const;
    Q_INVOKABLE double position(const QDateTime &t, const QDateTime &day, double hour) const;
    // "9:00 – 10:15 AM" for the drag preview.
    Q_INVOKABLE QString range(const QDateTime &from, const QDateTime &to) const;
    Q_INVOKABLE bool isToday(const QDateTime &day) const;
    // "2 more on Tuesday, December 8, 2026".
    Q_INVOKABLE QString moreLabel(int count, const QDateTime &day) const;

    Q_INVOKABLE void pick(const QDateTime &start, const QDateTime &end);
    // The month cell's empty part: 09:00 to 10:00 that day.
    Q_INVOKABLE void pickDay(const QDateTime &day);
    // The detail of the event with this key, among those last shown.
    Q_INVOKABLE void open(const QString &key);
    // The day view of a day.
    Q_INVOKABLE void showDay(const QDateTime &day);
    Q_INVOKABLE void today();
    Q_INVOKABLE void move(int n);
    Q_INVOKABLE void newEvent();
    // Asks for calendar access; the pane calls it whenever it comes on screen.
    Q_INVOKABLE void ask();
    // The calendars' folder in the file manager.
    Q_INVOKABLE void openFolder();

    // The calendars of the filter by account: [{name, calendars: [{id, title, color,
    // shown, label}]}].
    Q_INVOKABLE QVariantList groups(const QStringList &hidden = {}, int revision = 0) const;
    Q_INVOKABLE void toggle(const QString &calendar);

signals:
    void modeChanged();
    void anchorChanged();
    void titleChanged();
    void selectedChanged();
    void filtersChanged();
    void revisionChanged();
    void hiddenChanged();
    void accessChanged();
    void unreadNoteChanged();
    void editingChanged();
    void confirmDeleteChanged();

private:
    // Made once, by shared(): QML asks create() for that one.
    CalendarView() = default;
    QVariantMap chip(const CalEvent &event, const CalMath::Calendar &cal) const;
    QList<CalEvent> shown(const QDateTime &from, const QDateTime &to);

    CalState *m_state = nullptr;
    Cal *m_cal = nullptr;
    Hooks m_hooks;
    QHash<QString, CalEvent> m_shown; // by key, the events of the last grid or month
    QHash<QString, CalCalendar> m_calendars;
    bool m_editing = false;
    QUuid m_opened;
};
