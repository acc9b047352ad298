#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Lies over a message body and hands wheel events to the scrolling conversation around
// it (the given target, else the nearest enclosing Flickable), so the body never scrolls
// by itself. Clicks pass through to the body.
class WheelRelay : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)

public:
    explicit WheelRelay(QQuickItem *parent = nullptr);

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *target);
    // The item that receives the wheel: the target, else the nearest Flickable above.
    QQuickItem *receiver() const;
    // `given`, else the nearest Flickable above `item`.
    static QQuickItem *scrollerOf(const QQuickItem *item, QQuickItem *given);

signals:
    void targetChanged();

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    QPointer<QQuickItem> m_target;
};
