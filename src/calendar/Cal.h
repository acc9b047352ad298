#pragma once

#include "calendar/CalEvent.h"
#include "calendar/CalFile.h"
#include "platform/Failure.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QCoroTask>

#include <memory>
#include <optional>
#include <utility>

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
    ~Cal() override;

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
    // Each file of repeating events is expanded on a worker thread under a time budget; a
    // file that runs out of it is left out (see unreadable()). Waits for the workers, at
    // most about the budget per file: not for the window's thread.
    QList<CalEvent> events(const QDateTime &from, const QDateTime &to) const;
    // The same without waiting, for the window's thread: a file whose repeating events over
    // this span are still being worked out is left out, and revisionChanged tells when
    // they are in.
    QList<CalEvent> ready(const QDateTime &from, const QDateTime &to) const;
    // The files, relative to the folder, whose events are not shown: their repeating rules
    // took too long to expand. Each is tried again once it changes.
    QStringList unreadable() const;
    // The user's timed events overlapping a timed invitation, its own event excluded; from
    // what is ready (see ready()), for the invitation card.
    QList<CalEvent> conflicts(const Invite &invite) const;
    // Puts a received invitation into the calendar (updating the event saved for it
    // before): the invitation's own event, its series whole, with the answer of the
    // attendee with `address`. Throws CalError or the store's write failure. Looking for a
    // meeting the user has already waits for the workers without holding the window's
    // thread (see settled()).
    QCoro::Task<> save(Invite invite, bool tentative, QString address = {});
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
    struct Job;
    struct Receiver;
    using Span = std::pair<qint64, qint64>; // a query's bounds, milliseconds since 1970

    // The span in which an invitation's own event is looked for; none without a start.
    static std::optional<std::pair<QDateTime, QDateTime>> around(const Invite &invite);
    // An own event of the invitation's: the one with its UID, else one of `near` (the
    // events of around()) with its title and start.
    std::optional<CalEvent> existing(const Invite &invite, const QList<CalEvent> &near) const;
    // `complete`, when given, tells whether no file's repeating events were left out for
    // still being worked out.
    QList<CalEvent> query(const QDateTime &from, const QDateTime &to, bool wait, bool *complete = nullptr) const;
    // The events over [from, to) once every file's repeating events over it are in or
    // given up on, as events() has them; awaited on the window's thread, never waited for.
    QCoro::Task<QList<CalEvent>> settled(QDateTime from, QDateTime to);
    bool pending(Span span, const QString &path) const;
    std::shared_ptr<Job> start(const QDateTime &from, const QDateTime &to, const QStringList &paths,
                               const QList<QList<CalFile::Series>> &files, bool quiet) const;
    // A job inside one step past its file's budget: that file is out of time, the job is
    // left behind and the files after it go to a new one (returned; none when no file is
    // left). Any other job is returned as it is.
    std::shared_ptr<Job> giveUp(const std::shared_ptr<Job> &job) const;
    void watchdog();
    // Stops every job after its step, at the lowest priority.
    void abandonAll() const;
    // Takes in what the workers finished.
    void collect() const;
    // A new revision from the window's next turn, one for all that comes in before it.
    void refreshSoon() const;
    void refreshed();
    void saveInDemo(const Invite &invite, bool tentative);
    struct Indexed {
        QString path;
        CalFile::Series series;
    };
    // A file as last read, kept until it changes.
    struct Read {
        QString key; // what tells this version of the file from the next
        QString calendar;
        QList<CalFile::Series> series;
    };
    struct Reading;
    const QList<Indexed> &index() const;
    // The index; with `now` false, none while more is left to read than the window's
    // thread reads on the spot: a reader thread reads it, and a new revision tells when it
    // is in.
    const QList<Indexed> *indexed(bool now) const;
    // Takes in what the reader thread read.
    void adoptRead() const;
    QString defaultCalendar(const QString &id, const QString &title);
    QString fileOf(const QString &identifier) const;
    void bump();
    void watch();

    QString m_folder;
    int m_status = fullAccess;
    int m_revision = 0;
    QFileSystemWatcher m_watcher;
    mutable std::optional<QList<Indexed>> m_index; // none: read again on the next query
    mutable QHash<QString, Read> m_read;           // by path: only a file that changed is read again
    mutable std::shared_ptr<Reading> m_reading;    // the files being read off the window's thread
    mutable QHash<QString, qsizetype> m_byId;
    mutable QList<QList<CalFile::Series>> m_byFile; // the index's series file by file, as m_paths
    mutable QStringList m_paths;
    mutable QHash<QString, QString> m_unreadable; // path: the version that ran out of time
    int m_generation = 0; // the store's changes: a job of an earlier one is of files that changed
    mutable QHash<Span, QHash<QString, QList<CalEvent>>> m_expanded; // by span, by file
    mutable QList<std::shared_ptr<Job>> m_jobs;
    mutable QTimer m_watchdog; // gives up on a file whose worker is stuck while jobs run
    mutable bool m_refreshing = false; // a new revision for the workers' results is on its way
    std::shared_ptr<Receiver> m_receiver;
};
