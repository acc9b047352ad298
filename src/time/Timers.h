#pragma once

#include "actions/Actions.h"
#include "model/Account.h"
#include "model/Draft.h"
#include "model/Mail.h"
#include "model/Store.h"
#include "model/Timed.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <optional>

#include <QDateTime>
#include <QList>

#include <functional>

// Timed mail: snoozed conversations, mail sent later or held in the Outbox, follow-up
// reminders, all kept in the cache's timed table and driven by a minute tick. Main thread.
namespace Timers {

// What timed mail asks of the engines and the desktop. Handed in once by the composition
// root; without one (demo mode, tests of the lists alone) no server is asked.
class Server {
public:
    virtual ~Server() = default;
    // The id of the account's "Snoozed" label, made when missing (Gmail); throws.
    virtual QCoro::Task<QString> snoozeLabel(QString address) = 0;
    virtual QCoro::Task<> modify(Mail mail, QSet<QString> add, QSet<QString> remove) = 0;
    // Moves IMAP messages a snooze put in Archive back to the inbox; throws.
    virtual QCoro::Task<> unarchive(Account account, QStringList gids) = 0;
    // Where an archived IMAP message went: (folder, uid), for its key "address/gid".
    virtual std::optional<std::pair<QString, quint32>> movedTo(const QString &key) = 0;
    // Wakes an account's sync loop.
    virtual void begin(const QString &address) = 0;
    // A reminder notification; `id` names the message it opens ("address/gid") or is empty.
    virtual void remind(const QString &title, const QString &subtitle, const QString &body, const QString &id) = 0;
    // Whether the stored account list read completely; records of accounts that seem
    // removed are only dropped when it did.
    virtual bool accountsRead() = 0;
};
void useServer(Server *server);
// Timed mail as the mail actions reach it (Actions::useTimed).
Actions::Timed &forActions();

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
// One pass of the minute timer: records of removed accounts go (waiting mail back to the
// drafts), answered snoozes end, due snoozes wake, due mail is sent, follow-ups fire.
// With `waitForSends` false the due mail is sent in a task of its own, so a send that
// takes long holds back neither this tick's follow-ups nor the next tick.
QCoro::Task<> tick(std::optional<QDateTime> launch, QDateTime now, bool waitForSends = true);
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
// Keeps a message sent from the composer in the Outbox from the press of Send, due at `at`
// (the end of the undo window) and marked as being sent; its record's id. trying() marks
// the record as tried once the send begins, reached() once its data goes to a server that
// files no Sent copy itself. release() ends the hold: `keep` leaves the record waiting
// (nothing reached the server), else it goes.
QString hold(const Draft &draft, const QDateTime &at);
void trying(const QString &id, const Draft &draft);
void reached(const QString &id);
void release(const QString &id, bool keep);
// Records a follow-up reminder for a sent draft whose remind interval is above zero.
void remember(const Draft &draft, const QDateTime &now);
// Removes the fired reminders of the mail's conversation and returns them.
QList<FollowUp> settle(const Mail &mail);

// ---- snooze ----
// Archives the conversation until `until` ("Snoozed until …" with Undo).
// Taken by value, as are the entries below: callers hand over the mailbox's own rows and
// records, which these change before they are done reading them.
void snooze(Mail mail, const QDateTime &until);
// Whether a newer inbox message from someone else came into the snoozed conversation.
bool answered(const Snoozed &snoozed, const QList<Mail> &mails);
// Brings a due snooze back into the inbox; a failure is counted and retried next tick.
QCoro::Task<> wake(Snoozed snoozed);
// Drops one snooze for good, with its failure count.
void forget(const Snoozed &snoozed);
// Failed wakes per conversation key.
QHash<QString, int> &wakeFailures();

// ---- follow-ups ----
struct FollowUpState {
    enum Kind { waiting, due, settled } kind = waiting;
    QString thread; // for due
    bool operator==(const FollowUpState &) const = default;
};
FollowUpState state(const FollowUp &reminder, const QList<Mail> &mails, const QDateTime &now);
// Judges every reminder: answered ones go, due ones fire once ("No reply yet").
void followUps(const QDateTime &now);
// The messages are no longer waiting for a reply; their conversations' reminders go.
void stopWaiting(const QList<Mail> &mails);

// ---- send later ----
// The composer's draft waits until `at` ("Scheduled for …", whose Undo reopens it).
void schedule(Draft draft, const QDateTime &at);
// Back to the saved drafts, merged with one saved for the same message.
void cancel(ScheduledMail record);
// Opens a waiting message in the composer; it stays scheduled.
void edit(ScheduledMail record);

} // namespace Timers
