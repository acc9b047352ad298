#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Prefs;
class QQmlEngine;
class QJSEngine;

// The preferences every view reads while it draws: the text-scale factor (held within
// 0.85 and 1.4, a value that is not a number counting as 0.85) and whether tool buttons
// show their titles. Views read them through the QML singleton ViewPrefs (ViewPrefs.qml),
// whose size() reads textScale as a property, so every `font.pixelSize: ViewPrefs.size(13)`
// follows a change; this object is its source, as ViewPrefsSource.
class ViewPrefs : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ViewPrefsSource)
    QML_SINGLETON
    Q_PROPERTY(double textScale READ textScale NOTIFY textScaleChanged)
    Q_PROPERTY(bool buttonLabels READ buttonLabels NOTIFY buttonLabelsChanged)
    Q_PROPERTY(int desktopPixels READ desktopPixels CONSTANT)
public:
    static ViewPrefs &shared();
    static ViewPrefs *create(QQmlEngine *, QJSEngine *);
    explicit ViewPrefs(Prefs &prefs, QObject *parent = nullptr);

    double textScale() const;
    bool buttonLabels() const;
    // The desktop's text size in pixels, where the stock controls (menus, dialogs,
    // tooltips) start before the factor.
    int desktopPixels() const;
    // A base size times the factor.
    double size(double base) const;

signals:
    void textScaleChanged();
    void buttonLabelsChanged();

private:
    Prefs &m_prefs;
};
