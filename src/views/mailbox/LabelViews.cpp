/*
 * Lists, filters and acts on mail labels for a card of account groups and for a picker. The
 * namespace functions hold the rules. The two state objects keep only view state, such as folds,
 * mode and search text, and work out their entries from the shared mailbox and preferences at each
 * read. Signals from both sources are passed on as one changed(), which makes QML read again.
 * Views hand back label ids, which are looked up again before Actions is called, so an id that no
 * longer resolves moves or opens nothing.
 */
#include "views/mailbox/LabelViews.h"

#include "actions/Actions.h"
#include "prefs/Prefs.h"
#include "model/Address.h"
#include "mailbox/LabelEntry.h"
#include "mailbox/Mailbox.h"

#include <QCoroTask>
#include <QPointer>

namespace LabelViews {

// The result keeps the order of box.accounts(), and the card compares it with the list it last
// loaded, so a new order counts as a change too. A filter that matches no account gives an empty
// list.
QStringList cardAccounts(const Mailbox &box)
{
    QStringList addresses;
    for (const Account &account : box.accounts())
        if (!box.accountFilter() || *box.accountFilter() == account.email)
            addresses.append(account.email);
    return addresses;
}

bool drop(const MailLabel &label, const QStringList &strings)
{
    QList<Mail> mine;
    // With rows from accounts A and B dropped on a label of A, only A's rows move and the drop
    // still counts as done; with rows from B alone it returns false.
    for (const Mail &mail : Actions::dragged(strings))
        if (mail.account == label.account)
            mine.append(mail);
    // The start is copied before the reset because the move below still needs it. Resetting ahead
    // of the empty check means a refused drop also forgets it, so it cannot leak into the next
    // drag.
    const std::optional<MailLabel> from = Actions::dragSource();
    Actions::dragSource().reset();
    if (mine.isEmpty())
        return false;
    // The false stands where choose() passes its Label as mode, so a drop is a move, and `from`
    // names the label to leave.
    Actions::move(mine, label, false, from);
    return true;
}

QList<MailLabel> targets(const QList<MailLabel> &all, const QList<Mail> &rows, const QString &account, bool labelAs,
                         const std::optional<QString> &current, const QSet<QString> &hidden, const QString &query)
{
    QList<MailLabel> candidates;
    if (labelAs) {
        for (const MailLabel &label : all)
            if (label.label != Mail::inboxLabel && label.label != QLatin1String("SPAM")
                && label.label != QLatin1String("TRASH"))
                candidates.append(label);
    } else {
        // One row outside the inbox is enough: of three rows with two in the inbox, Inbox is still
        // offered. With no rows any_of is false and no Inbox entry is added here.
        const bool outside = std::any_of(rows.cbegin(), rows.cend(),
                                         [](const Mail &mail) { return !mail.labels.contains(Mail::inboxLabel); });
        if (outside)
            candidates.append({account, Mail::inboxLabel, QStringLiteral("Inbox"), std::nullopt, Mail::inboxLabel});
        for (const MailLabel &label : all)
            if (label.label != QLatin1String("TRASH"))
                candidates.append(label);
    }
    const QString needle = Address::trimmed(query);
    QList<MailLabel> kept;
    for (const MailLabel &label : candidates) {
        // The viewed label is compared by its bare label value, hidden ones by id(), so the two
        // sets must not be swapped or mixed.
        if ((current && label.label == *current) || hidden.contains(label.id()))
            continue;
        // Both sides are lowered by the user's locale and matched anywhere in the name: "WORK"
        // keeps "Homework". An empty needle skips this test.
        if (!needle.isEmpty() && !QLocale().toLower(label.name).contains(QLocale().toLower(needle)))
            continue;
        kept.append(label);
    }
    return kept;
}

} // namespace LabelViews

// ---- the labels card ----

