#pragma once

#include "model/Draft.h"
#include "model/Mail.h"
#include "model/Store.h"
#include "model/Timed.h"

#include <QCoroTask>
#include <QSet>
#include <optional>

#include <QDateTime>
#include <QList>

#include <functional>

// The least of timed mail that sending and the mail actions need: the timed lists kept in
// the cache, the Outbox hand-off and its sending once the connection is back, dropping a
// schedule, keeping the edit of a waiting message, follow-up reminders and settling fired
// ones. Snooze, send later and the follow-up tick come with timed mail itself.
namespace Timers {

// Where the timed lists are kept: the cache's timed table. Both calls throw when the
// cache fails; a write that fails changes nothing.
class TimedStore {
public:
    virtual ~TimedStore() = default;
    virtual QList<Store::TimedRow> rows(const QString &kind) = 0;
    virtual void setRows(const QString &kind, const QList<Store::TimedRow> &rows) = 0;
};

// The timed table of a cache connection.
class CacheTimedStore : public TimedStore {
public:
    explicit CacheTimedStore(Store &store) : m_store(store) {}
    QList<Store::TimedRow> rows(const QString &kind) override { return m_store.timedRows(kind); }
    void setRows(const QString &kind, const QList<Store::TimedRow> &rows) override { m_store.setTimed(kind, rows); }

private:
    Store &m_store;
};

// Replaces the three lists in the mailbox by the stored rows, and from now on persists
// into `store`. A kind whose rows cannot be read is logged and left unloaded: persisting
// never writes an empty list over it, and tries the read again first. A row that does not
// decode is kept aside and written back unchanged.
void load(TimedStore &store);
// Forgets the store (tests): persisting writes nothing until the next load.
void unload();
// Rewrites the stored rows of every loaded kind from the lists. Nothing in demo mode.
void persist();

// The records due at `now`, oldest first (a stable sort), and how many of them, not in
// the Outbox, came due more than a minute before `launch`.
struct Split {
    QList<ScheduledMail> due;
    int missed = 0;
};
Split split(const QList<ScheduledMail> &records, const QDateTime &now, const std::optional<QDateTime> &launch);
// Sends every due record that no other run is sending and the composer does not hold,
// one after another; reports what went out.
QCoro::Task<> sendDue(std::optional<QDateTime> launch, QDateTime now);
// The ids of the records being sent now.
QSet<QString> &sending();
// One pass of the minute timer: records of removed accounts go, due mail is sent.
QCoro::Task<> tick(std::optional<QDateTime> launch, QDateTime now);
// Runs the tick at once and then a minute after each one ends, for the whole process.
void start(QDateTime launch);
// The folder a waiting record's attachment copies live in.
QString attachmentFolder(const QString &id);

// Removes the scheduled entries of a draft that carries a schedule.
void drop(const Draft &draft);
// The composer closes on a message that waits to be sent: the edit stays with its
// schedule ("Still scheduled for …"). When the schedule is gone meanwhile the draft
// closes like any other.
void keep(const Draft &draft);
// Queues the draft in the Outbox, due now.
void outbox(const Draft &draft);
// Records a follow-up reminder for a sent draft whose remind interval is above zero.
void remember(const Draft &draft, const QDateTime &now);
// Removes the fired reminders of the mail's conversation and returns them.
QList<FollowUp> settle(const Mail &mail);

} // namespace Timers
