#pragma once

#include <QList>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

// A layout that places its children left to right at their implicit sizes, `spacing`
// apart, and starts a new row when the next child would not fit its width; the items of
// a row share their top edge. Its implicit height follows its width.
class FlowRow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    explicit FlowRow(QQuickItem *parent = nullptr);

    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);

    struct Row {
        QList<int> items;
        double width = 0;
        double height = 0;
        bool operator==(const Row &) const = default;
    };
    // The rows for the available width: an item goes on the current row while its width,
    // the spacing and the row's width fit; an item wider than the width gets its own row.
    static QList<Row> arrange(double width, const QList<QSizeF> &items, double spacing);
    // The size the rows need: the widest row; their heights with the spacing between.
    static QSizeF size(const QList<Row> &rows, double spacing);

signals:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &now, const QRectF &before) override;
    void updatePolish() override;

private:
    QList<QQuickItem *> placed() const;
    void watch(QQuickItem *child);
    double m_spacing = 0;
};
