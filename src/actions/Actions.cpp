#include "actions/Actions.h"

#include "prefs/Prefs.h"
#include "gmail/MailError.h"
#include "imap/IMAPError.h"
#include "mailbox/AutoAdvance.h"
#include "mailbox/Labels.h"
#include "mailbox/Demo.h"
#include "mailbox/Mailbox.h"
#include "model/Address.h"
#include "model/MailGroups.h"
#include "model/Unsubscribe.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/Connection.h"
#include "platform/Defaults.h"
#include "platform/Failure.h"
#include "platform/OneClick.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMap>
#include <QTimer>

#include <memory>

namespace Actions {

namespace {

const QString trashLabel = QStringLiteral("TRASH");
const QString unreadLabel = QStringLiteral("UNREAD");
const QString starredLabel = QStringLiteral("STARRED");

// Without timed mail installed nothing is timed: no follow-up settles, a failed send
// is not kept in an Outbox.
class Untimed final : public Timed {
public:
    QList<FollowUp> settle(const Mail &) override { return {}; }
    void persist() override {}
    void outbox(const Draft &) override {}
    QString hold(const Draft &, const QDateTime &) override { return {}; }
    void trying(const QString &, const Draft &) override {}
    void reached(const QString &) override {}
    void release(const QString &, bool) override {}
    void remember(const Draft &, const QDateTime &) override {}
    void drop(const Draft &) override {}
    void keep(const Draft &) override {}
};

Timed *&installedTimed()
{
    static Timed *timed = nullptr;
    return timed;
}

Timed &timed()
{
    static Untimed none;
    return installedTimed() ? *installedTimed() : none;
}

void closePane()
{
    if (services())
        services()->closePane();
}

// One optimistic change, shared by its server task and its Undo.
struct Change {
    QList<Mail> copies; // the rows as they were before the change
    Labels add, remove;
    QSet<QString> failed; // ids whose server change failed (already put back)
    Async::SharedTask<bool> forward;
};

// What one message gained and lost by the change: Undo takes back exactly that, so a
// label the message had before the change, or never had, is left alone.
struct Delta {
    Labels gained, lost;
};
Delta deltaOf(const Change &change, const Mail &copy)
{
    return {(change.add - change.remove) - copy.labels, change.remove & copy.labels};
}

// Every row an action changes goes through here. The header's inbox count is the server's
// total, read only on a later pass: it takes each row that enters or leaves the inbox
// here, with the list, and the server's next count replaces it.
void editRows(const QList<Mail> &mails, const std::function<void(const Mail &copy, Mail &row)> &edit)
{
    Mailbox &box = Mailbox::shared();
    QMap<QString, qint64> inboxShift;
    box.changeMails([&](QList<Mail> &rows) {
        for (const Mail &mail : mails) {
            const QString id = mail.id();
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const Mail &one) { return one.id() == id; });
            if (row == rows.end())
                continue;
            const bool wasIn = row->labels.contains(Mail::inboxLabel);
            edit(mail, *row);
            inboxShift[row->account] += int(row->labels.contains(Mail::inboxLabel)) - int(wasIn);
        }
    });
    const Totals &totals = box.totals();
    if (std::none_of(inboxShift.keyBegin(), inboxShift.keyEnd(), [&](const QString &account) {
            return inboxShift.value(account) != 0 && totals.contains(account);
        }))
        return;
    box.changeTotals([&](Totals &counted) {
        for (auto shift = inboxShift.cbegin(); shift != inboxShift.cend(); ++shift)
            if (const auto total = counted.find(shift.key()); total != counted.end())
                *total = std::max<qint64>(0, *total + shift.value());
    });
}

// The messages in sets that go to the server as one change each: an IMAP account's
// messages together (its server takes one command per folder for them), every other
// message alone. In the order first met.
QList<QList<Mail>> serverSets(const QList<Mail> &mails)
{
    QList<QList<Mail>> sets;
    QHash<QString, qsizetype> imapSet;
    for (const Mail &mail : mails) {
        if (!services() || !services()->isIMAP(mail.account)) {
            sets.append({mail});
            continue;
        }
        const auto at = imapSet.constFind(mail.account);
        if (at == imapSet.cend()) {
            imapSet.insert(mail.account, sets.size());
            sets.append({mail});
        } else {
            sets[*at].append(mail);
        }
    }
    return sets;
}

QCoro::Task<bool> forwardTask(std::shared_ptr<Change> change, std::function<void(bool)> then)
{
    bool allTaken = true;
    for (const QList<Mail> &set : serverSets(change->copies)) {
        if (!services())
            break;
        try {
            co_await services()->modify(set, change->add, change->remove);
        } catch (...) {
            const QString description = describe(std::current_exception());
            allTaken = false;
            for (const Mail &copy : set)
                change->failed.insert(copy.id());
            editRows(set, [](const Mail &was, Mail &row) { row = was; });
            Mailbox::shared().changeErrors([&](ErrorTexts &errors) { errors.insert(set.front().account, description); });
        }
    }
    if (then)
        then(allTaken);
    co_return allTaken;
}

