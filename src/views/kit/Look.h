#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class Appearance;
class QQmlEngine;
class QJSEngine;

// The app's own palette: named colours for backgrounds, panels, cards, hairlines, pills,
// ink-coloured controls, hover and selection fills, the AI accent and the account tints.
// Each has a light and a dark value and follows the application's appearance (its own
// light/dark choice over the desktop's); changed() is announced whenever the appearance
// or the contrast changes, so every binding redraws without reopening a window.
class Look : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(bool increasedContrast READ increasedContrast NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    Q_PROPERTY(QColor canvas READ canvas NOTIFY changed)
    Q_PROPERTY(QColor panel READ panel NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor line READ line NOTIFY changed)
    Q_PROPERTY(QColor pill READ pill NOTIFY changed)
    Q_PROPERTY(QColor ink READ ink NOTIFY changed)
    Q_PROPERTY(QColor onInk READ onInk NOTIFY changed)
    Q_PROPERTY(QColor hover READ hover NOTIFY changed)
    Q_PROPERTY(QColor chosen READ chosen NOTIFY changed)
    Q_PROPERTY(QColor chatgpt READ chatgpt CONSTANT)
    Q_PROPERTY(QVariantList tints READ tintList NOTIFY changed)
    // The desktop's own colours that views name besides the palette.
    Q_PROPERTY(QColor blue READ blue NOTIFY changed)
    Q_PROPERTY(QColor red READ red NOTIFY changed)
    Q_PROPERTY(QColor green READ green NOTIFY changed)
    Q_PROPERTY(QColor shadow READ shadow CONSTANT)

public:
    // The palette over the process's appearance; made on first use.
    static Look &shared();
    static Look *create(QQmlEngine *, QJSEngine *);
    explicit Look(Appearance &appearance, QObject *parent = nullptr);

    bool dark() const;
    bool increasedContrast() const;
    bool reduceMotion() const;

    // The first colour in the light appearance, the second in the dark one.
    QColor dyn(const QColor &light, const QColor &dark) const;

    QColor canvas() const;
    QColor panel() const;
    QColor card() const;
    QColor line() const;
    QColor pill() const;
    QColor ink() const;
    QColor onInk() const;
    QColor hover() const;
    QColor chosen() const;
    QColor chatgpt() const;
    QList<QColor> tints() const;
    QVariantList tintList() const;
    QColor blue() const;
    QColor red() const;
    QColor green() const;
    QColor shadow() const;

    // An account's colour: the tint at `number` modulo the number of tints.
    Q_INVOKABLE QColor tint(int number) const;

signals:
    void changed();

private:
    Appearance &m_appearance;
};
