/*
 * Works out each colour on request from the look's dark, contrast and ink values and stores none.
 * One shared instance serves C++ and QML, and the look's change signal is passed on so that
 * bindings read again.
 */
#include "views/kit/ContrastText.h"

#include "views/kit/Look.h"

#include <QQmlEngine>

namespace {
QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}
// The desktop's label colours: black or white at falling opacities.
QColor label(bool dark, double opacity)
{
    return withOpacity(dark ? QColor(Qt::white) : QColor(Qt::black), opacity);
}
} // namespace

ContrastText &ContrastText::shared()
{
    static ContrastText *instance = new ContrastText(Look::shared());
    return *instance;
}

ContrastText *ContrastText::create(QQmlEngine *, QJSEngine *)
{
    ContrastText *text = &shared();
    // Keeps the QML engine from deleting an object that C++ still refers to.
    QQmlEngine::setObjectOwnership(text, QQmlEngine::CppOwnership);
    return text;
}

ContrastText::ContrastText(Look &look, QObject *parent) : QObject(parent), m_look(look)
{
    connect(&m_look, &Look::changed, this, &ContrastText::changed);
}

QColor ContrastText::primary() const
{
    return label(m_look.dark(), 0.85);
}

QColor ContrastText::secondary() const
{
    if (m_look.increasedContrast())
        return withOpacity(m_look.ink(), 0.85);
    return label(m_look.dark(), m_look.dark() ? 0.55 : 0.5);
}

QColor ContrastText::tertiary() const
{
    if (m_look.increasedContrast())
        return withOpacity(m_look.ink(), 0.72);
    return label(m_look.dark(), m_look.dark() ? 0.25 : 0.26);
}

QColor ContrastText::secondaryFill() const
{
    // Ignores increased contrast, unlike secondary(): in a dark look this stays white at 0.55
    // while the text becomes ink at 0.85.
    return label(m_look.dark(), m_look.dark() ? 0.55 : 0.5);
}