QCoro::Task<> undoTask(std::shared_ptr<Change> change)
{
    // The reverse change must reach the server after the forward one, never before it.
    if (change->forward.isValid())
        co_await change->forward.result();
    // Messages whose change is taken back alike go back together.
    QList<Mail> taken;
    for (const Mail &copy : change->copies)
        if (!change->failed.contains(copy.id())) // the server never took it: nothing to take back
            taken.append(copy);
    QList<std::pair<Delta, QList<Mail>>> alike;
    for (const Mail &copy : std::as_const(taken)) {
        const Delta delta = deltaOf(*change, copy);
        const auto same = std::find_if(alike.begin(), alike.end(), [&](const auto &group) {
            return group.first.gained == delta.gained && group.first.lost == delta.lost;
        });
        if (same == alike.end())
            alike.append({delta, {copy}});
        else
            same->second.append(copy);
    }
    for (const auto &[delta, copies] : std::as_const(alike)) {
        for (const QList<Mail> &set : serverSets(copies)) {
            try {
                if (delta.gained.contains(trashLabel) && services())
                    co_await services()->untrash(set);
                const Labels rest = delta.gained - Labels{trashLabel};
                if ((!delta.lost.isEmpty() || !rest.isEmpty()) && services())
                    co_await services()->modify(set, delta.lost, rest);
            } catch (...) {
                // Undo is best effort on the server: the list already shows the old state,
                // and the next pass brings back whatever the server kept.
            }
        }
    }
}

void undoChange(const std::shared_ptr<Change> &change, const std::optional<Mail> &advance,
                const std::function<void()> &restore)
{
    editRows(change->copies, [&](const Mail &copy, Mail &row) {
        const Delta delta = deltaOf(*change, copy);
        row.labels -= delta.gained;
        row.labels += delta.lost;
    });
    if (restore)
        restore();
    auto &box = Mailbox::shared();
    if (advance)
        box.setSelected(advance->id());
    else
        box.reselect();
    if (!box.demo())
        undoTask(change); // runs on by itself
}

void showToast(const QString &text, double seconds, std::function<void()> undo = {})
{
    Toast toast;
    toast.text = text;
    toast.seconds = seconds;
    toast.undo = std::move(undo);
    Mailbox::shared().setToast(toast);
}

void change(const QList<Mail> &mails, const Labels &add, const Labels &remove, const std::optional<Mail> &advance,
            const std::optional<QString> &toast, std::function<void()> restore = {},
            std::function<void(bool)> then = {})
{
    if (mails.isEmpty())
        return;
    auto &box = Mailbox::shared();
    if (advance)
        AutoAdvances::after(box, *advance, Prefs::shared().autoAdvance(), closePane);
    // Two writes, so a label in both sets ends up absent.
    editRows(mails, [&](const Mail &, Mail &row) { row.labels += add; });
    editRows(mails, [&](const Mail &, Mail &row) { row.labels -= remove; });

    auto state = std::make_shared<Change>(Change{mails, add, remove, {}, {}});
    if (toast)
        showToast(*toast, 6, [state, advance, restore] { undoChange(state, advance, restore); });
    if (!box.demo())
        state->forward = Async::SharedTask<bool>(forwardTask(state, std::move(then)));
}

void bulk(const QList<Mail> &mails, const Labels &add, const Labels &remove, const QString &toast,
          std::function<void()> restore = {})
{
    auto &box = Mailbox::shared();
    box.setPicked({});
    change(mails, add, remove, std::nullopt, toast, std::move(restore));
    box.reselect();
}

std::function<void()> restoring(const QList<FollowUp> &settled)
{
    if (settled.isEmpty())
        return {};
    return [settled] {
        Mailbox::shared().changeFollowUps([&](QList<FollowUp> &list) { list.append(settled); });
        timed().persist();
    };
}

QList<Mail> withLabel(const QList<Mail> &mails, const QString &label, bool carrying = true)
{
    QList<Mail> kept;
    for (const Mail &mail : mails)
        if (mail.labels.contains(label) == carrying)
            kept.append(mail);
    return kept;
}

} // namespace

namespace {

Services *&installedServices()
{
    static Services *installed = nullptr;
    return installed;
}

Web *&installedWeb()
{
    static Web *installed = nullptr;
    return installed;
}

} // namespace

void use(Services *services)
{
    installedServices() = services;
}

Services *services()
{
    return installedServices();
}

namespace {
Signatures *&installedSignatures()
{
    static Signatures *signatures = nullptr;
    return signatures;
}
} // namespace

void useTimed(Timed *timed)
{
    installedTimed() = timed;
}

void useSignatures(Signatures *signatures)
{
    installedSignatures() = signatures;
}

