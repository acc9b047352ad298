/*
 * Computes each palette colour at the moment it is read, from the current state of the shared
 * Appearance, so no colour is cached that could go stale. When Appearance announces a change, the
 * signal is passed on as this object's own and QML bindings read the colours again. C++ code and
 * QML reach the same instance, through shared() and create().
 */
#include "views/kit/Look.h"

#include "platform/Appearance.h"

#include <QQmlEngine>

namespace {
QColor white(double level, double opacity = 1.0)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(opacity));
}
QColor rgb(int r, int g, int b)
{
    return QColor(r, g, b);
}

// The desktop colours the tints are made of, light then dark, in tint order:
// blue, orange, green, gray, teal, red, yellow, brown.
struct Pair {
    QColor light;
    QColor dark;
};
const Pair &tintPair(int index)
{
    // The order is part of the contract: blue(), green() and red() pick positions 0, 2 and 5, and
    // account numbers map onto positions too, so a reordering recolours accounts.
    static const Pair pairs[] = {
        {rgb(0, 122, 255), rgb(10, 132, 255)},   // blue
        {rgb(255, 149, 0), rgb(255, 159, 10)},   // orange
        {rgb(52, 199, 89), rgb(48, 209, 88)},    // green
        {rgb(142, 142, 147), rgb(152, 152, 157)}, // gray
        {rgb(48, 176, 199), rgb(64, 200, 224)},  // teal
        {rgb(255, 59, 48), rgb(255, 69, 58)},    // red
        {rgb(255, 204, 0), rgb(255, 214, 10)},   // yellow
        {rgb(162, 132, 94), rgb(172, 142, 104)}, // brown
    };
    return pairs[index];
}
// Must equal the number of pairs above: it bounds the loop in tints() and is the modulus in
// tint(), and tintPair() does no range check.
constexpr int tintCount = 8;
} // namespace

Look &Look::shared()
{
    static Look *instance = new Look(Appearance::shared());
    return *instance;
}

Look *Look::create(QQmlEngine *, QJSEngine *)
{
    Look *look = &shared();
    QQmlEngine::setObjectOwnership(look, QQmlEngine::CppOwnership);
    return look;
}

// Holds a reference, so the Appearance has to outlive this object.
Look::Look(Appearance &appearance, QObject *parent) : QObject(parent), m_appearance(appearance)
{
    connect(&m_appearance, &Appearance::changed, this, &Look::changed);
}

bool Look::dark() const { return m_appearance.dark(); }
bool Look::increasedContrast() const { return m_appearance.increasedContrast(); }
bool Look::reduceMotion() const { return m_appearance.reduceMotion(); }

QColor Look::dyn(const QColor &light, const QColor &darkColour) const
{
    return dark() ? darkColour : light;
}

QColor Look::canvas() const { return dyn(white(0.962), white(0.085)); }
QColor Look::panel() const { return dyn(white(0.995), white(0.12)); }
QColor Look::card() const { return dyn(white(1.0), white(0.145)); }
QColor Look::pill() const { return dyn(white(0.945), white(0.2)); }
QColor Look::ink() const { return dyn(white(0.1), white(0.95)); }
QColor Look::onInk() const { return dyn(white(1.0), white(0.08)); }
QColor Look::hover() const { return dyn(white(0.968), white(0.18)); }
QColor Look::chosen() const { return dyn(white(0.915), white(0.25)); }
QColor Look::chatgpt() const { return QColor::fromRgbF(0.06f, 0.64f, 0.5f, 1.0f); }

// Hairlines: white on dark, black on light; 40 % in both under increased contrast.
QColor Look::line() const
{
    // Contrast is tested first, so it overrides the slightly different light and dark opacities.
    const double opacity = increasedContrast() ? 0.4 : (dark() ? 0.08 : 0.075);
    return white(dark() ? 1.0 : 0.0, opacity);
}

QList<QColor> Look::tints() const
{
    QList<QColor> all;
    for (int i = 0; i < tintCount; ++i)
        all.append(dyn(tintPair(i).light, tintPair(i).dark));
    return all;
}

QVariantList Look::tintList() const
{
    QVariantList all;
    for (const QColor &colour : tints())
        all.append(colour);
    return all;
}

QColor Look::tint(int number) const
{
    // In C++ the remainder of a negative number is negative, so the count is added and the
    // remainder taken again: -1 gives -1, then 7, then 7 (brown), while 9 gives 1 (orange).
    const int index = ((number % tintCount) + tintCount) % tintCount;
    return dyn(tintPair(index).light, tintPair(index).dark);
}

QColor Look::blue() const { return tint(0); }
QColor Look::red() const { return tint(5); }
QColor Look::green() const { return tint(2); }
QColor Look::shadow() const { return QColor::fromRgbF(0, 0, 0, 0.03f); }
