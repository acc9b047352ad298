/*
 * Filters the mailbox's visible list and works out, whenever a view asks, what a row shows beyond
 * the source's own fields. A request enters through data(), which finds the message with mail()
 * and reads the mailbox and preferences for the rest. The constructor ties their change signals to
 * everyRow(), which makes views ask again. Message counts per conversation are kept between calls,
 * marked stale when the mails or settings change and rebuilt by the next threads() call that needs
 * them.
 */
#include "views/list/ListRows.h"

#include "prefs/Prefs.h"
#include "prefs/TextScale.h"
#include "model/Address.h"
#include "model/Fmt.h"
#include "mailbox/Mailbox.h"
#include "time/When.h"
#include "views/list/RowText.h"

namespace {

const QString unreadLabel = QStringLiteral("UNREAD");

} // namespace

ListRows::ListRows(QObject *parent)
    : ListRows(&Mailbox::shared(), parent)
{
}

ListRows::ListRows(Mailbox *box, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_box(box)
{
    // The source has to stay a VisibleModel: filterAcceptsRow() and mail() cast to it unchecked.
    setSourceModel(box->visibleModel());
    // Lets the filter run again on rows the source reports as changed, so a message that loses its
    // UNREAD label can leave the unread-only list.
    setDynamicSortFilter(true);
    connect(this, &QAbstractItemModel::rowsInserted, this, &ListRows::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &ListRows::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &ListRows::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &ListRows::countChanged);

    // Picks and the selection both decide SelectedRole, and a change to either can affect rows
    // other than the one clicked.
    const auto selection = [this] { everyRow({SelectedRole}); };
    connect(box, &Mailbox::selectedChanged, this, selection);
    connect(box, &Mailbox::pickedChanged, this, selection);
    const auto all = [this] { everyRow(); };
    connect(box, &Mailbox::mailsChanged, this, [this] {
        // Set before the signal, because a view may read CountRole while dataChanged is still
        // being delivered.
        m_threadsStale = true;
        everyRow({CountRole});
    });
    connect(box, &Mailbox::settingsChanged, this, [this] {
        // The conversation view setting decides whether threads() counts at all.
        m_threadsStale = true;
        everyRow();
    });
    for (auto signal : {&Mailbox::draftsChanged, &Mailbox::accountsChanged, &Mailbox::followUpsChanged,
                        &Mailbox::snoozedChanged, &Mailbox::folderChanged})
        connect(box, signal, this, all);
    Prefs &prefs = Prefs::shared();
    for (auto signal : {&Prefs::aiEnabledChanged, &Prefs::aiSortChanged, &Prefs::aiJobsChanged})
        connect(&prefs, signal, this, all);
}

void ListRows::setUnreadOnly(bool on)
{
    if (on == m_unreadOnly)
        return;
    m_unreadOnly = on;
    // Needs the new flag already stored, as it calls filterAcceptsRow() again. Rows that come or
    // go here emit countChanged themselves, before unreadOnlyChanged.
    invalidateRowsFilter();
    emit unreadOnlyChanged();
    emit countChanged();
}

bool ListRows::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (!m_unreadOnly)
        return true;
    const auto *rows = static_cast<VisibleModel *>(sourceModel());
    return sourceRow < rows->rows().size() && rows->rows()[sourceRow].labels.contains(unreadLabel);
}

// An empty role list tells views that any role may have changed. An empty model emits nothing,
// having no valid first and last index.
void ListRows::everyRow(const QList<int> &roles)
{
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), roles);
}

// The row is a position in the filtered list, mapped back to the source's. The pointer leads into
// the source's rows, so use it before they change.
const Mail *ListRows::mail(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    const int source = mapToSource(index(row, 0)).row();
    const auto &rows = static_cast<VisibleModel *>(sourceModel())->rows();
    return source >= 0 && source < rows.size() ? &rows[source] : nullptr;
}

int ListRows::indexOf(const QString &id) const
{
    for (int row = 0; row < rowCount(); ++row)
        if (mail(row)->id() == id)
            return row;
    return -1;
}

// With A selected and B and C picked, only B and C show as chosen.
bool ListRows::selected(const Mail &mail) const
{
    if (!m_box->picked().isEmpty())
        return m_box->picked().contains(mail.id());
    return m_box->selected() == mail.id();
}