QString signature(const QString &from)
{
    return installedSignatures() ? installedSignatures()->signature(from) : QString();
}

void useWeb(Web *web)
{
    installedWeb() = web;
}

QList<Mail> pickedRows()
{
    auto &box = Mailbox::shared();
    QList<Mail> rows;
    for (const Mail &row : box.visible())
        if (box.picked().contains(row.id()))
            rows.append(row);
    return rows;
}

QList<Mail> inboxPart(const Mail &mail)
{
    const QList<Mail> part = withLabel(Mailbox::shared().conversation(mail), Mail::inboxLabel);
    return part.isEmpty() ? QList<Mail>{mail} : part;
}

void archive(Mail mail, std::function<void(bool)> then)
{
    const QList<FollowUp> settled = timed().settle(mail);
    change(inboxPart(mail), {}, {Mail::inboxLabel}, mail, QStringLiteral("Archived"), restoring(settled), std::move(then));
}

void archive(const QList<Mail> &rows)
{
    QList<FollowUp> settled;
    for (const Mail &row : rows)
        settled += timed().settle(row);
    QList<Mail> mails;
    for (const Mail &row : rows)
        mails += withLabel(Mailbox::shared().conversation(row), Mail::inboxLabel);
    bulk(mails, {}, {Mail::inboxLabel}, QStringLiteral("Archived %1").arg(rows.size()), restoring(settled));
}

void trash(Mail mail)
{
    const QList<FollowUp> settled = timed().settle(mail);
    change(Mailbox::shared().conversation(mail), {trashLabel}, {Mail::inboxLabel}, mail, QStringLiteral("Moved to Trash"),
           restoring(settled));
}

void trashPicked()
{
    const QList<Mail> rows = pickedRows();
    QList<FollowUp> settled;
    QList<Mail> mails;
    for (const Mail &row : rows) {
        settled += timed().settle(row);
        mails += Mailbox::shared().conversation(row);
    }
    bulk(mails, {trashLabel}, {Mail::inboxLabel}, QStringLiteral("Moved %1 to Trash").arg(rows.size()), restoring(settled));
}

void markRead(Mail mail)
{
    change(withLabel(Mailbox::shared().conversation(mail), unreadLabel), {}, {unreadLabel}, std::nullopt, std::nullopt);
}

void toggleRead(Mail mail)
{
    if (mail.labels.contains(unreadLabel))
        markRead(mail);
    else
        change({mail}, {unreadLabel}, {}, std::nullopt, std::nullopt);
}

void star(Mail mail)
{
    if (mail.labels.contains(starredLabel))
        change({mail}, {}, {starredLabel}, std::nullopt, std::nullopt);
    else
        change({mail}, {starredLabel}, {}, std::nullopt, std::nullopt);
}

void readPicked(bool read)
{
    const QList<Mail> rows = pickedRows();
    if (read) {
        QList<Mail> mails;
        for (const Mail &row : rows)
            mails += withLabel(Mailbox::shared().conversation(row), unreadLabel);
        change(mails, {}, {unreadLabel}, std::nullopt, std::nullopt);
    } else {
        change(withLabel(rows, unreadLabel, false), {unreadLabel}, {}, std::nullopt, std::nullopt);
    }
}

void toggleReadPicked()
{
    readPicked(!withLabel(pickedRows(), unreadLabel).isEmpty());
}

void star(const QList<Mail> &rows, const std::optional<QString> &toast)
{
    if (withLabel(rows, starredLabel, false).isEmpty()) {
        const std::optional<QString> text =
            toast ? std::optional(QStringLiteral("Unstarred %1").arg(rows.size())) : std::nullopt;
        change(rows, {}, {starredLabel}, std::nullopt, text);
    } else {
        change(withLabel(rows, starredLabel, false), {starredLabel}, {}, std::nullopt, toast);
    }
}

void toggleMute(Mail mail)
{
    const QString key = mail.threadKey();
    auto &prefs = Prefs::shared();
    if (prefs.mutedThreads().contains(key)) {
        prefs.changeMutedThreads([&](StringSet &muted) { muted.remove(key); });
        showToast(QStringLiteral("Unmuted"), 6);
        return;
    }
    prefs.changeMutedThreads([&](StringSet &muted) { muted.insert(key); });
    archive(mail);
    const std::optional<Toast> archived = Mailbox::shared().toast();
    const std::function<void()> unarchive = archived ? archived->undo : std::function<void()>();
    showToast(QStringLiteral("Muted: new replies skip the inbox"), 6, [unarchive, key] {
        if (unarchive)
            unarchive();
        Prefs::shared().changeMutedThreads([&](StringSet &muted) { muted.remove(key); });
    });
}

