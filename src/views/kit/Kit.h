#pragma once

#include <QFont>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The small decisions of the shared views, for QML: which segment is filled, which form
// of a row fits, how a shortcut reads, and copying a text.
class Kit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int segmentCount READ segmentCount CONSTANT)
public:
    using QObject::QObject;
    static Kit *create(QQmlEngine *, QJSEngine *);
    // Before the first window: text is drawn from the font's hinted glyphs, as desktop
    // programs draw it. Crisp at desktop sizes, and a fraction of the work of
    // distance-field glyphs where the window is filled in software.
    static void prepareWindows();

    int segmentCount() const;
    Q_INVOKABLE bool segmentFilled(int index, double share) const;
    Q_INVOKABLE int firstFit(const QVariantList &widths, double available) const;
    // Overflow::fit as { shown, more, trailing }.
    Q_INVOKABLE QVariantMap overflow(const QVariantList &widths, double trailing, double available, double more,
                                     double spacing) const;
    Q_INVOKABLE QString shortcut(const QString &text) const;
    // Whether every word of `text` fits on a line `width` wide in `font`: when one does not,
    // wrapping would break it inside itself, and the text is better one line with an ellipsis.
    Q_INVOKABLE bool wordsFit(const QString &text, const QFont &font, double width) const;
    // Empties the clipboard and puts `text` on it as plain text, and nothing else.
    Q_INVOKABLE void copy(const QString &text) const;
    // Whether `text` is a web address (http or https with a host) that may be opened in
    // the browser.
    Q_INVOKABLE bool isWebLink(const QString &text) const;
    // Whether `item` is `layer` or lies inside it (the keys are in an open popup, say).
    Q_INVOKABLE bool within(QQuickItem *item, QQuickItem *layer) const;
};
