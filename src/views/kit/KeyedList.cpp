#include "views/kit/KeyedList.h"

#include <QSet>

namespace {

QString keyOf(const QVariant &item)
{
    return item.toMap().value(QStringLiteral("key")).toString();
}

} // namespace

int KeyedList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant KeyedList::data(const QModelIndex &index, int role) const
{
    if (role != ItemRole || !index.isValid() || index.row() >= m_items.size())
        return {};
    return m_items.at(index.row());
}

QHash<int, QByteArray> KeyedList::roleNames() const
{
    return {{ItemRole, QByteArrayLiteral("item")}};
}

void KeyedList::setItems(const QVariantList &items)
{
    QStringList keys;
    keys.reserve(items.size());
    for (const QVariant &item : items)
        keys.append(keyOf(item));
    const QSet<QString> wanted(keys.cbegin(), keys.cend());
    if (wanted.size() != keys.size()) {
        // Keys that repeat cannot say which row is which: all made again.
        beginResetModel();
        m_items = items;
        m_keys = keys;
        endResetModel();
        emit itemsChanged();
        return;
    }

    bool changed = false;
    // The rows that go, from the end so each removal leaves the rows before it in place.
    for (int row = int(m_keys.size()) - 1; row >= 0;) {
        if (wanted.contains(m_keys.at(row))) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !wanted.contains(m_keys.at(first - 1)))
            --first;
        beginRemoveRows({}, first, row);
        m_items.remove(first, row - first + 1);
        m_keys.remove(first, row - first + 1);
        endRemoveRows();
        changed = true;
        row = first - 1;
    }

    // Then row by row into the new order: a kept row moved up to its place, a new one put in.
    for (int row = 0; row < keys.size(); ++row) {
        const int at = int(m_keys.indexOf(keys.at(row), row));
        if (at < 0) {
            beginInsertRows({}, row, row);
            m_items.insert(row, items.at(row));
            m_keys.insert(row, keys.at(row));
            endInsertRows();
            changed = true;
            continue;
        }
        if (at != row) {
            beginMoveRows({}, at, at, {}, row);
            m_items.move(at, row);
            m_keys.move(at, row);
            endMoveRows();
            changed = true;
        }
        if (m_items.at(row) != items.at(row)) {
            m_items[row] = items.at(row);
            const QModelIndex cell = index(row);
            emit dataChanged(cell, cell, {ItemRole});
            changed = true;
        }
    }
    if (changed)
        emit itemsChanged();
}