void toggleMuteSender(const QString &address, const QString &name)
{
    auto &prefs = Prefs::shared();
    const MailRules &rules = prefs.rules();
    const auto found = std::find_if(rules.cbegin(), rules.cend(), [&](const MailRule &rule) { return rule.mutes(address); });
    if (found != rules.cend()) {
        const MailRule rule = *found;
        const qsizetype position = found - rules.cbegin();
        prefs.changeRules([&](MailRules &list) { list.removeAt(position); });
        showToast(QStringLiteral("Unmuted ") + name, 6, [rule, position] {
            Prefs::shared().changeRules([&](MailRules &list) { list.insert(std::min(position, list.size()), rule); });
        });
        return;
    }
    MailRule rule; // a new id; from, archive, no value
    rule.text = address;
    prefs.changeRules([&](MailRules &list) { list.append(rule); });
    showToast(QStringLiteral("Muted ") + name + QStringLiteral(": new mail from them skips the inbox"), 6,
              [id = rule.id] {
                  Prefs::shared().changeRules(
                      [&](MailRules &list) { list.removeIf([&](const MailRule &one) { return one.id == id; }); });
              });
}

// ---- labels ----

namespace {

// The messages of one account, moved together.
QCoro::Task<> imapMoves(QList<Mail> mails, Account account, QString folder)
{
    try {
        if (!services())
            throw TextFailure(QStringLiteral("Moving IMAP mail is not available in this build."));
        co_await services()->imapMove(account, mails, folder);
        // Moved: the list already shows it. (A cache that could not drop the rows yet
        // still holds them; reading it now would bring them back.)
        co_return;
    } catch (...) {
        const QString description = describe(std::current_exception());
        Mailbox::shared().changeErrors([&](ErrorTexts &errors) { errors.insert(account.email, description); });
    }
    // Messages that did not move are still cached: the reload brings them back into the list.
    if (services())
        co_await services()->reload();
}

// Moves exactly these messages (no conversation widening).
void moveExactly(QList<Mail> mails, const MailLabel &to, bool labelAs, const std::optional<MailLabel> &from)
{
    mails.removeIf([&](const Mail &mail) { return mail.account != to.account; });
    if (mails.isEmpty())
        return;
    auto &box = Mailbox::shared();
    box.setPicked({});
    const std::optional<Account> account = box.account(to.account);
    if (to.label == trashLabel) {
        change(mails, {trashLabel}, {Mail::inboxLabel}, std::nullopt, QStringLiteral("Moved to Trash"));
    } else if (account && account->isImap() && to.folder) {
        QSet<QString> leaving;
        for (const Mail &mail : mails)
            leaving.insert(mail.id());
        box.changeMails([&](QList<Mail> &rows) { rows.removeIf([&](const Mail &row) { return leaving.contains(row.id()); }); });
        showToast(QStringLiteral("Moved to ") + to.name, 6);
        imapMoves(mails, *account, *to.folder); // runs on by itself
    } else {
        std::optional<MailLabel> leaving = from;
        if (!leaving && box.folder() == Folder::labels)
            leaving = box.label();
        const ::Labels::Change sets = ::Labels::change(to, labelAs, leaving);
        change(mails, sets.add, sets.remove, std::nullopt,
               (labelAs ? QStringLiteral("Labelled ") : QStringLiteral("Moved to ")) + to.name);
    }
    box.reselect();
}

MailLabel inboxTarget(const QString &account)
{
    return {account, Mail::inboxLabel, QStringLiteral("Inbox"), std::nullopt, Mail::inboxLabel};
}

QCoro::Task<> imapSpam(QList<Mail> group, QString account)
{
    const QStringList accounts{account}; // GCC 12 mishandles a braced list inside co_await
    co_await loadLabels(accounts);
    const QList<MailLabel> labels = Mailbox::shared().labelLists().value(account);
    const auto spam = std::find_if(labels.cbegin(), labels.cend(),
                                   [](const MailLabel &label) { return label.label == QLatin1String("SPAM"); });
    if (spam == labels.cend()) {
        showToast(QStringLiteral("This account has no Junk folder"), 6);
        co_return;
    }
    moveExactly(group, *spam, false, std::nullopt);
}

} // namespace

void move(const QList<Mail> &mails, const MailLabel &to, bool labelAs, const std::optional<MailLabel> &from)
{
    QList<Mail> expanded;
    for (const Mail &mail : mails)
        expanded += Mailbox::shared().conversation(mail);
    moveExactly(expanded, to, labelAs, from);
}

void reportSpam(const QList<Mail> &mails)
{
    const auto groups = MailGroups::byAccount(mails);
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        const std::optional<Account> account = Mailbox::shared().account(group.key());
        if (account && account->isImap())
            imapSpam(group.value(), group.key()); // runs on by itself
        else
            moveExactly(group.value(), {group.key(), QStringLiteral("SPAM"), QStringLiteral("Spam"), std::nullopt, std::nullopt},
                        false, std::nullopt);
    }
}

void notSpam(const QList<Mail> &mails)
{
    const auto groups = MailGroups::byAccount(mails);
    for (auto group = groups.cbegin(); group != groups.cend(); ++group)
        moveExactly(group.value(), inboxTarget(group.key()), false, std::nullopt);
}

