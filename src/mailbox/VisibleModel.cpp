#include "mailbox/VisibleModel.h"

#include "mailbox/Mailbox.h"

#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

// Beyond this many moved rows (a new sort order) one reset is cheaper than the moves.
constexpr int movesBeforeReset = 64;

// A row's identity without making its id text: the diff below runs over every row.
using Key = std::pair<QString, QString>;
Key key(const Mail &mail)
{
    return {mail.account, mail.gid};
}

bool same(const Mail &a, const Mail &b)
{
    return a.gid == b.gid && a.account == b.account;
}

QSet<Key> keys(const QList<Mail> &mails)
{
    QSet<Key> set;
    set.reserve(mails.size());
    for (const Mail &mail : mails)
        set.insert(key(mail));
    return set;
}

// The roles whose values differ between two versions of one row.
QList<int> changedRoles(const Mail &was, const Mail &now)
{
    QList<int> roles;
    if (was.thread != now.thread)
        roles << VisibleModel::ThreadRole;
    if (was.fromName != now.fromName)
        roles << VisibleModel::FromNameRole;
    if (was.fromEmail != now.fromEmail)
        roles << VisibleModel::FromEmailRole;
    if (was.subject != now.subject)
        roles << VisibleModel::SubjectRole << Qt::DisplayRole;
    if (was.snippet != now.snippet)
        roles << VisibleModel::SnippetRole;
    if (was.subject != now.subject || was.snippet != now.snippet)
        roles << VisibleModel::SummaryRole;
    if (was.date != now.date)
        roles << VisibleModel::DateRole;
    if (was.unread() != now.unread())
        roles << VisibleModel::UnreadRole;
    if (was.labels.contains(QStringLiteral("STARRED")) != now.labels.contains(QStringLiteral("STARRED")))
        roles << VisibleModel::StarredRole;
    if (was.category != now.category)
        roles << VisibleModel::CategoryRole;
    if (was.needsReply != now.needsReply)
        roles << VisibleModel::NeedsReplyRole;
    if (was.rowName() != now.rowName())
        roles << VisibleModel::RowNameRole;
    return roles;
}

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
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, &VisibleModel::refresh);
}

void VisibleModel::refresh()
{
    m_scheduled = false;
    const QList<Mail> next = m_box->visible();
    const qsizetype before = m_rows.size();

    // The same rows in the same order (a snippet or a flag changed): no sets to build.
    if (next.size() == m_rows.size()
        && std::equal(next.cbegin(), next.cend(), m_rows.cbegin(), [](const Mail &a, const Mail &b) { return same(a, b); })) {
        for (qsizetype i = 0; i < next.size(); ++i)
            changeRow(i, next[i]);
        return;
    }

    const QSet<Key> nextIds = keys(next);
    // Rows that left, in runs from the end so the positions before them stay valid.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (nextIds.contains(key(m_rows[i])))
            continue;
        const qsizetype last = i;
        while (i > 0 && !nextIds.contains(key(m_rows[i - 1])))
            --i;
        beginRemoveRows({}, int(i), int(last));
        m_rows.remove(i, last - i + 1);
        endRemoveRows();
    }

    const QSet<Key> held = keys(m_rows);
    int moves = 0;
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (!held.contains(key(next[i]))) {
            qsizetype end = i + 1; // a run of new rows goes in at once
            while (end < next.size() && !held.contains(key(next[end])))
                ++end;
            beginInsertRows({}, int(i), int(end - 1));
            // The rows after the run move once, not once per new row: a sync's batch at
            // the top of a long list kept the window's thread busy for a frame.
            m_rows.insert(i, end - i, Mail());
            std::copy(next.cbegin() + i, next.cbegin() + end, m_rows.begin() + i);
            endInsertRows();
            i = end - 1;
            continue;
        }
        if (!same(m_rows[i], next[i])) {
            if (++moves > movesBeforeReset) {
                beginResetModel();
                m_rows = next;
                endResetModel();
                break;
            }
            qsizetype from = i + 1;
            while (!same(m_rows[from], next[i]))
                ++from;
            beginMoveRows({}, int(from), int(from), {}, int(i));
            m_rows.move(from, i);
            endMoveRows();
        }
        changeRow(i, next[i]);
    }
    if (m_rows.size() != before)
        emit countChanged();
}

void VisibleModel::changeRow(qsizetype i, const Mail &now)
{
    if (m_rows[i] == now)
        return;
    // Only the roles that changed: a new snippet does not redraw the sender.
    const QList<int> roles = changedRoles(m_rows[i], now);
    m_rows[i] = now;
    if (!roles.isEmpty())
        emit dataChanged(index(int(i)), index(int(i)), roles);
}

int VisibleModel::rowCount(const QModelIndex &parent) const
{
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
    case SummaryRole:
        return mail.subject.isEmpty() ? mail.snippet : mail.subject + QLatin1String("  ") + mail.snippet;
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
    return {{IdRole, "messageId"},
            {GidRole, "gid"},
            {AccountRole, "account"},
            {ThreadRole, "thread"},
            {FromNameRole, "fromName"},
            {FromEmailRole, "fromEmail"},
            {SubjectRole, "subject"},
            {SnippetRole, "snippet"},
            {SummaryRole, "summary"},
            {DateRole, "date"},
            {UnreadRole, "unread"},
            {StarredRole, "starred"},
            {CategoryRole, "category"},
            {NeedsReplyRole, "needsReply"},
            {RowNameRole, "rowName"}};
}
