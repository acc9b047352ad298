#include "views/kit/ViewPrefs.h"

#include "prefs/Prefs.h"
#include "prefs/TextScale.h"

#include <QQmlEngine>

ViewPrefs &ViewPrefs::shared()
{
    static ViewPrefs *instance = new ViewPrefs(Prefs::shared());
    return *instance;
}

ViewPrefs *ViewPrefs::create(QQmlEngine *, QJSEngine *)
{
    ViewPrefs *prefs = &shared();
    QQmlEngine::setObjectOwnership(prefs, QQmlEngine::CppOwnership);
    return prefs;
}

ViewPrefs::ViewPrefs(Prefs &prefs, QObject *parent) : QObject(parent), m_prefs(prefs)
{
    connect(&m_prefs, &Prefs::textScaleChanged, this, &ViewPrefs::textScaleChanged);
    connect(&m_prefs, &Prefs::buttonLabelsChanged, this, &ViewPrefs::buttonLabelsChanged);
}

double ViewPrefs::textScale() const
{
    return TextScale::clamped(m_prefs.textScale());
}

bool ViewPrefs::buttonLabels() const
{
    return m_prefs.buttonLabels();
}

double ViewPrefs::size(double base) const
{
    return TextScale::size(base, m_prefs.textScale());
}