QList<Mail> dragged(const QStringList &strings)
{
    QSet<QString> keys;
    for (const QString &text : strings)
        for (const QString &piece : text.split(u'\n', Qt::SkipEmptyParts))
            keys.insert(piece);
    QList<Mail> rows;
    for (const Mail &mail : Mailbox::shared().mails())
        if (keys.contains(mail.id()))
            rows.append(mail);
    return rows;
}

bool drop(const QStringList &strings, Folder place)
{
    const QList<Mail> mails = dragged(strings);
    if (place == Folder::starred) {
        const QList<Mail> unstarred = withLabel(mails, starredLabel, false);
        if (unstarred.isEmpty())
            return false;
        star(unstarred, std::nullopt);
        return true;
    }
    if (place == Folder::inbox) {
        const QList<Mail> outside = withLabel(mails, Mail::inboxLabel, false);
        const auto groups = MailGroups::byAccount(outside);
        for (auto group = groups.cbegin(); group != groups.cend(); ++group)
            move(group.value(), inboxTarget(group.key()), false, std::nullopt);
        return !outside.isEmpty();
    }
    return false;
}

namespace {

QCoro::Task<> openTask(MailLabel label)
{
    try {
        if (services())
            co_await services()->openLabel(label);
    } catch (...) {
        const QString description = describe(std::current_exception());
        Mailbox::shared().changeErrors([&](ErrorTexts &errors) { errors.insert(label.account, description); });
    }
    Mailbox::shared().setLabelLoading(false);
}

} // namespace

std::optional<MailLabel> &dragSource()
{
    static std::optional<MailLabel> source;
    return source;
}

void open(MailLabel label)
{
    auto &box = Mailbox::shared();
    box.setSearch(QString());
    box.setFolder(Folder::labels);
    box.setLabel(label);
    if (box.demo())
        return;
    box.setLabelLoading(true);
    openTask(label); // runs on by itself
}

QCoro::Task<> loadLabels(QStringList accounts)
{
    for (const QString &account : accounts) {
        auto &box = Mailbox::shared();
        if (box.labelLists().contains(account))
            continue;
        if (box.demo()) {
            box.changeLabelLists([&](LabelLists &lists) { lists.insert(account, Demo::labels(account)); });
            continue;
        }
        if (!services())
            continue;
        try {
            const QList<MailLabel> labels = co_await services()->labels(account);
            Mailbox::shared().changeLabelLists([&](LabelLists &lists) { lists.insert(account, labels); });
        } catch (...) {
            // No list is kept, so the next call asks the server again.
        }
    }
}

// ---- Trash and search ----

namespace {

QCoro::Task<> emptyTrashTask(QString address)
{
    try {
        if (services())
            co_await services()->emptyTrash(address);
        showToast(QStringLiteral("Trash emptied"), 6);
    } catch (const MailError &error) {
        if (error.kind() == MailError::Kind::Http && error.status() == 403)
            showToast(QStringLiteral("Gmail lets only apps with full mail access empty Trash; "
                                     "it empties itself after 30 days."),
                      9);
        else
            showToast(QStringLiteral("Couldn't empty Trash: ") + error.description(), 6);
    } catch (...) {
        showToast(QStringLiteral("Couldn't empty Trash: ") + describe(std::current_exception()), 6);
    }
}

QCoro::Task<> searchTask(QString query, QStringList accounts)
{
    QSet<QString> hits;
    try {
        if (services())
            hits = co_await services()->search(query, accounts);
    } catch (...) {
        // The engine's search does not fail; a stand-in that does finds nothing.
    }
    auto &box = Mailbox::shared();
    if (Address::trimmed(box.search()) == query)
        box.setSearchHits(hits);
    box.setSearching(false);
    box.reselect();
}

} // namespace

void emptyTrash(const QString &address)
{
    auto &box = Mailbox::shared();
    if (box.demo()) {
        box.changeMails([&](QList<Mail> &mails) {
            mails.removeIf([&](const Mail &row) { return row.account == address && row.labels.contains(trashLabel); });
        });
        box.reselect();
        showToast(QStringLiteral("Trash emptied"), 6);
        return;
    }
    emptyTrashTask(address); // runs on by itself
}

void search()
{
    auto &box = Mailbox::shared();
    const QString query = Address::trimmed(box.search());
    if (query.isEmpty() || box.demo())
        return;
    box.setSearching(true);
    QStringList accounts;
    if (box.accountFilter())
        accounts.append(*box.accountFilter());
    else
        for (const Account &account : box.accounts())
            accounts.append(account.email);
    searchTask(query, accounts); // runs on by itself
}

// ---- sending ----

