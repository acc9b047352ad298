#include "time/Timers.h"

#include "actions/Actions.h"
#include "prefs/Prefs.h"
#include "mailbox/Mailbox.h"
#include "platform/Clock.h"
#include "time/When.h"

#include "platform/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QUuid>

#include <vector>

namespace Timers {

namespace {

// The three kinds of timed rows and how each list reads and writes them.
const QString snoozeKind = QStringLiteral("snooze");
const QString sendKind = QStringLiteral("send");
const QString followUpKind = QStringLiteral("followup");

void unlabel(const Snoozed &snoozed);

struct KindState {
    bool loaded = false;
    QList<Store::TimedRow> unreadable; // rows kept aside, written back as they are
};

struct State {
    TimedStore *store = nullptr;
    Server *server = nullptr;
    QHash<QString, KindState> kinds;
    QHash<QString, int> failures;
};

State &state()
{
    static State shared;
    return shared;
}

QByteArray encoded(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The decoded records of the rows in order; the rest go to `unreadable`.
template <typename Record>
QList<Record> decoded(const QList<Store::TimedRow> &rows, QList<Store::TimedRow> &unreadable)
{
    QList<Record> records;
    for (const Store::TimedRow &row : rows) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(row.data, &error);
        std::optional<Record> record = error.error == QJsonParseError::NoError ? Record::fromJson(document.object())
                                                                                : std::nullopt;
        if (record)
            records.append(std::move(*record));
        else
            unreadable.append(row);
    }
    return records;
}

template <typename Record>
QString keyOf(const Record &record)
{
    if constexpr (std::is_same_v<Record, Snoozed>)
        return record.key();
    else
        return record.id;
}

// Reads one kind into its list. After a failed first read the stored records join the
// ones made meanwhile (those win on the same key). False when the read fails again.
template <typename Record>
bool loadKind(const QString &kind, const QList<Record> &held, const std::function<void(const QList<Record> &)> &set,
              bool first)
{
    State &timers = state();
    QList<Store::TimedRow> rows;
    try {
        rows = timers.store->rows(kind);
    } catch (const std::exception &failure) {
        qWarning("Timed mail: could not read the stored %s records, so they are not written over: %s",
                 qPrintable(kind), failure.what());
        timers.kinds[kind].loaded = false;
        return false;
    }
    KindState &kindState = timers.kinds[kind];
    kindState.unreadable.clear();
    QList<Record> records = decoded<Record>(rows, kindState.unreadable);
    kindState.loaded = true;
    if (first) {
        set(records);
        return true;
    }
    QSet<QString> keys;
    for (const Record &record : held)
        keys.insert(keyOf(record));
    records.removeIf([&](const Record &record) { return keys.contains(keyOf(record)); });
    set(records + held);
    return true;
}

template <typename Record>
void persistKind(const QString &kind, const QList<Record> &records, const std::function<QDateTime(const Record &)> &at,
                 const std::function<void(const QList<Record> &)> &set)
{
    State &timers = state();
    if (!timers.kinds[kind].loaded && !loadKind<Record>(kind, records, set, false))
        return;
    // Rows kept aside go first, so a record of the same key replaces its old form.
    QList<Store::TimedRow> rows = timers.kinds[kind].unreadable;
    for (const Record &record : records)
        rows.append({keyOf(record), at(record), encoded(record.toJson())});
    try {
        timers.store->setRows(kind, rows);
    } catch (const std::exception &failure) {
        qWarning("Timed mail: could not store the %s records: %s", qPrintable(kind), failure.what());
    }
}

void showToast(const QString &text, double seconds)
{
    Toast toast;
    toast.text = text;
    toast.seconds = seconds;
    Mailbox::shared().setToast(toast);
}

bool openInComposer(const QString &id)
{
    const std::optional<Draft> &open = Mailbox::shared().draft();
    return open && open->scheduledID == id;
}

const ScheduledMail *find(const QString &id)
{
    for (const ScheduledMail &one : Mailbox::shared().scheduled())
        if (one.id == id)
            return &one;
    return nullptr;
}

// The Outbox and send-later state: the mailbox's scheduled list, sending() and the
// composer's draft. Checked by checkInvariants() after each change:
// - The list holds each record once, by id (the timed table keys its rows by id).
// - Every id in sending() names a listed record: while a record is sent nothing else
//   takes it away (cancel() and edit() refuse, the clean-up of removed accounts passes
//   it by), and a send that removes its own record drops the id right after.
// - A record being sent is not open in the composer: a run skips the one the composer
//   holds, and edit() refuses one being sent.
void checkInvariants()
{
    const QList<ScheduledMail> &scheduled = Mailbox::shared().scheduled();
    const auto listed = [&](const QString &id) {
        return std::count_if(scheduled.cbegin(), scheduled.cend(),
                             [&](const ScheduledMail &one) { return one.id == id; });
    };
    for (const ScheduledMail &one : scheduled)
        Q_ASSERT(listed(one.id) == 1);
    for (const QString &id : sending())
        Q_ASSERT(listed(id) == 1 && !openInComposer(id));
}

void removeRecord(const QString &id)
{
    Mailbox::shared().changeScheduled([&](QList<ScheduledMail> &list) { list.removeIf([&](const auto &one) { return one.id == id; }); });
    persist();
}

// Copies the draft's files into the record's folder and points the record at the copies.
// A file whose copy fails keeps its own path; two files of one name each get a copy.
void keepFiles(const Draft &draft, ScheduledMail &record)
{
    if (Mailbox::shared().demo() || draft.files.isEmpty())
        return;
    const QString folder = attachmentFolder(record.id);
    QDir().mkpath(folder);
    QStringList paths;
    QSet<QString> taken;
    for (const QUrl &url : draft.files) {
        const QString source = url.isLocalFile() ? url.toLocalFile() : url.toString();
        const QFileInfo info(source);
        QString name = info.fileName();
        for (int n = 2; taken.contains(name) || QFileInfo::exists(QDir(folder).filePath(name)); ++n) {
            const QString suffix = info.completeSuffix();
            name = info.baseName() + QStringLiteral(" %1").arg(n) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        }
        const QString copy = QDir(folder).filePath(name);
        if (QFile::copy(source, copy)) {
            taken.insert(name);
            paths.append(copy);
        } else {
            paths.append(source);
        }
    }
    record.draft.files = paths;
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// A record's attachment folder goes only when its id is a UUID, so a damaged stored row
// can never name a folder outside the one of waiting mail.
void removeFolder(const QString &id)
{
    if (QUuid::fromString(id).isNull())
        return;
    QDir(attachmentFolder(id)).removeRecursively();
}

// The configured account of an address; letter case does not matter.
std::optional<Account> accountFor(const QString &address)
{
    for (const Account &account : Mailbox::shared().accounts())
        if (account.email.compare(address, Qt::CaseInsensitive) == 0)
            return account;
    return std::nullopt;
}

// Where a waiting message goes when it leaves the schedule unsent: for a reply the
// answered message's id, for a new message "new-" and the record's id.
QString draftKey(const ScheduledMail &record)
{
    return record.reply ? record.reply->id() : QStringLiteral("new-") + record.id;
}

// Stores the record's draft under `key`, merged into whatever is saved there; gives back
// what was there before.
std::optional<SavedDraft> intoDrafts(const ScheduledMail &record, const QString &key)
{
    std::optional<SavedDraft> before;
    Mailbox::shared().changeDrafts([&](SavedDraft::Drafts &drafts) {
        if (drafts.contains(key))
            before = drafts.value(key);
        drafts.insert(key, record.draft.merged(before));
    });
    return before;
}

} // namespace

void useServer(Server *server)
{
    state().server = server;
}

void load(TimedStore &store)
{
    State &timers = state();
    timers.store = &store;
    timers.kinds.clear();
    auto &box = Mailbox::shared();
    loadKind<Snoozed>(snoozeKind, box.snoozed(), [&](const QList<Snoozed> &list) { box.setSnoozed(list); }, true);
    loadKind<ScheduledMail>(sendKind, box.scheduled(), [&](const QList<ScheduledMail> &list) { box.setScheduled(list); }, true);
    loadKind<FollowUp>(followUpKind, box.followUps(), [&](const QList<FollowUp> &list) { box.setFollowUps(list); }, true);
    checkInvariants();
}

void unload()
{
    state().store = nullptr;
    state().kinds.clear();
}

void persist()
{
    auto &box = Mailbox::shared();
    if (box.demo())
        return;
    if (!state().store) {
        qWarning("Timed mail: the timed lists changed before they were loaded; they are not stored");
        return;
    }
    persistKind<Snoozed>(snoozeKind, box.snoozed(), [](const Snoozed &one) { return one.until; },
                         [&](const QList<Snoozed> &list) { box.setSnoozed(list); });
    persistKind<ScheduledMail>(sendKind, box.scheduled(), [](const ScheduledMail &one) { return one.at; },
                               [&](const QList<ScheduledMail> &list) { box.setScheduled(list); });
    persistKind<FollowUp>(followUpKind, box.followUps(), [](const FollowUp &one) { return one.due; },
                          [&](const QList<FollowUp> &list) { box.setFollowUps(list); });
}

QString attachmentFolder(const QString &id)
{
    return QDir(QDir(Store::folder()).filePath(QStringLiteral("scheduled"))).filePath(id);
}

QSet<QString> &sending()
{
    static QSet<QString> ids;
    return ids;
}

Split split(const QList<ScheduledMail> &records, const QDateTime &now, const std::optional<QDateTime> &launch)
{
    Split result;
    for (const ScheduledMail &one : records)
        if (one.at <= now)
            result.due.append(one);
    std::stable_sort(result.due.begin(), result.due.end(), [](const auto &a, const auto &b) { return a.at < b.at; });
    if (launch)
        for (const ScheduledMail &one : result.due)
            if (!one.isOutbox() && one.at < launch->addSecs(-60))
                ++result.missed;
    return result;
}

namespace {

// Changes the listed record of `id` in place and persists; nothing when it is gone.
void changeRecord(const QString &id, const std::function<void(ScheduledMail &)> &change)
{
    bool found = false;
    Mailbox::shared().changeScheduled([&](QList<ScheduledMail> &list) {
        for (ScheduledMail &one : list)
            if (one.id == id) {
                change(one);
                found = true;
            }
    });
    if (found)
        persist();
}

// Sends one record; true when it went out.
QCoro::Task<bool> send(ScheduledMail record)
{
    auto &box = Mailbox::shared();
    if (sending().contains(record.id) || !find(record.id))
        co_return false;
    const QString id = record.id;
    sending().insert(id);
    checkInvariants();
    Draft draft = record.draft.draft(record.reply, std::nullopt);
    draft.remind = record.remind;
    draft.messageId = record.messageId.value_or(newMessageId(draft.from));
    std::exception_ptr failure;
    bool alreadySent = false;
    bool unknown = false;
    bool lookedUp = !record.tried.value_or(false);
    if (!box.demo()) {
        try {
            Actions::Services *sender = Actions::services();
            if (!sender)
                throw TextFailure(QStringLiteral("Sending is not available yet."));
            // A try whose end was never seen may have gone out: Sent tells, where the
            // server files the copy itself. Where the copy is ours (appended after the
            // server's answer) and the data reached the server, Sent cannot tell.
            if (!lookedUp) {
                alreadySent = co_await sender->sentHolds(draft.from, *draft.messageId);
                lookedUp = true;
                unknown = !alreadySent && record.reached.value_or(false);
            }
            if (!alreadySent && !unknown) {
                // Marked before the send, so a crash during it leaves the mark behind.
                changeRecord(id, [&](ScheduledMail &one) {
                    one.messageId = draft.messageId;
                    one.tried = true;
                    one.reached.reset();
                });
                // Named: gcc 12 destroys temporaries passed to a coroutine twice.
                const std::function<void()> beforeData = [id] { reached(id); };
                co_await sender->send(draft, beforeData);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (alreadySent) {
        removeRecord(id);
        removeFolder(id);
        sending().remove(id);
        checkInvariants();
        co_return false;
    }
    if (!failure && !unknown) {
        removeRecord(id);
        removeFolder(id);
        remember(draft, Clock::shared().now());
        sending().remove(id);
        checkInvariants();
        co_return true;
    }
    // Never sent again without the user's word: a failure after the message data went
    // out, or an earlier try whose data reached a server Sent can't speak for, goes back
    // among the saved drafts, where the user can check Sent and send it once more. A
    // search of Sent that failed leaves the earlier try just as unknown: the record waits,
    // still marked as tried, and only a search that keeps failing other than offline gives
    // the message back.
    const bool giveBack = unknown
        || (lookedUp ? Actions::mayHaveSent(failure) : !Actions::offline(failure) && ++state().failures[id] >= 3);
    if (giveBack || !lookedUp) {
        if (giveBack) {
            state().failures.remove(id);
            removeRecord(id);
            intoDrafts(record, draft.key());
            showToast(Actions::mayHaveSentText(), 10);
        }
        sending().remove(id);
        checkInvariants();
        co_return false;
    }
    // The server took nothing: no need to look in Sent before the next try.
    changeRecord(id, [](ScheduledMail &one) {
        one.tried.reset();
        one.reached.reset();
    });
    if (Actions::offline(failure)) {
        sending().remove(id);
        checkInvariants();
        co_return false;
    }
    int &failures = state().failures[id];
    ++failures;
    if (failures >= 3) {
        removeRecord(id);
        const QString key = draft.key();
        box.changeDrafts([&](SavedDraft::Drafts &drafts) {
            const std::optional<SavedDraft> before = drafts.contains(key) ? std::optional(drafts.value(key)) : std::nullopt;
            drafts.insert(key, record.draft.merged(before));
        });
        showToast(QStringLiteral("Couldn't send a scheduled message (kept as a draft): ") + describe(failure), 10);
    }
    sending().remove(id);
    checkInvariants();
    co_return false;
}

} // namespace

QCoro::Task<> sendDue(std::optional<QDateTime> launch, QDateTime now)
{
    auto &box = Mailbox::shared();
    QList<ScheduledMail> candidates = box.scheduled();
    candidates.removeIf([](const ScheduledMail &one) { return sending().contains(one.id) || openInComposer(one.id); });
    const Split due = split(candidates, now, launch);
    int sentLater = 0;
    int sentOutbox = 0;
    // Every due record's send begins at once and the run then waits for them all, so
    // one server that never answers holds back none of the others.
    std::vector<std::pair<bool, QCoro::Task<bool>>> sends;
    for (const ScheduledMail &planned : due.due) {
        const ScheduledMail *current = find(planned.id);
        if (!current || sending().contains(planned.id) || openInComposer(planned.id))
            continue;
        const ScheduledMail record = *current;
        sends.emplace_back(record.isOutbox(), send(record));
    }
    for (auto &[isOutbox, sent] : sends)
        if (co_await std::move(sent))
            ++(isOutbox ? sentOutbox : sentLater);
    const auto plural = [](int n, const char *word) {
        return QString::number(n) + QLatin1Char(' ') + QLatin1String(word) + (n == 1 ? QString() : QStringLiteral("s"));
    };
    if (due.missed >= 1 && sentLater >= 1)
        showToast(QStringLiteral("Sent ") + plural(sentLater, "scheduled message")
                      + QStringLiteral(" that came due while Tidewick was closed"),
                  10);
    if (sentOutbox >= 1)
        showToast(QStringLiteral("Back online: sent ") + plural(sentOutbox, "message") + QStringLiteral(" from the Outbox"), 6);
}

QCoro::Task<> tick(std::optional<QDateTime> launch, QDateTime now, bool waitForSends)
{
    auto &box = Mailbox::shared();
    if (box.demo())
        co_return;
    Server *server = state().server;
    // Records of removed accounts go. Waiting mail is never lost with them: it goes back
    // to the saved drafts. A list that did not read completely removes nothing.
    const auto gone = [](const QString &address) { return !accountFor(address); };
    if (!server || server->accountsRead()) {
        const bool orphans =
            std::any_of(box.snoozed().cbegin(), box.snoozed().cend(), [&](const auto &one) { return gone(one.account); })
            || std::any_of(box.scheduled().cbegin(), box.scheduled().cend(), [&](const auto &one) { return gone(one.draft.from); })
            || std::any_of(box.followUps().cbegin(), box.followUps().cend(), [&](const auto &one) { return gone(one.account); });
        if (orphans) {
            QList<ScheduledMail> unsent;
            for (const ScheduledMail &one : box.scheduled())
                if (gone(one.draft.from) && !sending().contains(one.id))
                    unsent.append(one);
            box.changeSnoozed([&](QList<Snoozed> &list) { list.removeIf([&](const auto &one) { return gone(one.account); }); });
            box.changeScheduled([&](QList<ScheduledMail> &list) {
                list.removeIf([&](const auto &one) { return gone(one.draft.from) && !sending().contains(one.id); });
            });
            box.changeFollowUps([&](QList<FollowUp> &list) { list.removeIf([&](const auto &one) { return gone(one.account); }); });
            for (const ScheduledMail &one : unsent)
                intoDrafts(one, draftKey(one));
            persist();
            checkInvariants();
        }
    }
    // Snoozes answered meanwhile end without waking.
    QList<Snoozed> ended;
    for (const Snoozed &one : box.snoozed())
        if (answered(one, box.mails()))
            ended.append(one);
    if (!ended.isEmpty()) {
        QSet<QString> keys;
        for (const Snoozed &one : ended) {
            unlabel(one);
            keys.insert(one.key());
        }
        box.changeSnoozed([&](QList<Snoozed> &list) { list.removeIf([&](const auto &one) { return keys.contains(one.key()); }); });
        persist();
    }
    // Due snoozes, one after another, over the list as it is now.
    const QList<Snoozed> snoozes = box.snoozed();
    for (const Snoozed &one : snoozes)
        if (one.until <= now)
            co_await wake(one);
    if (waitForSends)
        co_await sendDue(launch, now);
    else
        sendDue(launch, now); // runs on by itself; the next run passes what it still sends
    // Follow-ups only once every account has finished a pass in this run.
    const auto &accounts = box.accounts();
    if (std::all_of(accounts.cbegin(), accounts.cend(), [&](const Account &one) { return box.lastSync().contains(one.email); }))
        followUps(now);
}

namespace {

QCoro::Task<> loop(QDateTime launch)
{
    std::optional<QDateTime> first = launch;
    for (;;) {
        co_await tick(first, Clock::shared().now(), false);
        first.reset();
        try {
            co_await Clock::shared().sleep(std::chrono::seconds(60));
        } catch (...) {
            // A sleep without a cancel token does not throw; the next tick runs regardless.
        }
    }
}

} // namespace

void start(QDateTime launch)
{
    loop(std::move(launch)); // runs for the whole process
}

void drop(const Draft &draft)
{
    if (!draft.scheduledID)
        return;
    Mailbox::shared().changeScheduled(
        [&](QList<ScheduledMail> &list) { list.removeIf([&](const auto &one) { return one.id == *draft.scheduledID; }); });
    persist();
    checkInvariants();
}

void keep(const Draft &draft)
{
    auto &box = Mailbox::shared();
    const QList<ScheduledMail> &scheduled = box.scheduled();
    const auto record = std::find_if(scheduled.cbegin(), scheduled.cend(), [&](const ScheduledMail &one) {
        return draft.scheduledID && one.id == *draft.scheduledID;
    });
    if (record == scheduled.cend()) {
        // Sent or cancelled meanwhile: nothing to keep it with.
        Draft unscheduled = draft;
        unscheduled.scheduledID.reset();
        Actions::close(unscheduled);
        return;
    }
    const QDateTime at = record->at;
    box.setDraft(std::nullopt);
    if (!draft.isEmpty(Actions::signature(draft.from))) {
        // The record keeps its id, time, answered message and Outbox mark.
        box.changeScheduled([&](QList<ScheduledMail> &list) {
            for (ScheduledMail &one : list) {
                if (one.id == *draft.scheduledID) {
                    one.draft = SavedDraft(draft);
                    one.remind = draft.remind;
                }
            }
        });
        persist();
    }
    checkInvariants();
    Toast toast;
    toast.text = QStringLiteral("Still scheduled for ") + When::label(at, Clock::shared().now());
    toast.seconds = 3;
    box.setToast(toast);
}

void outbox(const Draft &draft)
{
    ScheduledMail entry;
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    entry.at = Clock::shared().now();
    entry.draft = SavedDraft(draft);
    entry.reply = draft.replyTo;
    entry.remind = draft.remind;
    entry.outbox = true;
    keepFiles(draft, entry);
    Mailbox::shared().changeScheduled([&](QList<ScheduledMail> &list) { list.append(entry); });
    persist();
    checkInvariants();
}

QString hold(const Draft &draft, const QDateTime &at)
{
    if (Mailbox::shared().demo())
        return {};
    ScheduledMail entry;
    entry.id = newId();
    entry.at = at;
    entry.draft = SavedDraft(draft);
    entry.reply = draft.replyTo;
    entry.remind = draft.remind;
    entry.outbox = true;
    entry.messageId = draft.messageId;
    keepFiles(draft, entry);
    Mailbox::shared().changeScheduled([&](QList<ScheduledMail> &list) { list.append(entry); });
    sending().insert(entry.id);
    persist();
    checkInvariants();
    return entry.id;
}

void trying(const QString &id, const Draft &draft)
{
    if (id.isEmpty())
        return;
    changeRecord(id, [&](ScheduledMail &one) {
        one.messageId = draft.messageId;
        one.draft.gmailID = draft.gmailID;
        one.tried = true;
    });
}

void reached(const QString &id)
{
    if (id.isEmpty())
        return;
    changeRecord(id, [](ScheduledMail &one) { one.reached = true; });
}

void release(const QString &id, bool keep)
{
    if (id.isEmpty())
        return;
    sending().remove(id);
    if (keep) {
        changeRecord(id, [](ScheduledMail &one) {
            one.tried.reset();
            one.reached.reset();
        });
    } else {
        removeRecord(id);
        removeFolder(id);
    }
    checkInvariants();
}

void remember(const Draft &draft, const QDateTime &now)
{
    auto &box = Mailbox::shared();
    if (draft.remind <= 0 || box.demo())
        return;
    FollowUp reminder;
    reminder.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    reminder.account = draft.from;
    reminder.thread = draft.thread;
    reminder.subject = draft.subject;
    reminder.sent = now;
    reminder.due = now.addMSecs(qint64(draft.remind * 1000));
    box.changeFollowUps([&](QList<FollowUp> &list) { list.append(reminder); });
    persist();
}

QList<FollowUp> settle(const Mail &mail)
{
    auto &box = Mailbox::shared();
    QList<FollowUp> settled;
    for (const FollowUp &one : box.followUps())
        if (one.fired && one.account == mail.account && one.thread == mail.thread)
            settled.append(one);
    if (settled.isEmpty())
        return settled;
    box.changeFollowUps([&](QList<FollowUp> &list) { list.removeIf([&](const auto &one) { return settled.contains(one); }); });
    persist();
    return settled;
}


// ======================================================================================
// Snooze
// ======================================================================================

namespace {

const QString unreadLabel = QStringLiteral("UNREAD");
const QString sentLabel = QStringLiteral("SENT");

std::optional<Snoozed> findSnooze(const QString &key)
{
    for (const Snoozed &one : Mailbox::shared().snoozed())
        if (one.key() == key)
            return one;
    return std::nullopt;
}

void removeSnooze(const QString &key)
{
    Mailbox::shared().changeSnoozed([&](QList<Snoozed> &list) { list.removeIf([&](const auto &one) { return one.key() == key; }); });
}

// Whether the account is one whose messages carry the Gmail "Snoozed" label.
bool labelled(const QString &address)
{
    const std::optional<Account> account = accountFor(address);
    return account && !account->isImap() && !Mailbox::shared().demo() && state().server;
}

// Adds (or removes) the "Snoozed" label on each message; best effort, silent.
QCoro::Task<> relabel(QString address, QList<Mail> mails, bool add)
{
    Server *server = state().server;
    if (!server)
        co_return;
    QString label;
    try {
        label = co_await server->snoozeLabel(address);
    } catch (...) {
        co_return;
    }
    for (const Mail &mail : mails) {
        try {
            QSet<QString> labels;
            labels.insert(label);
            if (add)
                co_await server->modify(mail, labels, {});
            else
                co_await server->modify(mail, {}, labels);
        } catch (...) {
            // The message stays snoozed or woken here; only its label on the server lags.
            qWarning("Timed mail: could not %s the snooze label of a message of %s: %s", add ? "add" : "remove",
                     qPrintable(address), qPrintable(describe(std::current_exception())));
        }
    }
}

void unlabel(const Snoozed &snoozed)
{
    if (labelled(snoozed.account))
        relabel(snoozed.account, snoozed.mails, false);
}

// The archive of a snooze has reached the server, or failed.
void afterArchive(const QString &key, bool ok)
{
    const std::optional<Snoozed> record = findSnooze(key);
    if (!record)
        return; // undone meanwhile
    if (ok) {
        Server *server = state().server;
        Mailbox::shared().changeSnoozed([&](QList<Snoozed> &list) {
            for (Snoozed &one : list) {
                if (one.key() != key || !server)
                    continue;
                // IMAP messages now live in Archive; waking looks for them there.
                for (Mail &mail : one.mails)
                    if (const auto moved = server->movedTo(mail.id()))
                        mail.gid = QString::number(moved->second) + QLatin1Char('|') + moved->first;
            }
        });
    } else {
        unlabel(*record);
        removeSnooze(key);
    }
    persist();
}

void wakeFailed(const Snoozed &snoozed, const QString &error)
{
    auto &box = Mailbox::shared();
    box.changeErrors([&](ErrorTexts &errors) { errors.insert(snoozed.account, error); });
    int &count = wakeFailures()[snoozed.key()];
    ++count;
    if (count >= 10) {
        showToast(QStringLiteral("Couldn't bring back a snoozed conversation (it is in Archive): ") + error, 10);
        forget(snoozed);
    }
}

void notifyWoken(const Snoozed &snoozed)
{
    if (snoozed.mails.isEmpty() || !state().server)
        return;
    const Mail *newest = &snoozed.mails.first();
    for (const Mail &mail : snoozed.mails)
        if (mail.date > newest->date)
            newest = &mail;
    state().server->remind(newest->senderName(), newest->subject,
                           QStringLiteral("Back from snooze"), newest->id());
}

} // namespace

QHash<QString, int> &wakeFailures()
{
    static QHash<QString, int> counts;
    return counts;
}

void snooze(Mail mail, const QDateTime &until)
{
    auto &box = Mailbox::shared();
    const QString key = mail.account + QLatin1Char('/') + mail.thread;
    const std::optional<Snoozed> previous = findSnooze(key);
    removeSnooze(key);
    Snoozed record;
    record.account = mail.account;
    record.thread = mail.thread;
    record.until = until;
    // A second snooze keeps the messages the first one took out of the inbox.
    record.mails = previous ? previous->mails : Actions::inboxPart(mail);
    box.changeSnoozed([&](QList<Snoozed> &list) { list.append(record); });
    persist();
    Actions::archive(mail, [key](bool ok) { afterArchive(key, ok); });
    if (labelled(mail.account))
        relabel(mail.account, record.mails, true);
    const std::optional<Toast> archived = box.toast();
    std::function<void()> archiveUndo = archived ? archived->undo : std::function<void()>();
    Toast toast;
    toast.text = QStringLiteral("Snoozed until ") + When::label(until, Clock::shared().now());
    toast.seconds = 6;
    toast.undo = [key, previous, archiveUndo] {
        if (archiveUndo)
            archiveUndo();
        if (const std::optional<Snoozed> current = findSnooze(key))
            unlabel(*current);
        removeSnooze(key);
        if (previous)
            Mailbox::shared().changeSnoozed([&](QList<Snoozed> &list) { list.append(*previous); });
        persist();
    };
    box.setToast(toast);
}

bool answered(const Snoozed &snoozed, const QList<Mail> &mails)
{
    QDateTime newest = QDateTime::fromSecsSinceEpoch(std::numeric_limits<qint32>::min(), QTimeZone::utc());
    for (const Mail &mail : snoozed.mails)
        if (mail.date > newest)
            newest = mail.date;
    return std::any_of(mails.cbegin(), mails.cend(), [&](const Mail &mail) {
        return mail.account == snoozed.account && mail.thread == snoozed.thread && mail.labels.contains(Mail::inboxLabel)
               && !mail.labels.contains(sentLabel) && mail.date > newest;
    });
}

QCoro::Task<> wake(Snoozed snoozed)
{
    auto &box = Mailbox::shared();
    Server *server = state().server;
    const std::optional<Account> account = accountFor(snoozed.account);
    QString error;
    if (!server) {
        error = QStringLiteral("Bringing back snoozed mail is not available in this mode.");
    } else if (account && account->isImap()) {
        QStringList gids;
        for (const Mail &mail : snoozed.mails)
            gids.append(mail.gid);
        try {
            co_await server->unarchive(*account, gids);
        } catch (...) {
            error = describe(std::current_exception());
        }
        if (error.isEmpty()) {
            server->begin(account->email);
            forget(snoozed);
            notifyWoken(snoozed);
            co_return;
        }
    } else {
        QList<Mail> current;
        for (const Mail &stored : snoozed.mails) {
            const auto &rows = box.mails();
            const auto row = std::find_if(rows.cbegin(), rows.cend(), [&](const Mail &one) {
                return one.account == stored.account && one.gid == stored.gid;
            });
            current.append(row != rows.cend() ? *row : stored);
        }
        std::stable_sort(current.begin(), current.end(), [](const Mail &a, const Mail &b) { return a.date < b.date; });
        std::optional<QString> label;
        try {
            label = co_await server->snoozeLabel(snoozed.account);
        } catch (...) {
            // The messages still come back to the inbox; they keep the label on the server.
            qWarning("Timed mail: could not find the snooze label of %s: %s", qPrintable(snoozed.account),
                     qPrintable(describe(std::current_exception())));
        }
        for (qsizetype i = 0; i < current.size() && error.isEmpty(); ++i) {
            QSet<QString> add;
            add.insert(Mail::inboxLabel);
            if (i == current.size() - 1)
                add.insert(unreadLabel);
            QSet<QString> remove;
            if (label)
                remove.insert(*label);
            try {
                co_await server->modify(current[i], add, remove);
            } catch (...) {
                error = describe(std::current_exception());
                break;
            }
            box.changeMails([&](QList<Mail> &rows) {
                for (Mail &row : rows) {
                    if (row.account == current[i].account && row.gid == current[i].gid) {
                        row.labels.unite(add);
                        break;
                    }
                }
            });
            if (box.hooks.badgeUpdate)
                box.hooks.badgeUpdate();
        }
        if (error.isEmpty()) {
            box.reselect();
            forget(snoozed);
            notifyWoken(snoozed);
            co_return;
        }
    }
    wakeFailed(snoozed, error);
}

void forget(const Snoozed &snoozed)
{
    wakeFailures().remove(snoozed.key());
    removeSnooze(snoozed.key());
    persist();
}

// ======================================================================================
// Follow-ups
// ======================================================================================

FollowUpState state(const FollowUp &reminder, const QList<Mail> &mails, const QDateTime &now)
{
    const std::optional<QString> thread = reminder.threadIn(mails);
    if (!thread)
        return {now > reminder.due.addSecs(2592000) ? FollowUpState::settled : FollowUpState::waiting, {}};
    const QString subject = FollowUp::plain(reminder.subject);
    const QString me = reminder.account.toLower();
    bool later = false;
    for (const Mail &mail : mails) {
        if (mail.account != reminder.account || mail.date <= reminder.sent.addSecs(60))
            continue;
        const bool sent = mail.labels.contains(sentLabel);
        if (mail.thread != *thread && (sent || FollowUp::plain(mail.subject) != subject))
            continue;
        later = true;
        if (!sent && mail.fromEmail.toLower() != me)
            return {FollowUpState::settled, {}};
    }
    if (later && reminder.fired)
        return {FollowUpState::settled, {}};
    if (now >= reminder.due)
        return {FollowUpState::due, *thread};
    return {FollowUpState::waiting, {}};
}

void followUps(const QDateTime &now)
{
    auto &box = Mailbox::shared();
    if (box.followUps().isEmpty())
        return;
    QList<FollowUp> list = box.followUps();
    const QList<Mail> &mails = box.mails();
    bool changed = false;
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        const FollowUpState judged = state(list[i], mails, now);
        if (judged.kind == FollowUpState::settled) {
            list.removeAt(i);
            changed = true;
        } else if (judged.kind == FollowUpState::due && !list[i].fired) {
            list[i].fired = true;
            list[i].thread = judged.thread;
            changed = true;
            QString id;
            for (const Mail &mail : mails) {
                if (mail.account == list[i].account && mail.thread == judged.thread) {
                    id = mail.id();
                    break;
                }
            }
            if (Server *server = state().server)
                server->remind(QStringLiteral("No reply yet"), list[i].subject,
                               QStringLiteral("Follow up: it is back at the top of your inbox"), id);
        }
    }
    if (!changed)
        return;
    box.setFollowUps(list);
    persist();
    box.reselect();
}

void stopWaiting(const QList<Mail> &mails)
{
    auto &box = Mailbox::shared();
    Prefs &prefs = Prefs::shared();
    auto keys = prefs.notWaiting();
    for (const Mail &mail : mails)
        keys.insert(mail.id());
    prefs.setNotWaiting(keys);
    const qsizetype before = box.followUps().size();
    const QList<Mail> &rows = box.mails();
    box.changeFollowUps([&](QList<FollowUp> &list) {
        list.removeIf([&](const FollowUp &reminder) {
            const std::optional<QString> thread = reminder.threadIn(rows);
            return thread && std::any_of(mails.cbegin(), mails.cend(), [&](const Mail &mail) {
                       return mail.account == reminder.account && mail.thread == *thread;
                   });
        });
    });
    if (box.followUps().size() != before)
        persist();
}

// ======================================================================================
// Send later
// ======================================================================================

namespace {

// Saves the Gmail server copy of a waiting message and notes its id in the record.
QCoro::Task<> saveServerCopy(QString id, Draft draft)
{
    Actions::Services *server = Actions::services();
    if (!server)
        co_return;
    QString gmailID;
    try {
        gmailID = co_await server->saveDraft(draft);
    } catch (...) {
        co_return; // the message still goes out from the local record
    }
    if (gmailID.isEmpty() || !find(id))
        co_return;
    Mailbox::shared().changeScheduled([&](QList<ScheduledMail> &list) {
        for (ScheduledMail &one : list)
            if (one.id == id)
                one.draft.gmailID = gmailID;
    });
    persist();
}

} // namespace

void schedule(Draft draft, const QDateTime &at)
{
    auto &box = Mailbox::shared();
    box.setDraft(std::nullopt);
    box.changeDrafts([&](SavedDraft::Drafts &drafts) { drafts.remove(draft.key()); });
    ScheduledMail record;
    record.id = draft.scheduledID ? *draft.scheduledID : newId();
    record.at = at;
    record.draft = SavedDraft(draft);
    record.reply = draft.replyTo;
    record.remind = draft.remind;
    if (draft.scheduledID)
        box.changeScheduled([&](QList<ScheduledMail> &list) { list.removeIf([&](const auto &one) { return one.id == record.id; }); });
    keepFiles(draft, record);
    box.changeScheduled([&](QList<ScheduledMail> &list) { list.append(record); });
    persist();
    checkInvariants();
    const QString id = record.id;
    Toast toast;
    toast.text = QStringLiteral("Scheduled for ") + When::label(at, Clock::shared().now());
    toast.seconds = 6;
    toast.undo = [id] {
        if (const ScheduledMail *current = find(id))
            edit(*current);
    };
    box.setToast(toast);
    if (box.demo())
        return;
    const std::optional<Account> account = accountFor(draft.from);
    if (!account || account->isImap())
        return;
    saveServerCopy(id, record.draft.draft(record.reply, std::nullopt));
}

void cancel(ScheduledMail record)
{
    auto &box = Mailbox::shared();
    if (sending().contains(record.id)) {
        showToast(QStringLiteral("Sending now\u2026"), 3);
        return;
    }
    removeRecord(record.id);
    checkInvariants();
    const QString key = draftKey(record);
    const std::optional<SavedDraft> before = intoDrafts(record, key);
    Toast toast;
    toast.text = before ? QStringLiteral("Not sending: added to your draft") : QStringLiteral("Not sending: kept as a draft");
    toast.seconds = 6;
    toast.undo = [record, key, before] {
        auto &box = Mailbox::shared();
        box.changeDrafts([&](SavedDraft::Drafts &drafts) {
            if (before)
                drafts.insert(key, *before);
            else
                drafts.remove(key);
        });
        box.changeScheduled([&](QList<ScheduledMail> &list) { list.append(record); });
        persist();
        checkInvariants();
    };
    box.setToast(toast);
}

void edit(ScheduledMail record)
{
    auto &box = Mailbox::shared();
    if (sending().contains(record.id)) {
        showToast(QStringLiteral("Sending now\u2026"), 3);
        return;
    }
    if (openInComposer(record.id))
        return;
    if (const std::optional<Draft> open = box.draft())
        Actions::close(*open);
    if (record.reply) {
        box.setSearch(QString());
        box.setFolder(Folder::all);
        box.setSelected(record.reply->id());
    }
    Draft draft = record.draft.draft(record.reply, std::nullopt);
    draft.remind = record.remind;
    draft.scheduledID = record.id;
    box.setDraft(draft);
    checkInvariants();
}

namespace {
class ForActions final : public Actions::Timed {
public:
    QList<FollowUp> settle(const Mail &mail) override { return Timers::settle(mail); }
    void persist() override { Timers::persist(); }
    void outbox(const Draft &draft) override { Timers::outbox(draft); }
    QString hold(const Draft &draft, const QDateTime &at) override { return Timers::hold(draft, at); }
    void trying(const QString &id, const Draft &draft) override { Timers::trying(id, draft); }
    void reached(const QString &id) override { Timers::reached(id); }
    void release(const QString &id, bool keep) override { Timers::release(id, keep); }
    void remember(const Draft &draft, const QDateTime &now) override { Timers::remember(draft, now); }
    void drop(const Draft &draft) override { Timers::drop(draft); }
    void keep(const Draft &draft) override { Timers::keep(draft); }
};
} // namespace

Actions::Timed &forActions()
{
    static ForActions timed;
    return timed;
}

} // namespace Timers
