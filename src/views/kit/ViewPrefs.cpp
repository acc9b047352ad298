#include "views/kit/ViewPrefs.h"

#include "prefs/Prefs.h"
#include "prefs/TextScale.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <cmath>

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

// Asks every layout under `item` to arrange its items again at the window's next polish.
static void polishLayouts(QQuickItem *item)
{
    if (item->inherits("QQuickLayout"))
        item->polish();
    for (QQuickItem *child : item->childItems())
        polishLayouts(child);
}

ViewPrefs::ViewPrefs(Prefs &prefs, QObject *parent) : QObject(parent), m_prefs(prefs)
{
    connect(&m_prefs, &Prefs::textScaleChanged, this, &ViewPrefs::textScaleChanged);
    // A text size step resizes the list, and Qt 6.4 lays out a layout nested in another
    // with its items' old sizes when it is resized before the window's next polish; once
    // it reads their new sizes it is laid out again only if its own size changes. A window
    // behind Settings draws (and polishes) nothing between the steps of a slider drag, so
    // the list's title was left over its unread count. Every layout is laid out afresh.
    connect(&m_prefs, &Prefs::textScaleChanged, this, [] {
        for (QWindow *window : QGuiApplication::topLevelWindows())
            if (auto *quick = qobject_cast<QQuickWindow *>(window))
                polishLayouts(quick->contentItem());
    });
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

int ViewPrefs::desktopPixels() const
{
    // Worked out as the font database works out a size in points, without it: QFontInfo
    // loads the fonts, which every window asks for here before it maps, though none has
    // text to draw until after.
    const QFont font = QGuiApplication::font();
    if (font.pixelSize() > 0)
        return font.pixelSize();
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int dpi = QCoreApplication::testAttribute(Qt::AA_Use96Dpi) ? 96 : screen ? qRound(screen->logicalDotsPerInchY()) : 100;
    return qRound(std::floor(font.pointSizeF() * dpi / 72 * 100 + 0.5) / 100);
}

double ViewPrefs::size(double base) const
{
    return TextScale::size(base, m_prefs.textScale());
}