namespace {

// A message handed to sendWithUndo and the Outbox record that keeps it meanwhile (empty
// without timed mail or in demo mode).
struct Waiting {
    Draft draft;
    QString held;
};
QMap<QUuid, Waiting> &waitingTable()
{
    static QMap<QUuid, Waiting> table;
    return table;
}
QSet<QUuid> &startedSet()
{
    static QSet<QUuid> set;
    return set;
}

const QString droppedText = QStringLiteral("It may have been sent (the connection dropped): check Sent before sending again");

Connection::Kind kindOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Connection::Failure &failure) {
        return failure.kind();
    } catch (const SocketFailure &failure) {
        return Connection::of(failure.kind());
    } catch (const IMAPError &failure) {
        return failure.kind() == IMAPError::Kind::Timeout ? Connection::Kind::dropped : Connection::Kind::other;
    } catch (const ConnectionError &failure) {
        switch (failure.cause()) {
        case ConnectionError::Cause::HostNotFound:
        case ConnectionError::Cause::Refused:
            return Connection::Kind::unreached;
        case ConnectionError::Cause::Timeout:
        case ConnectionError::Cause::Dropped:
            return Connection::Kind::dropped;
        case ConnectionError::Cause::Other:
            return Connection::Kind::other;
        }
        return Connection::Kind::other;
    } catch (...) {
        return Connection::Kind::other;
    }
}

void saveAside(const Draft &draft)
{
    Mailbox::shared().changeDrafts([&](SavedDraft::Drafts &drafts) { drafts.insert(draft.key(), SavedDraft(draft)); });
}

// `held` is the Outbox record that kept the message during the send (empty without one).
void sendFailed(const Draft &draft, std::exception_ptr error, const QString &held)
{
    if (offline(error)) {
        // Nothing reached the server: the record that held the send waits in the Outbox.
        if (held.isEmpty())
            timed().outbox(draft);
        else
            timed().release(held, true);
        showToast(QStringLiteral("No connection: it will send when you're back online"), 6);
        return;
    }
    auto &box = Mailbox::shared();
    const bool dropped = mayHaveSent(error);
    // A message that may have gone out is also kept as a saved draft, never only in the
    // composer's memory; the Outbox never sends it again by itself.
    const bool intoComposer = !box.draft();
    if (intoComposer)
        box.setDraft(draft);
    if (!intoComposer || dropped)
        saveAside(draft);
    if (!held.isEmpty())
        timed().release(held, false);
    if (dropped)
        showToast(droppedText, 10);
    else
        showToast(QStringLiteral("Couldn't send: ") + describe(error), 4);
}

QCoro::Task<> sendTask(Draft draft, QString held, qint64 seconds, Async::CancelToken token, std::function<void()> then,
                       DraftSave pendingSave)
{
    const QUuid id = draft.id;
    try {
        if (seconds > 0)
            co_await Clock::shared().sleep(std::chrono::seconds(seconds), token);
    } catch (const Async::Cancelled &) {
        // Undo pressed: the check below ends the send.
    }
    if (token.isCancelled()) {
        waitingTable().remove(id);
        co_return;
    }
    // No await between the check above and this: Undo either cancelled or finds the id.
    startedSet().insert(id);
    auto &box = Mailbox::shared();
    std::exception_ptr failure;
    // A server draft that an earlier close of this message made is deleted by the send.
    if (!draft.gmailID && pendingSave.isValid())
        draft.gmailID = co_await pendingSave.result();
    // The Message-ID is fixed first: should the program end before the send does, the
    // record in the Outbox is found again in Sent by it instead of being sent twice.
    if (!draft.messageId)
        draft.messageId = newMessageId(draft.from);
    try {
        if (!box.demo()) {
            if (!services())
                throw TextFailure(QStringLiteral("Sending is not available yet."));
            timed().trying(held, draft);
            // Named: gcc 12 destroys temporaries passed to a coroutine twice.
            const std::function<void()> beforeData = [held] { timed().reached(held); };
            co_await services()->send(draft, beforeData);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        sendFailed(draft, failure, held);
    } else {
        if (!held.isEmpty())
            timed().release(held, false);
        timed().remember(draft, Clock::shared().now());
        showToast(QStringLiteral("Sent"), 6);
        if (then)
            then();
    }
    // The attempt is over: a later send of the same draft (after a failure) gets its own
    // undo window and is kept at quit like any other.
    waitingTable().remove(id);
    startedSet().remove(id);
}

void undoSend(const Draft &draft, const QString &held, const Async::CancelToken &token)
{
    if (startedSet().contains(draft.id))
        return;
    token.cancel();
    auto &box = Mailbox::shared();
    if (box.draft())
        close(*box.draft());
    // Saved before its Outbox record goes: a crash right after Undo leaves the message as
    // a saved draft (or, between the two writes, twice), never nowhere. The composer's own
    // autosave comes too late for that.
    saveAside(draft);
    timed().release(held, false);
    box.setDraft(draft);
    if (draft.replyTo)
        box.setSelected(draft.replyTo->id());
}

} // namespace