int ListRows::threads(const Mail &mail) const
{
    if (!m_box->settings().conversationView)
        return 1;
    if (m_threadsStale) {
        m_threads.clear();
        // Counts the mailbox's whole mail list, not the rows shown, so unread-only leaves the
        // numbers alone: keys a, a, b give 2 for a and 1 for b.
        for (const Mail &each : m_box->mails())
            ++m_threads[each.threadKey()];
        m_threadsStale = false;
    }
    return m_threads.value(mail.threadKey(), 0);
}

std::optional<QString> ListRows::note(const Mailbox &box, const Mail &mail, const QDateTime &now)
{
    const QString key = mail.threadKey();
    if (box.folder() == Folder::snoozed) {
        // The joined account and thread must have the same form as Mail::threadKey(), or no snooze
        // matches.
        for (const Snoozed &snoozed : box.snoozed())
            if (snoozed.account + QLatin1Char('/') + snoozed.thread == key)
                return When::label(snoozed.until, now);
    }
    if (box.folder() == Folder::waiting) {
        // The first reminder that has not fired and belongs to this conversation wins; its thread
        // is looked up among the box's mails.
        for (const FollowUp &followUp : box.followUps())
            if (!followUp.fired && followUp.account == mail.account && followUp.threadIn(box.mails()) == mail.thread)
                return QStringLiteral("Remind ") + When::label(followUp.due, now);
    }
    return std::nullopt;
}

QVariant ListRows::data(const QModelIndex &index, int role) const
{
    // Lower roles go to the source, so its own roles must stay below SelectedRole to be reached.
    if (role < SelectedRole)
        return QSortFilterProxyModel::data(index, role);
    const Mail *row = mail(index.row());
    if (!row)
        return {};
    const Mail &mail = *row;
    const auto dateText = [&] {
        // One clock reading serves both the note and the plain date it falls back to.
        const QDateTime now = QDateTime::currentDateTime();
        return note(*m_box, mail, now).value_or(Fmt::date(mail.date, now));
    };
    const auto draft = [&] { return m_box->drafts().contains(mail.id()); };
    switch (Role(role)) {
    case SelectedRole:
        return selected(mail);
    case CountRole:
        return threads(mail);
    case NoteRole:
        return note(*m_box, mail, QDateTime::currentDateTime()).value_or(QString());
    case FollowUpRole:
        return m_box->followUpKeys().contains(mail.threadKey());
    case DraftRole:
        return draft();
    case TintRole: {
        // With fewer than two accounts there is nothing to tell apart, so -1 stands for no tint,
        // as it does for an unknown account.
        if (m_box->accounts().size() < 2)
            return -1;
        const std::optional<Account> account = m_box->account(mail.account);
        return account && account->tint >= 0 ? account->tint : -1;
    }
    case ImportantRole:
        return mail.category == QLatin1String("important") || mail.labels.contains(QStringLiteral("IMPORTANT"));
    case DateTextRole:
        return dateText();
    // Built from the same helpers as the draft, date and count roles, so the spoken text agrees
    // with what is drawn.
    case SpokenRole: {
        const bool followUp = m_box->followUpKeys().contains(mail.threadKey());
        const bool sorted = Prefs::shared().provider(AIFeature::sort) != AIProvider::off;
        return (followUp ? QStringLiteral("Follow up. ") : QString())
            + MailRow::spoken(mail, mail.rowName(), draft(), dateText(), threads(mail), sorted);
    }
    case InitialsRole:
        return Avatar::initials(mail.senderName());
    case HueRole:
        return Avatar::hue(mail.fromEmail);
    case AvatarNameRole:
        return mail.senderName();
    case SentRole:
        return mail.labels.contains(QStringLiteral("SENT"));
    case SpamRole:
        return mail.labels.contains(QStringLiteral("SPAM"));
    }
    return {};
}

QHash<int, QByteArray> ListRows::roleNames() const
{
    // Starts from the source's names so delegates can read its fields too; a role number used
    // twice would take the name given here.
    QHash<int, QByteArray> names = sourceModel() ? sourceModel()->roleNames() : QHash<int, QByteArray>();
    names.insert({{SelectedRole, "selected"},
                  {CountRole, "count"},
                  {NoteRole, "note"},
                  {FollowUpRole, "followUp"},
                  {DraftRole, "draft"},
                  {TintRole, "tint"},
                  {ImportantRole, "important"},
                  {DateTextRole, "dateText"},
                  {SpokenRole, "spoken"},
                  {InitialsRole, "initials"},
                  {HueRole, "hue"},
                  {AvatarNameRole, "avatarName"},
                  {SentRole, "sent"},
                  {SpamRole, "spam"}});
    return names;
}
