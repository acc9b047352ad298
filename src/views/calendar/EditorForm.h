#pragma once

#include "calendar/CalState.h"
#include "model/Contacts.h"
#include "views/kit/KeyedTask.h"

#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QUuid>
#include <QVariantList>

#include <optional>

// One event editor on screen (the calendar's side panel or the floating panel): the
// open draft's fields read from and written into the calendar state keystroke by
// keystroke, the choices and texts the form shows, and its own view state (saving, the
// invite field's focus, highlight and server suggestions). A newly opened draft gets a
// new form: a form stays with the draft open when it was made (or the first one opened
// after) and, once that draft is closed or replaced, keeps showing it as it was last,
// taking no more edits, so a panel on its way out does not go blank. Main thread only.
class EditorForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool open READ open NOTIFY draftChanged)
    Q_PROPERTY(QString opened READ opened NOTIFY draftChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY draftChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY draftChanged)
    Q_PROPERTY(bool allDay READ allDay WRITE setAllDay NOTIFY draftChanged)
    Q_PROPERTY(QDateTime start READ start WRITE setStart NOTIFY draftChanged)
    Q_PROPERTY(QDateTime end READ end WRITE setEnd NOTIFY draftChanged)
    Q_PROPERTY(QString calendarID READ calendarID WRITE setCalendarID NOTIFY draftChanged)
    Q_PROPERTY(int alert READ alert WRITE setAlert NOTIFY draftChanged)
    Q_PROPERTY(QString location READ location WRITE setLocation NOTIFY draftChanged)
    Q_PROPERTY(QString invitees READ invitees WRITE setInvitees NOTIFY draftChanged)
    Q_PROPERTY(QString from READ from WRITE setFrom NOTIFY draftChanged)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY draftChanged)
    Q_PROPERTY(QVariantList alertOptions READ alertOptions NOTIFY draftChanged)
    Q_PROPERTY(QVariantList calendarOptions READ calendarOptions NOTIFY calendarsChanged)
    Q_PROPERTY(QString calendarSection READ calendarSection NOTIFY calendarsChanged)
    Q_PROPERTY(QString calendarShown READ calendarShown NOTIFY calendarShownChanged)
    Q_PROPERTY(QVariantList fromOptions READ fromOptions NOTIFY accountsChanged)
    Q_PROPERTY(bool invalid READ invalid NOTIFY draftChanged)
    Q_PROPERTY(bool sendsInvites READ sendsInvites NOTIFY draftChanged)
    Q_PROPERTY(bool showFrom READ showFrom NOTIFY draftChanged)
    Q_PROPERTY(QString saveTitle READ saveTitle NOTIFY draftChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QString focus READ focus WRITE setFocus NOTIFY focusChanged)
    Q_PROPERTY(QVariantList suggestions READ suggestionList NOTIFY suggestionsChanged)
    Q_PROPERTY(int pick READ pick WRITE hover NOTIFY suggestionsChanged)

public:
    explicit EditorForm(QObject *parent = nullptr);

    bool open() const;
    QString opened() const;
    QString heading() const;
    QString title() const { return draft().title; }
    void setTitle(const QString &value);
    bool allDay() const { return draft().allDay; }
    void setAllDay(bool value);
    QDateTime start() const { return draft().start; }
    // Moves the end along, keeping the duration.
    void setStart(const QDateTime &value);
    QDateTime end() const { return draft().end; }
    void setEnd(const QDateTime &value);
    QString calendarID() const { return draft().calendarID; }
    void setCalendarID(const QString &value);
    int alert() const { return int(draft().alert); }
    void setAlert(int value);
    QString location() const { return draft().location; }
    void setLocation(const QString &value);
    QString invitees() const { return draft().invitees; }
    void setInvitees(const QString &value);
    QString from() const { return draft().from; }
    void setFrom(const QString &value);
    QString notes() const { return draft().notes; }
    void setNotes(const QString &value);

    QVariantList alertOptions() const;
    QVariantList calendarOptions() const;
    // The calendar the menu shows: the draft's own when offered; with none chosen, the
    // default one, where a save puts the event; empty for a calendar not offered.
    QString calendarShown() const;
    // "menu", "note" (access refused) or "" (not decided yet).
    QString calendarSection() const;
    QVariantList fromOptions() const;
    bool invalid() const;
    bool sendsInvites() const;
    bool showFrom() const;
    QString saveTitle() const;
    bool saving() const { return m_saving; }
    QString focus() const { return m_focus; }
    void setFocus(const QString &field);

    // The invite field: worked out once per change of the word typed, the focus, the
    // cached mail or the server's answer.
    const QList<Contact> &suggestions() const { return m_suggestions; }
    QVariantList suggestionList() const;
    int pick() const { return m_pick; }
    Q_INVOKABLE void hover(int index);
    // Arrow keys while the invite field has the keyboard; false when there is nothing to move.
    Q_INVOKABLE bool down();
    Q_INVOKABLE bool up();
    // Return in the invite field: takes the highlighted suggestion.
    Q_INVOKABLE bool enter();
    Q_INVOKABLE void take(int index);

    // Saves the draft unless a save runs or the times are out of order.
    Q_INVOKABLE void save();
    // Drops the draft without saving.
    Q_INVOKABLE void cancel();
    // Hands the draft to the calendar tab's side panel.
    Q_INVOKABLE void showInCalendar();

signals:
    void draftChanged();
    void calendarsChanged();
    void calendarShownChanged();
    void accountsChanged();
    void savingChanged();
    void focusChanged();
    void suggestionsChanged();

private:
    const EventDraft &draft() const;
    // The open draft is this form's own.
    bool mine() const;
    // Applies one edit to the open draft; none while a save runs (what is typed then
    // would be lost when the save closes the editor).
    void edit(const std::function<void(EventDraft &)> &change);
    void setSaving(bool on);
    // Takes the open draft as this form's own when it is (or the first one it sees).
    void keep();
    void refresh();
    void search();

    CalState *m_state = nullptr;
    EventDraft m_blank;
    // The draft this form stays with, and how it was when last seen open.
    std::optional<QUuid> m_own;
    EventDraft m_kept;
    bool m_saving = false;
    QString m_focus;
    int m_pick = 0;
    QString m_invitees;
    QString m_token;
    QList<Contact> m_remote;
    // The invite field's people, counted once per change of the cached mail.
    Contacts::KeptTally m_contacts;
    QList<Contact> m_suggestions;
    KeyedTask m_people;
};