void sendWithUndo(Draft handed, std::function<void()> then)
{
    // Whatever ends the process normally (quit, logout, SIGTERM through the termination
    // handler) keeps the messages still inside their window.
    static const bool keptAtQuit = [] {
        if (auto *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, &keepWaiting);
        return true;
    }();
    Q_UNUSED(keptAtQuit);
    timed().drop(handed);
    Draft draft = handed;
    draft.scheduledID.reset();
    const qint64 seconds = Prefs::shared().undoSendSeconds();
    auto &box = Mailbox::shared();
    // The Outbox keeps the message before its saved copy goes, so a crash inside the window
    // leaves it there to be sent at the next start rather than nowhere.
    const QString held = timed().hold(draft, Clock::shared().now().addSecs(std::max<qint64>(seconds, 0)));
    box.setDraft(std::nullopt);
    box.changeDrafts([&](SavedDraft::Drafts &drafts) { drafts.remove(draft.key()); });
    waitingTable().insert(draft.id, {draft, held});

    const DraftSave pendingSave = draftSaves().value(draft.key());
    Async::CancelToken token;
    if (seconds > 0) {
        sendTask(draft, held, seconds, token, then, pendingSave); // runs on by itself; Undo cancels the token
    } else {
        // Even without a window the send begins after this call has returned.
        QTimer::singleShot(0, [draft, held, token, then, pendingSave] { sendTask(draft, held, 0, token, then, pendingSave); });
    }
    std::function<void()> undo;
    if (seconds >= 1)
        undo = [draft, held, token] { undoSend(draft, held, token); };
    showToast(QStringLiteral("Sending…"), double(std::max<qint64>(seconds, 1)), std::move(undo));
}

bool offline(std::exception_ptr error)
{
    return kindOf(error) == Connection::Kind::unreached;
}

bool mayHaveSent(std::exception_ptr error)
{
    return kindOf(error) == Connection::Kind::dropped;
}

QString mayHaveSentText()
{
    return droppedText;
}

void keepWaiting()
{
    auto &table = waitingTable();
    for (auto entry = table.cbegin(); entry != table.cend(); ++entry) {
        if (startedSet().contains(entry.key()))
            continue;
        // The saved draft first: an end between the two writes leaves the message twice,
        // never nowhere.
        saveAside(entry->draft);
        timed().release(entry->held, false);
    }
    table.clear();
}

QList<QUuid> waiting()
{
    return waitingTable().keys();
}

QSet<QUuid> started()
{
    return startedSet();
}

// ---- drafts ----

namespace {

QString signatureOf(const QString &from)
{
    return signature(from);
}

// Saves of one message run in turn: each updates the server draft the one before made.
// A failure is dropped; the id known before the call stays the result.
QCoro::Task<std::optional<QString>> saveTask(Draft copy, DraftSave previous)
{
    if (previous.isValid()) {
        const std::optional<QString> earlier = co_await previous.result();
        if (!copy.gmailID)
            copy.gmailID = earlier;
    }
    const std::optional<QString> before = copy.gmailID;
    if (!services())
        co_return before;
    QString id;
    try {
        id = co_await services()->saveDraft(copy);
    } catch (...) {
        co_return before;
    }
    auto &box = Mailbox::shared();
    const QString key = copy.key();
    // Only the copy that was saved learns the id; a newer text waits for its own save.
    if (box.drafts().contains(key) && box.drafts().value(key).body == copy.body)
        box.changeDrafts([&](SavedDraft::Drafts &drafts) { drafts[key].gmailID = id; });
    co_return std::optional<QString>(id);
}

// Undo of a discard: back into the composer, without its server draft and schedule,
// so the next close saves it anew.
std::function<void()> undoDiscard(const Draft &draft)
{
    return [draft] {
        auto &box = Mailbox::shared();
        if (box.draft())
            close(*box.draft());
        Draft back = draft;
        back.gmailID.reset();
        back.scheduledID.reset();
        box.setDraft(back);
    };
}

QCoro::Task<> deleteServerDraft(Draft copy, DraftSave pending)
{
    if (!copy.gmailID && pending.isValid())
        copy.gmailID = co_await pending.result();
    if (!copy.gmailID || !services() || services()->isIMAP(copy.from))
        co_return;
    try {
        co_await services()->deleteDraft(copy.from, *copy.gmailID);
    } catch (...) {
        // The server draft stays in the account's Drafts.
    }
}

} // namespace

QMap<QString, DraftSave> &draftSaves()
{
    static QMap<QString, DraftSave> saves;
    return saves;
}

