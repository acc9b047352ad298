#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Symbols by the names the views use ("tray.fill", "paperplane.fill", ...), drawn with a
// glyph of the Material Icons font. That font is a ligature font: the glyph's own name,
// typed in that family, shapes into the glyph, so one table from our names to glyph
// names serves every desktop, and offscreen rendering too.
namespace Symbols {

// The font family that holds the glyphs.
inline const QString family = QStringLiteral("Material Icons");
// The glyph name for a symbol name; empty when the table has none.
QString glyph(const QString &name);
// Every symbol name of the table, sorted.
QStringList names();
// What an unknown name draws, so that a gap is seen rather than hidden.
inline const QString unknownGlyph = QStringLiteral("help_outline");

} // namespace Symbols

// The table for QML: `Symbol.glyph("tray")` and `Symbol.family`.
class Symbol : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)
public:
    using QObject::QObject;
    static Symbol *create(QQmlEngine *, QJSEngine *);

    QString family() const { return Symbols::family; }
    // The glyph name to draw for `name`; an unknown name draws Symbols::unknownGlyph and
    // is reported once.
    Q_INVOKABLE QString glyph(const QString &name) const;
    Q_INVOKABLE bool known(const QString &name) const { return !Symbols::glyph(name).isEmpty(); }
};
