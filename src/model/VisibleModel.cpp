/*
 * Keeps a list model in step with the mailbox's visible mail by turning each new list into
 * removals, insertions, moves and single-row changes, so a view can keep its state for the rows
 * that stay. A change in the mailbox only schedules a refresh; the refresh then compares the new
 * list with the rows held and edits those until both match. Views read the held rows alone, so
 * they see no change ahead of its signals. Rows are matched by id, which has to be unique within a
 * list.
 */
#include "model/VisibleModel.h"

#include "model/Mailbox.h"

#include <QSet>
#include <QTimer>

namespace {
// Beyond this many moved rows (a new sort order) one reset is cheaper than the moves.
constexpr int movesBeforeReset = 64;
} // namespace

VisibleModel::VisibleModel(Mailbox *box)
    : QAbstractListModel(box)
    , m_box(box)
{
    connect(box, &Mailbox::visibleChanged, this, &VisibleModel::schedule);
    m_rows = box->visible();
}

void VisibleModel::schedule()
{
    // Several changes before the event loop runs again share one refresh.
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, &VisibleModel::refresh);
}

void VisibleModel::refresh()
{
    // Cleared before the work, so a change signalled during this refresh schedules another.
    m_scheduled = false;
    const QList<Mail> next = m_box->visible();
    const qsizetype before = m_rows.size();

    QSet<QString> nextIds;
    for (const Mail &mail : next)
        nextIds.insert(mail.id());
    // Rows that left, in runs from the end so the positions before them stay valid.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (nextIds.contains(m_rows[i].id()))
            continue;
        const qsizetype last = i;
        while (i > 0 && !nextIds.contains(m_rows[i - 1].id()))
            --i;
        // With rows A B C D and B and C gone, `last` is 2 and `i` stops at 1: both go in one step.
        beginRemoveRows({}, int(i), int(last));
        m_rows.remove(i, last - i + 1);
        endRemoveRows();
    }

    // The rows left are in both lists. Ids inserted below need not be added, as the loop does not
    // come back to them.
    QSet<QString> held;
    for (const Mail &mail : std::as_const(m_rows))
        held.insert(mail.id());
    int moves = 0;
    // Rows before `i` already match `next`, so a held row that is wanted at `i` is there or
    // further down.
    for (qsizetype i = 0; i < next.size(); ++i) {
        const QString id = next[i].id();
        if (!held.contains(id)) {
            qsizetype end = i + 1; // a run of new rows goes in at once
            while (end < next.size() && !held.contains(next[end].id()))
                ++end;
            beginInsertRows({}, int(i), int(end - 1));
            for (qsizetype k = i; k < end; ++k)
                m_rows.insert(k, next[k]);
            endInsertRows();
            // The loop's own step then goes on at `end`.
            i = end - 1;
            continue;
        }
        if (m_rows[i].id() != id) {
            // The 65th move gives up on single steps; the reset brings in the whole new list, so
            // nothing is left to do.
            if (++moves > movesBeforeReset) {
                beginResetModel();
                m_rows = next;
                endResetModel();
                break;
            }
            // Needs no bounds check: the id is held and not yet placed, so it is found below `i`.
            qsizetype from = i + 1;
            while (m_rows[from].id() != id)
                ++from;
            // Rows move only upwards here, so the destination is plainly `i`; for a downward move
            // Qt counts it before the row is taken out.
            beginMoveRows({}, int(from), int(from), {}, int(i));
            m_rows.move(from, i);
            endMoveRows();
        }
        // The same message with other content. No roles are named in the signal, which tells views
        // to read them all again.
        if (!(m_rows[i] == next[i])) {
            m_rows[i] = next[i];
            emit dataChanged(index(int(i)), index(int(i)));
        }
    }
    // Compared over the whole refresh: three rows removed and three inserted emit nothing.
    if (m_rows.size() != before)
        emit countChanged();
}

int VisibleModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a row has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant VisibleModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Mail &mail = m_rows[index.row()];
    switch (role) {
    case IdRole:
        return mail.id();
    case GidRole:
        return mail.gid;
    case AccountRole:
        return mail.account;
    case ThreadRole:
        return mail.thread;
    case FromNameRole:
        return mail.fromName;
    case FromEmailRole:
        return mail.fromEmail;
    case SubjectRole:
    case Qt::DisplayRole:
        return mail.subject;
    case SnippetRole:
        return mail.snippet;
    case DateRole:
        return mail.date;
    case UnreadRole:
        return mail.unread();
    case StarredRole:
        return mail.labels.contains(QStringLiteral("STARRED"));
    case CategoryRole:
        return mail.category;
    case NeedsReplyRole:
        return mail.needsReply;
    case RowNameRole:
        return mail.rowName();
    default:
        return {};
    }
}

QHash<int, QByteArray> VisibleModel::roleNames() const
{
    // These names are how QML delegates reach the roles; a role added to the switch above needs
    // its name here too.
    return {{IdRole, "id"},
            {GidRole, "gid"},
            {AccountRole, "account"},
            {ThreadRole, "thread"},
            {FromNameRole, "fromName"},
            {FromEmailRole, "fromEmail"},
            {SubjectRole, "subject"},
            {SnippetRole, "snippet"},
            {DateRole, "date"},
            {UnreadRole, "unread"},
            {StarredRole, "starred"},
            {CategoryRole, "category"},
            {NeedsReplyRole, "needsReply"},
            {RowNameRole, "rowName"}};
}
