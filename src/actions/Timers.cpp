/*
 * Keeps three lists of timed mail (snoozed messages, scheduled sends and follow-up reminders) in
 * step with a store, and sends scheduled mail when it comes due. The lists themselves live in the
 * mailbox; load() fills them, and each change made here is followed by persist(), which writes all
 * three kinds back. start() runs a loop that calls tick() about once a minute, which drops records
 * of removed accounts and then lets sendDue() send what is due, one record after another. Call
 * load() before start(), since the first pass begins at once and is the one that knows the launch
 * time.
 */
#include "actions/Timers.h"

#include "actions/Actions.h"
#include "model/Mailbox.h"
#include "platform/Clock.h"
#include "time/When.h"

#include "platform/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QUuid>

namespace Timers {

namespace {

// The three kinds of timed rows and how each list reads and writes them.
const QString snoozeKind = QStringLiteral("snooze");
// The store files rows under these strings, so changing one would leave the rows saved under the
// old name unread.
const QString sendKind = QStringLiteral("send");
const QString followUpKind = QStringLiteral("followup");

// While `loaded` is false the stored rows are unknown, and persistKind() must read them before it
// may replace them.
struct KindState {
    bool loaded = false;
    QList<Store::TimedRow> unreadable; // rows kept aside, written back as they are
};

// `failures` counts failed sends by record id. It lives in memory alone, so a restart counts from
// zero, while unload() leaves it as it is.
struct State {
    TimedStore *store = nullptr;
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
        // A row is set aside when its bytes are not JSON or when the record type rejects the
        // object. Valid JSON that is not an object reaches fromJson() as an empty object.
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

// The key identifies a record within its kind, both in the stored row and when loadKind() merges
// two lists.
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
        // Marks the kind as unread, so the next persist() tries the read again instead of
        // overwriting rows nobody has seen.
        timers.kinds[kind].loaded = false;
        return false;
    }
    KindState &kindState = timers.kinds[kind];
    // Emptied before decoding, or a repeated read would add the same unreadable rows a second
    // time.
    kindState.unreadable.clear();
    QList<Record> records = decoded<Record>(rows, kindState.unreadable);
    kindState.loaded = true;
    if (first) {
        set(records);
        return true;
    }
    // With A and B stored, and a newer B and a C made meanwhile, the stored B is removed and the
    // list becomes A, newer B, C.
    QSet<QString> keys;
    for (const Record &record : held)
        keys.insert(keyOf(record));
    records.removeIf([&](const Record &record) { return keys.contains(keyOf(record)); });
    set(records + held);
    return true;
}

// Hands the store the complete set of rows for one kind, the unreadable ones included, since
// leaving them out would lose them. A failed write is logged and the list in memory stays, so the
// next persist() offers everything again.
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

// A scheduled message being edited must not go out half written, so sendDue() passes over it. A
// draft without a scheduledID matches no record.
bool openInComposer(const QString &id)
{
    const std::optional<Draft> &open = Mailbox::shared().draft();
    return open && open->scheduledID == id;
}

// The pointer leads into the mailbox's own list: copy the record before anything changes that list
// or a coroutine suspends. Null when the record was sent or cancelled.
const ScheduledMail *find(const QString &id)
{
    for (const ScheduledMail &one : Mailbox::shared().scheduled())
        if (one.id == id)
            return &one;
    return nullptr;
}

// Persists at once, so a message that has gone out is not read back and sent again after a
// restart.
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
        // QFile::copy does not overwrite, so a taken name needs a number. The new name is built
        // from the source each time: a second "report.tar.gz" becomes "report 2.tar.gz", a third
        // "report 3.tar.gz".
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

} // namespace

// Each kind is read on its own: when one fails, its list stays as it was and the others still
// load. The store is kept by pointer and must outlive its use here, up to unload().
void load(TimedStore &store)
{
    State &timers = state();
    timers.store = &store;
    timers.kinds.clear();
    auto &box = Mailbox::shared();
    loadKind<Snoozed>(snoozeKind, box.snoozed(), [&](const QList<Snoozed> &list) { box.setSnoozed(list); }, true);
    loadKind<ScheduledMail>(sendKind, box.scheduled(), [&](const QList<ScheduledMail> &list) { box.setScheduled(list); }, true);
    loadKind<FollowUp>(followUpKind, box.followUps(), [&](const QList<FollowUp> &list) { box.setFollowUps(list); }, true);
}

// The mailbox lists stay filled; a later persist() finds no store and only logs a warning.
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

// Ids of records whose send is under way. send() adds the id before it suspends and takes it out
// on each way it ends, so an overlapping pass cannot send the same record twice.
QSet<QString> &sending()
{
    static QSet<QString> ids;
    return ids;
}

// Picks the records due by `now`, that exact moment included, earliest first; equal times keep
// their list order. `missed` counts those that came due before the launch, with a minute's grace:
// for a launch at 09:00:00, 08:58:59 counts and 08:59:00 does not. Outbox entries are left out of
// that count, and without a launch time it is not raised.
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

// Sends one record; true when it went out.
QCoro::Task<bool> send(ScheduledMail record)
{
    auto &box = Mailbox::shared();
    if (sending().contains(record.id) || !find(record.id))
        co_return false;
    const QString id = record.id;
    sending().insert(id);
    Draft draft = record.draft.draft(record.reply, std::nullopt);
    draft.remind = record.remind;
    std::exception_ptr failure;
    if (!box.demo()) {
        try {
            Actions::Services *sender = Actions::services();
            if (!sender)
                throw TextFailure(QStringLiteral("Sending is not available yet."));
            co_await sender->send(draft);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!failure) {
        // The record goes before its files, so that no listed record is left pointing at deleted
        // copies.
        removeRecord(id);
        QDir(attachmentFolder(id)).removeRecursively();
        remember(draft, Clock::shared().now());
        sending().remove(id);
        co_return true;
    }
    // Being offline is not counted as a failure, so a long time without a connection does not push
    // the message into the drafts.
    if (Actions::offline(failure)) {
        sending().remove(id);
        co_return false;
    }
    int &failures = state().failures[id];
    ++failures;
    // The first and second failures leave the record in place to be tried again. On the third it
    // joins whatever draft is saved under the same key. Its attachment folder is not deleted here,
    // as the draft can still point at the copies in it.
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
    co_return false;
}

} // namespace

