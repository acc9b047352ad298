/*
 * Places visible children in wrapping rows and reports the size they need. Changes to the spacing,
 * the width, the children or a child's implicit size only call polish(), so several of them in one
 * frame cost a single updatePolish. That pass measures the children, lets arrange group their
 * indexes into rows, positions them and publishes the implicit size.
 */
#include "views/ask/FlowRow.h"

#include <limits>

FlowRow::FlowRow(QQuickItem *parent) : QQuickItem(parent) {}

void FlowRow::setSpacing(double spacing)
{
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    emit spacingChanged();
    polish();
}

// With width 100, spacing 10 and item widths 40, 50 and 30, the second item fits exactly (50 + 10
// + 40 = 100) and the third starts a new row (30 + 10 + 100 = 140).
QList<FlowRow::Row> FlowRow::arrange(double width, const QList<QSizeF> &items, double spacing)
{
    QList<Row> rows;
    for (int i = 0; i < items.size(); ++i) {
        const QSizeF item = items[i];
        // The empty check guards rows.last() and gives the first item a row however wide it is.
        if (!rows.isEmpty() && item.width() + spacing + rows.last().width <= width) {
            Row &row = rows.last();
            row.items.append(i);
            row.width += item.width() + spacing;
            row.height = std::max(row.height, item.height());
        } else {
            rows.append(Row{{i}, item.width(), item.height()});
        }
    }
    return rows;
}

QSizeF FlowRow::size(const QList<Row> &rows, double spacing)
{
    double width = 0;
    double height = 0;
    for (const Row &row : rows) {
        width = std::max(width, row.width);
        height += row.height;
    }
    if (rows.size() > 1)
        height += spacing * double(rows.size() - 1);
    return {width, height};
}

QList<QQuickItem *> FlowRow::placed() const
{
    QList<QQuickItem *> list;
    for (QQuickItem *child : childItems())
        if (child->isVisible())
            list.append(child);
    return list;
}

void FlowRow::watch(QQuickItem *child)
{
    // The unique connections keep a child that is added again from being connected twice.
    connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
    connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
    connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
}

void FlowRow::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemChildAddedChange) {
        watch(value.item);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // A removed child may live on under another parent, and its changes must no longer
        // schedule a layout here.
        disconnect(value.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, value);
}

void FlowRow::geometryChange(const QRectF &now, const QRectF &before)
{
    QQuickItem::geometryChange(now, before);
    // Height is a result of the layout, so reacting to it would schedule a needless second pass.
    if (now.width() != before.width())
        polish();
}

void FlowRow::updatePolish()
{
    const QList<QQuickItem *> items = placed();
    QList<QSizeF> sizes;
    for (QQuickItem *item : items)
        sizes.append({item->implicitWidth(), item->implicitHeight()});
    // Without a width of its own everything sits on one row.
    const double available = widthValid() ? width() : std::numeric_limits<double>::infinity();
    const QList<Row> rows = arrange(available, sizes, m_spacing);
    double y = 0;
    for (const Row &row : rows) {
        double x = 0;
        for (const int i : row.items) {
            QQuickItem *item = items[i];
            item->setPosition({x, y});
            item->setSize(sizes[i]);
            x += sizes[i].width() + m_spacing;
        }
        y += row.height + m_spacing;
    }
    // The implicit width is that of one unwrapped row. Taking it from the wrapped rows would make
    // it depend on the width it helps to set.
    setImplicitWidth(size(arrange(std::numeric_limits<double>::infinity(), sizes, m_spacing), m_spacing).width());
    setImplicitHeight(size(rows, m_spacing).height());
}