LabelsCardState::LabelsCardState(QObject *parent)
    : QObject(parent)
{
    Mailbox &box = Mailbox::shared();
    connect(&box, &Mailbox::labelListsChanged, this, &LabelsCardState::changed);
    connect(&Prefs::shared(), &Prefs::hiddenLabelsChanged, this, &LabelsCardState::changed);
    // changed() goes out even when the addresses are the same, since the groups also show each
    // account's name and tint. Labels are fetched again only when the listed addresses differ from
    // those last asked for.
    const auto accounts = [this] {
        emit changed();
        if (LabelViews::cardAccounts(Mailbox::shared()) != m_loaded)
            load();
    };
    connect(&box, &Mailbox::accountsChanged, this, accounts);
    connect(&box, &Mailbox::accountFilterChanged, this, accounts);
    load();
}

void LabelsCardState::load()
{
    // m_loaded is set before the coroutine starts because it doubles as the mark of the current
    // load, which the coroutine compares with its own copy when it resumes.
    m_loaded = LabelViews::cardAccounts(Mailbox::shared());
    m_loading = true;
    emit changed();
    // The lambda captures nothing and takes its data as parameters: those are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension. The QPointer turns null if the card is destroyed during the wait.
    [](QPointer<LabelsCardState> card, QStringList addresses) -> QCoro::Task<> {
        co_await Actions::loadLabels(addresses);
        // A newer load of another account list is the one that ends the pulse.
        if (card && card->m_loaded == addresses) {
            card->m_loading = false;
            emit card->changed();
        }
    }(this, m_loaded);
}

QVariantList LabelsCardState::groups() const
{
    const Mailbox &box = Mailbox::shared();
    const QSet<QString> hidden = Prefs::shared().hiddenLabels();
    QVariantList groups;
    for (const QString &address : LabelViews::cardAccounts(box)) {
        const std::optional<Account> account = box.account(address);
        QVariantList labels;
        // A missing list and an empty one mean different things: an account whose list is missing
        // after loading ends is marked failed, while an empty list simply draws no labels.
        const auto list = box.labelLists().constFind(address);
        if (list != box.labelLists().cend())
            for (const MailLabel &label : *list)
                if (!hidden.contains(label.id()))
                    labels.append(labelEntry(label));
        groups.append(QVariantMap{{QStringLiteral("address"), address},
                                  {QStringLiteral("name"), account ? box.label(*account) : address},
                                  {QStringLiteral("tint"), account ? account->tint : 0},
                                  {QStringLiteral("folded"), m_folded.contains(address)},
                                  {QStringLiteral("failed"), list == box.labelLists().cend() && !m_loading},
                                  {QStringLiteral("labels"), labels}});
    }
    return groups;
}

bool LabelsCardState::headers() const { return LabelViews::cardAccounts(Mailbox::shared()).size() >= 2; }

void LabelsCardState::toggle(const QString &address)
{
    // remove() returns false when the address was not folded, and only then is it inserted.
    // Addresses stay in the set while a filter hides their account, so the fold is still there
    // when it returns.
    if (!m_folded.remove(address))
        m_folded.insert(address);
    emit changed();
}

// Searches the lists of every account, not just the ones the card shows, and does not check hidden
// labels. The label is returned as a copy, so it stays valid if the lists change afterwards.
std::optional<MailLabel> LabelsCardState::find(const QString &id) const
{
    for (const QList<MailLabel> &list : Mailbox::shared().labelLists())
        for (const MailLabel &label : list)
            if (label.id() == id)
                return label;
    return std::nullopt;
}

void LabelsCardState::open(const QString &id)
{
    if (const std::optional<MailLabel> label = find(id))
        Actions::open(*label);
}

bool LabelsCardState::drop(const QString &id, const QString &text)
{
    const std::optional<MailLabel> label = find(id);
    if (!label) {
        // LabelViews::drop() is not reached for an unknown id, so the drag's start has to be
        // forgotten here as well.
        Actions::dragSource().reset();
        return false;
    }
    return LabelViews::drop(*label, {text});
}

// ---- the label picker ----