void close(Draft draft)
{
    if (draft.scheduledID) {
        timed().keep(draft); // the edits stay with the schedule
        return;
    }
    auto &box = Mailbox::shared();
    box.setDraft(std::nullopt);
    if (draft.isEmpty(signatureOf(draft.from))) {
        discard(draft, true);
        return;
    }
    saveAside(draft);
    if (!box.toast())
        showToast(QStringLiteral("Saved to Drafts"), 3);
    if (box.demo())
        return;
    const QString key = draft.key();
    const DraftSave previous = draftSaves().value(key);
    draftSaves().insert(key, DraftSave(saveTask(draft, previous)));
}

void settingsNotKept(const QString &error)
{
    const QString text = QStringLiteral("Couldn't save your settings: ") + error;
    const OptionalToast &shown = Mailbox::shared().toast();
    if (!shown || shown->text != text)
        showToast(text, 8);
}

void keepOpenDraft()
{
    const OptionalDraft &draft = Mailbox::shared().draft();
    if (draft && !draft->scheduledID && !draft->isEmpty(signatureOf(draft->from)))
        saveAside(*draft);
}

namespace {

// The key of the draft the composer holds, as saved while typing; gone once it closes.
const QString openDraftKey = QStringLiteral("openDraft");

void rememberOpenDraft()
{
    const OptionalDraft &draft = Mailbox::shared().draft();
    Defaults &defaults = Defaults::standard();
    const std::optional<QString> stored = defaults.string(openDraftKey);
    if (!draft) {
        if (stored)
            defaults.remove(openDraftKey);
        return;
    }
    if (stored != draft->key())
        defaults.set(openDraftKey, draft->key());
}

} // namespace

void saveWhileTyping(std::chrono::milliseconds pause)
{
    static QTimer *timer = nullptr;
    auto &box = Mailbox::shared();
    if (!timer) {
        timer = new QTimer(&box);
        timer->setSingleShot(true);
        // The key first: a crash between the two writes then finds no draft under it,
        // never a saved draft that no start reopens.
        QObject::connect(timer, &QTimer::timeout, &box, [] {
            rememberOpenDraft();
            keepOpenDraft();
        });
        QObject::connect(&box, &Mailbox::draftChanged, timer, [] {
            if (Mailbox::shared().draft()) {
                timer->start();
            } else {
                // Closed, sent or discarded: whatever it left behind is settled already.
                timer->stop();
                rememberOpenDraft();
            }
        });
    }
    timer->setInterval(pause);
}

bool reopenDraft()
{
    auto &box = Mailbox::shared();
    const std::optional<QString> key = Defaults::standard().string(openDraftKey);
    if (box.draft() || !key || !box.drafts().contains(*key))
        return false;
    const SavedDraft saved = box.drafts().value(*key);
    if (key->startsWith(QLatin1String("new"))) {
        box.setDraft(saved.draft(std::nullopt, *key));
        return true;
    }
    const QList<Mail> &rows = box.mails();
    const auto answered = std::find_if(rows.cbegin(), rows.cend(), [&](const Mail &mail) { return mail.id() == *key; });
    if (answered == rows.cend())
        return false;
    box.setDraft(saved.draft(*answered, std::nullopt));
    return true;
}

void discard(Draft draft, bool undoable)
{
    timed().drop(draft);
    auto &box = Mailbox::shared();
    box.setDraft(std::nullopt);
    box.changeDrafts([&](SavedDraft::Drafts &drafts) { drafts.remove(draft.key()); });
    if (undoable && !draft.isEmpty(signatureOf(draft.from)))
        showToast(QStringLiteral("Draft discarded"), 6, undoDiscard(draft));
    if (box.demo())
        return;
    deleteServerDraft(draft, draftSaves().take(draft.key())); // runs on by itself
}

// ---- unsubscribe ----

namespace {

QCoro::Task<> oneClickTask(Mail mail, QUrl url)
{
    QCoro::Task<int> request = installedWeb() ? installedWeb()->oneClick(url) : OneClick::post(url);
    const int status = co_await std::move(request);
    if (status >= 200 && status <= 299)
        showToast(QStringLiteral("Unsubscribed from ") + mail.senderName(), 6);
    else
        showToast(QStringLiteral("Unsubscribe failed (%1); try the link in the email").arg(status), 6);
}

} // namespace

void unsubscribe(Mail mail, Opened opened)
{
    const Unsubscribe::Links links = Unsubscribe::parse(opened.unsubscribe, opened.unsubscribePost);
    if (links.oneClick && links.https) {
        oneClickTask(mail, *links.https); // runs on by itself
        return;
    }
    if (links.mailto) {
        const Unsubscribe::MailtoParts parts = Unsubscribe::mailto(*links.mailto);
        auto &box = Mailbox::shared();
        if (box.draft())
            close(*box.draft());
        Draft draft;
        draft.from = mail.account;
        draft.to = parts.to;
        draft.subject = parts.subject;
        draft.body = parts.body;
        box.setDraft(draft);
        return;
    }
    if (links.https) {
        if (installedWeb())
            installedWeb()->openUrl(*links.https);
        else
            QDesktopServices::openUrl(*links.https);
    }
}

} // namespace Actions
