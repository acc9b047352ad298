#pragma once

#include "calendar/Cal.h"
#include "calendar/CalMath.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class Mailbox;
struct Mail;

// The event editor's working copy.
struct EventDraft {
    std::optional<CalEvent> event; // the event being edited; none for a new one
    QString title;
    QDateTime start;
    QDateTime end;
    bool allDay = false;
    QString calendarID; // empty: none chosen
    QString location;
    QString notes;
    qint64 alert = -1; // minutes before the start; -1 no alert
    QString invitees;  // one comma-separated address list
    QString from;      // the organizer's address
    QString url;       // empty: none
    QUuid opened;      // new for every draft made, the editor's identity
};

// The calendar tab's one state: what is shown (mode and the date it is centred on),
// whose detail is open, the editor's draft and two interface flags, and the moves
// between browsing, a detail and the editor. Main thread only.
class CalState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString mode READ modeName WRITE setModeName NOTIFY modeChanged)
    Q_PROPERTY(QDateTime anchor READ anchor WRITE setAnchor NOTIFY anchorChanged)
    Q_PROPERTY(QString selectedKey READ selectedKey NOTIFY selectedChanged)
    Q_PROPERTY(bool editingOpen READ editingOpen NOTIFY editingChanged)
    Q_PROPERTY(bool confirmDelete READ confirmDelete WRITE setConfirmDelete NOTIFY confirmDeleteChanged)
    Q_PROPERTY(bool filters READ filters WRITE setFilters NOTIFY filtersChanged)

public:
    // What the state asks of other parts.
    struct Hooks {
        // The other people on a mail (To list, then Cc list), none of `mine`.
        // Unset, a meeting about a mail starts with nobody invited.
        std::function<QStringList(const Mail &, const QSet<QString> &mine)> replyAll;
    };

    static CalState &shared();
    // `now` is read whenever the rules need the current time.
    CalState(Cal &cal, Mailbox &box, std::function<QDateTime()> now, QObject *parent = nullptr);

    Hooks &hooks() { return m_hooks; }

    CalMode mode() const { return m_mode; }
    void setMode(CalMode mode);
    QString modeName() const { return CalModes::name(m_mode); }
    // Unknown names change nothing.
    void setModeName(const QString &name);
    QDateTime anchor() const { return m_anchor; }
    void setAnchor(const QDateTime &anchor);
    const std::optional<CalEvent> &selected() const { return m_selected; }
    QString selectedKey() const { return m_selected ? m_selected->key() : QString(); }
    const std::optional<EventDraft> &editing() const { return m_editing; }
    bool editingOpen() const { return m_editing.has_value(); }
    // The open draft changed by the editor; nothing without one.
    void setEditing(std::optional<EventDraft> draft);
    bool confirmDelete() const { return m_confirmDelete; }
    void setConfirmDelete(bool on);
    bool filters() const { return m_filters; }
    void setFilters(bool on);

    // The anchor n days, weeks or months on.
    Q_INVOKABLE void move(int n);
    void open(const CalEvent &event);
    Q_INVOKABLE void close();
    // A range picked in a grid: retimes the draft, or closes the detail, or opens a new draft.
    Q_INVOKABLE void pick(const QDateTime &start, const QDateTime &end);
    void edit(const CalEvent &event);
    // A date found in a mail, as a new event.
    void add(const Mail &mail, const QDateTime &at, qint64 duration);
    // A new meeting about a mail.
    void schedule(const Mail &mail);
    // The toolbar's New event: a draft by the new-draft rule without times.
    Q_INVOKABLE void newEvent();
    // The store's events in [from, to) without the hidden calendars', by start: those ready
    // now (see Cal::ready()), for the calendar tab.
    QList<CalEvent> events(const QDateTime &from, const QDateTime &to) const;
    // The calendars the editor may save into, the default one first.
    QList<CalCalendar> writable() const;

    // The sending account of a new draft: the list's account, else the first account.
    QString sender() const;

signals:
    void modeChanged();
    void anchorChanged();
    void selectedChanged();
    void editingChanged();
    void confirmDeleteChanged();
    void filtersChanged();

private:
    void newDraft(std::optional<QDateTime> start, std::optional<QDateTime> end, const QString &title,
                  const QString &notes, const QString &invitees, const QString &from, const QString &url);
    void setSelected(std::optional<CalEvent> event);

    Cal &m_cal;
    Mailbox &m_box;
    std::function<QDateTime()> m_now;
    Hooks m_hooks;
    CalMode m_mode = CalMode::week;
    QDateTime m_anchor;
    std::optional<CalEvent> m_selected;
    std::optional<EventDraft> m_editing;
    bool m_confirmDelete = false;
    bool m_filters = false;
};
