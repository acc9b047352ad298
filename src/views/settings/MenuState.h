#pragma once

#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What a drop-down menu decides: its current option (the first whose value equals the
// selection), whether its list is open, and which row the pointer lights. The view draws
// it and writes the selection it is told to.
class MenuState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The options' values, in list order.
    Q_PROPERTY(QVariantList values READ values WRITE setValues NOTIFY valuesChanged)
    Q_PROPERTY(QVariant selection READ selection WRITE setSelection NOTIFY selectionChanged)
    // Index of the current option; -1 when the selection matches none.
    Q_PROPERTY(int current READ current NOTIFY currentChanged)
    Q_PROPERTY(bool open READ open WRITE setOpen NOTIFY openChanged)
    // The value of the lit row; invalid when none is lit.
    Q_PROPERTY(QVariant hovered READ hovered NOTIFY hoveredChanged)
public:
    using QObject::QObject;

    // The first index whose value equals `selection`, else -1.
    static int currentOf(const QVariantList &values, const QVariant &selection);

    QVariantList values() const { return m_values; }
    void setValues(const QVariantList &values);
    QVariant selection() const { return m_selection; }
    void setSelection(const QVariant &selection);
    int current() const { return m_current; }
    bool open() const { return m_open; }
    void setOpen(bool open);
    QVariant hovered() const { return m_hovered; }

    Q_INVOKABLE void toggle() { setOpen(!m_open); }
    Q_INVOKABLE bool isHovered(const QVariant &value) const;
    // The pointer entered a row: that row is lit.
    Q_INVOKABLE void enter(const QVariant &value);
    // The pointer left a row: unlit only if it is still the lit one, so that moving from
    // row to row keeps the entered row lit whichever event comes first.
    Q_INVOKABLE void leave(const QVariant &value);
    // A row was pressed: closes the list and returns the value to write, also when it
    // is the one already selected.
    Q_INVOKABLE QVariant choose(int index);

signals:
    void valuesChanged();
    void selectionChanged();
    void currentChanged();
    void openChanged();
    void hoveredChanged();

private:
    void recompute();

    QVariantList m_values;
    QVariant m_selection;
    int m_current = -1;
    bool m_open = false;
    QVariant m_hovered;
};
