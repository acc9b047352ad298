#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// A list of maps that each carry a "key", for a Repeater. Given new items, it keeps the
// rows whose key stays and changes them in place, and inserts, removes and moves only the
// rest: a view keeps its delegates for what stayed instead of making them all again.
class KeyedList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList items READ items WRITE setItems NOTIFY itemsChanged)
    Q_PROPERTY(int count READ count NOTIFY itemsChanged)

public:
    enum Role { ItemRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // The one role, "item": the row's map.
    QHash<int, QByteArray> roleNames() const override;

    QVariantList items() const { return m_items; }
    void setItems(const QVariantList &items);
    int count() const { return int(m_items.size()); }

signals:
    void itemsChanged();

private:
    QVariantList m_items;
    QStringList m_keys;
};
