#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class Look;
class QQmlEngine;
class QJSEngine;

// The text styles of the window: primary, secondary and tertiary foreground. With
// standard contrast they are the desktop's label colours; with increased contrast the
// secondary and tertiary levels turn into the palette's ink at 85 % and 72 %, so quiet
// text reads darker only when the user asks for it.
class ContrastText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
    // The secondary fill of unlit shapes (empty segments, placeholders).
    Q_PROPERTY(QColor secondaryFill READ secondaryFill NOTIFY changed)
public:
    static ContrastText &shared();
    static ContrastText *create(QQmlEngine *, QJSEngine *);
    explicit ContrastText(Look &look, QObject *parent = nullptr);

    QColor primary() const;
    QColor secondary() const;
    QColor tertiary() const;
    QColor secondaryFill() const;

signals:
    void changed();

private:
    Look &m_look;
};