LabelPickerState::LabelPickerState(QObject *parent)
    : QObject(parent)
{
    Mailbox &box = Mailbox::shared();
    // The braced list compiles only while all five signals have the same member pointer type; one
    // with other parameters needs its own connect.
    for (auto signal : {&Mailbox::labelListsChanged, &Mailbox::folderChanged, &Mailbox::labelChanged,
                        &Mailbox::mailsChanged, &Mailbox::accountsChanged})
        connect(&box, signal, this, &LabelPickerState::changed);
    connect(&Prefs::shared(), &Prefs::hiddenLabelsChanged, this, &LabelPickerState::changed);
}

void LabelPickerState::setKeys(const QStringList &keys)
{
    // The comparison includes order, which matters because the first key decides the default
    // account.
    if (m_keys == keys)
        return;
    m_keys = keys;
    emit changed();
}

QString LabelPickerState::account() const
{
    if (!m_account.isEmpty() || m_keys.isEmpty())
        return m_account;
    // The part before the first slash is the account: "acc/42" gives "acc". An account set
    // explicitly wins over this, and with neither the result is empty.
    return m_keys.first().section(QLatin1Char('/'), 0, 0);
}

void LabelPickerState::setAccount(const QString &account)
{
    if (m_account == account)
        return;
    m_account = account;
    emit changed();
}

void LabelPickerState::setLabelAs(bool labelAs)
{
    if (m_labelAs == labelAs)
        return;
    m_labelAs = labelAs;
    emit changed();
}

void LabelPickerState::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    emit changed();
}

QList<Mail> LabelPickerState::rows() const
{
    // The keys are joined one to a line into a single string and read by the same function as
    // dropped text, at each call, so no message copies are kept here.
    return Actions::dragged({m_keys.join(QLatin1Char('\n'))});
}

QList<MailLabel> LabelPickerState::targets() const
{
    const Mailbox &box = Mailbox::shared();
    std::optional<QString> current;
    // A label counts as current only while the labels folder is shown; in other folders nothing is
    // left out on its account.
    if (box.folder() == Folder::labels && box.label())
        current = box.label()->label;
    return LabelViews::targets(box.labelLists().value(account()), rows(), account(), m_labelAs, current,
                               Prefs::shared().hiddenLabels(), m_query);
}

QVariantList LabelPickerState::targetList() const
{
    QVariantList list;
    for (const MailLabel &label : targets()) {
        QVariantMap item = labelEntry(label);
        item.insert(QStringLiteral("spoken"), (m_labelAs ? QStringLiteral("Label as ") : QStringLiteral("Move to ")) + label.name);
        list.append(item);
    }
    return list;
}

QString LabelPickerState::status() const
{
    // Checked before the entries, because in Move to mode targets() can hold Inbox even when the
    // account has no list yet.
    if (!Mailbox::shared().labelLists().contains(account()))
        return QStringLiteral("Loading…");
    if (targets().isEmpty())
        return m_labelAs ? QStringLiteral("No labels") : QStringLiteral("Nowhere to move");
    return {};
}

bool LabelPickerState::offered() const
{
    if (!m_labelAs)
        return true;
    // An account the mailbox does not know is treated like an IMAP one, so Label as is not offered
    // for it.
    const std::optional<Account> known = Mailbox::shared().account(account());
    return known && !known->isImap();
}

void LabelPickerState::load()
{
    Actions::loadLabels({account()}); // runs on by itself; the list arrives in the mailbox
}

void LabelPickerState::choose(const QString &id)
{
    // The entries are worked out afresh, so an id counts only if the present mode, search text and
    // hidden labels still offer it. The local list must outlive `chosen`, which points into it.
    const QList<MailLabel> offered = targets();
    const auto chosen = std::find_if(offered.cbegin(), offered.cend(), [&](const MailLabel &label) { return label.id() == id; });
    if (chosen == offered.cend())
        return;
    Actions::move(rows(), *chosen, m_labelAs, std::nullopt);
}
