#pragma once

#include "calendar/CalEvent.h"
#include "calendar/CalFile.h"
#include "platform/Failure.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QCoroTask>

#include <optional>

// The local calendar store: one folder per calendar under the data folder's
// "calendars", one iCalendar file per event or reminder (the layout other desktop tools
// such as vdirsyncer and khal read and write). The store is the user's own files, so
// access is always granted. In demo mode the calendars and events are the fixed demo
// week and nothing is read from or written to the folder. Main thread only.
class Cal : public QObject {
    Q_OBJECT
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    enum Status { notDetermined, restricted, denied, fullAccess, writeOnly };
    Q_ENUM(Status)

    // The sentences of the store's own failures.
    class CalError : public Failure {
    public:
        enum Case { noCalendar, noReminders, noReminderList };
        explicit CalError(Case which) : which(which) {}
        QString description() const override;
        Case which;
    };

    static Cal &shared();
    // A store rooted at `folder` (tests); the shared one uses the data folder.
    explicit Cal(QString folder, QObject *parent = nullptr);

    int status() const { return m_status; }
    int revision() const { return m_revision; }
    bool isDenied() const;

    // True in demo mode or with full access. Never fails.
    QCoro::Task<bool> access();
    QList<CalCalendar> calendars() const;
    // The calendar new events go to: "personal" (made on the first save) unless the store
    // has calendars but not that one, then the first writable one; empty when none. The
    // demo's Personal in demo mode.
    QString defaultCalendarID() const;
    // That calendar as a menu lists it, also before its folder is made; none when there
    // is no default.
    std::optional<CalCalendar> defaultEntry() const;
    // Events overlapping [from, to), by start (stable); demo events in their own order.
    // Each file is expanded on a worker thread under a time budget; a file that runs out
    // of it is left out (see unreadable()) rather than holding up the caller.
    QList<CalEvent> events(const QDateTime &from, const QDateTime &to) const;
    // The files, relative to the folder, whose events are not shown: their repeating rules
    // took too long to expand. Each is tried again once it changes.
    QStringList unreadable() const;
    // The user's timed events overlapping a timed invitation, its own event excluded.
    QList<CalEvent> conflicts(const Invite &invite) const;
    // Puts a received invitation into the calendar (updating the event saved for it
    // before): the invitation's own event, its series whole, with the answer of the
    // attendee with `address`. Throws CalError or the store's write failure.
    void save(const Invite &invite, bool tentative, const QString &address = {});
    // Removes the event saved for this invitation, if any; never fails.
    void removeOwn(const Invite &invite);
    // A reminder in the reminders list, due on a day or at a time. Throws on a write failure.
    QCoro::Task<> addReminder(QString title, std::optional<QDateTime> due, bool timed, QString url, QString notes);
    static void openSettings();
    // A store in a state the local folder never reaches by itself (tests of the views).
    void setStatus(Status status);

    std::optional<CalEvent> event(const QString &identifier) const;
    // Writes an event into its calendar (a new identifier when it has none); throws a
    // Failure when the file cannot be written. Demo mode keeps it in memory only.
    void saveEvent(CalEvent &event);
    bool removeEvent(const QString &identifier);
    // Removes one occurrence: the whole event unless it repeats, else that date is
    // taken out of the series. Throws a Failure when the file cannot be changed.
    void removeOccurrence(const CalEvent &event);
    QString folder() const { return m_folder; }

signals:
    void statusChanged();
    void revisionChanged();
    void unreadableChanged();

private:
    std::optional<CalEvent> existing(const Invite &invite) const;
    void saveInDemo(const Invite &invite, bool tentative);
    struct Indexed {
        QString path;
        CalFile::Series series;
    };
    const QList<Indexed> &index() const;
    QString defaultCalendar(const QString &id, const QString &title);
    QString fileOf(const QString &identifier) const;
    void bump();
    void watch();

    QString m_folder;
    int m_status = fullAccess;
    int m_revision = 0;
    QFileSystemWatcher m_watcher;
    mutable std::optional<QList<Indexed>> m_index; // none: read again on the next query
    mutable QHash<QString, qsizetype> m_byId;
    mutable QList<QList<CalFile::Series>> m_byFile; // the index's series file by file, as m_paths
    mutable QStringList m_paths;
    mutable QHash<QString, QString> m_unreadable; // path: the version that ran out of time
};
