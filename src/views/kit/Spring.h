#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// A damped spring that starts at rest, as an easing a NumberAnimation can run: the
// fraction of the way it has travelled, its time to settle, and that path as a Bézier
// spline. Response is the period of the undamped spring in seconds; damping is the
// fraction of critical damping (below 1 it overshoots a little).
class Spring : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    static double at(double seconds, double response, double damping);
    // Until what is left of the way stays under a thousandth.
    static double settle(double response, double damping);

    // {duration: milliseconds, curve: the points for easing.bezierCurve}.
    Q_INVOKABLE QVariantMap easing(double response, double damping) const;
};