// Sends the due records one at a time, then sums up in toasts. The notice about missed messages
// needs both a message that came due before launch and a scheduled one that went out in this pass.
QCoro::Task<> sendDue(std::optional<QDateTime> launch, QDateTime now)
{
    auto &box = Mailbox::shared();
    QList<ScheduledMail> candidates = box.scheduled();
    candidates.removeIf([](const ScheduledMail &one) { return sending().contains(one.id) || openInComposer(one.id); });
    const Split due = split(candidates, now, launch);
    int sentLater = 0;
    int sentOutbox = 0;
    for (const ScheduledMail &planned : due.due) {
        // Looked up afresh, because during the previous send the user may have cancelled this
        // record, edited it or opened it in the composer.
        const ScheduledMail *current = find(planned.id);
        if (!current || sending().contains(planned.id) || openInComposer(planned.id))
            continue;
        // Copied before suspending: `current` would dangle if the list changed during the send.
        const ScheduledMail record = *current;
        if (co_await send(record))
            ++(record.isOutbox() ? sentOutbox : sentLater);
    }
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

QCoro::Task<> tick(std::optional<QDateTime> launch, QDateTime now)
{
    auto &box = Mailbox::shared();
    if (box.demo())
        co_return;
    // Records of removed accounts go, unsent.
    const auto gone = [&](const QString &address) { return !box.account(address); };
    // Checked first so that the usual pass, with no account removed, neither changes the lists nor
    // writes to the store.
    const bool orphans = std::any_of(box.snoozed().cbegin(), box.snoozed().cend(), [&](const auto &one) { return gone(one.account); })
                         || std::any_of(box.scheduled().cbegin(), box.scheduled().cend(), [&](const auto &one) { return gone(one.draft.from); })
                         || std::any_of(box.followUps().cbegin(), box.followUps().cend(), [&](const auto &one) { return gone(one.account); });
    if (orphans) {
        box.changeSnoozed([&](QList<Snoozed> &list) { list.removeIf([&](const auto &one) { return gone(one.account); }); });
        box.changeScheduled([&](QList<ScheduledMail> &list) { list.removeIf([&](const auto &one) { return gone(one.draft.from); }); });
        box.changeFollowUps([&](QList<FollowUp> &list) { list.removeIf([&](const auto &one) { return gone(one.account); }); });
        persist();
    }
    co_await sendDue(launch, now);
}

namespace {

// The minute's pause starts after a pass has finished, so the loop's passes never overlap. A sleep
// that throws just brings the next pass forward.
QCoro::Task<> loop(QDateTime launch)
{
    std::optional<QDateTime> first = launch;
    for (;;) {
        co_await tick(first, Clock::shared().now());
        // Later passes have no launch time, so mail that comes due while running is not announced
        // as missed.
        first.reset();
        try {
            co_await Clock::shared().sleep(std::chrono::seconds(60));
        } catch (...) {
        }
    }
}

} // namespace

// A QCoro task starts running when called and goes on after its handle is dropped, so the first
// pass has begun by the time this returns.
void start(QDateTime launch)
{
    loop(std::move(launch)); // runs for the whole process
}

// Takes the scheduled record behind the draft off the list, so it will not be sent later. A draft
// that was never scheduled changes nothing.
void drop(const Draft &draft)
{
    if (!draft.scheduledID)
        return;
    Mailbox::shared().changeScheduled(
        [&](QList<ScheduledMail> &list) { list.removeIf([&](const auto &one) { return one.id == *draft.scheduledID; }); });
    persist();
}

// Closes the composer on a scheduled message and writes the edits back into its record. A draft
// that counts as empty beside the account's signature is not written: the record keeps its earlier
// content and stays scheduled.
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
    // Read out now, since changing the list below can invalidate the iterator.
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
    Toast toast;
    toast.text = QStringLiteral("Still scheduled for ") + When::label(at, Clock::shared().now());
    toast.seconds = 3;
    box.setToast(toast);
}

// Queues a message as a scheduled record that is already due, so a coming pass tries it. The mark
// keeps it out of the missed count and puts it in the Outbox toast.
void outbox(const Draft &draft)
{
    ScheduledMail entry;
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    entry.at = QDateTime::currentDateTimeUtc();
    entry.draft = SavedDraft(draft);
    entry.reply = draft.replyTo;
    entry.remind = draft.remind;
    entry.outbox = true;
    // Needs the id, which names the folder, and must come before the append so that the listed
    // record points at the copies.
    keepFiles(draft, entry);
    Mailbox::shared().changeScheduled([&](QList<ScheduledMail> &list) { list.append(entry); });
    persist();
}

// Sets a follow-up reminder for a message that has gone out, when its draft asks for one; zero or
// less means none.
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
    // `remind` is in seconds: 86400 becomes 86,400,000 ms, so the reminder is due one day after
    // `now`.
    reminder.due = now.addMSecs(qint64(draft.remind * 1000));
    box.changeFollowUps([&](QList<FollowUp> &list) { list.append(reminder); });
    persist();
}

// Removes the reminders that have already fired for the mail's account and thread and returns them
// to the caller. Those yet to fire stay, and with nothing to remove the store is not written.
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

} // namespace Timers
