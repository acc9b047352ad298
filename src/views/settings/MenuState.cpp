/*
 * Keeps the current index in step with the values and the selection. Either setter stores, signals
 * and then calls recompute(), so a handler of valuesChanged or selectionChanged still sees the old
 * index until currentChanged follows.
 */
#include "views/settings/MenuState.h"

namespace {
// Values from QML arrive as whatever JavaScript made of them (a number may come as an
// int or a double); compare as QVariant does, which compares numbers by value.
bool same(const QVariant &a, const QVariant &b)
{
    // Two invalid variants compare equal, so without the validity checks an unlit menu would light
    // a row whose value is undefined.
    return a.isValid() && b.isValid() && a == b;
}
} // namespace

int MenuState::currentOf(const QVariantList &values, const QVariant &selection)
{
    for (int i = 0; i < values.size(); ++i) {
        if (same(values[i], selection))
            return i;
    }
    return -1;
}

void MenuState::setValues(const QVariantList &values)
{
    if (values == m_values)
        return;
    m_values = values;
    emit valuesChanged();
    recompute();
}

void MenuState::setSelection(const QVariant &selection)
{
    // 1 and 1.0 compare equal, but a change of type alone is still stored, because choose() may
    // return this very value.
    if (selection == m_selection && selection.metaType() == m_selection.metaType())
        return;
    m_selection = selection;
    emit selectionChanged();
    recompute();
}

void MenuState::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    emit openChanged();
}

bool MenuState::isHovered(const QVariant &value) const
{
    return same(m_hovered, value);
}

void MenuState::enter(const QVariant &value)
{
    m_hovered = value;
    emit hoveredChanged();
}

void MenuState::leave(const QVariant &value)
{
    if (!same(m_hovered, value))
        return;
    m_hovered = QVariant();
    emit hoveredChanged();
}

QVariant MenuState::choose(int index)
{
    setOpen(false);
    // An index outside the list returns the selection, so writing the result back changes nothing.
    if (index < 0 || index >= m_values.size())
        return m_selection;
    return m_values[index];
}

void MenuState::recompute()
{
    const int current = currentOf(m_values, m_selection);
    if (current == m_current)
        return;
    m_current = current;
    emit currentChanged();
}
