#include "views/kit/Spring.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
struct Motion {
    double position;
    double speed;
};

// The way travelled and the speed after `t` seconds, from rest towards 1.
Motion step(double t, double response, double damping)
{
    const double omega = 2 * std::numbers::pi / response;
    damping = std::clamp(damping, 0.0, 1.0);
    const double decay = std::exp(-damping * omega * t);
    if (damping >= 1.0) // critical: no swing at all
        return {1 - decay * (1 + omega * t), decay * omega * omega * t};
    const double swing = omega * std::sqrt(1 - damping * damping);
    return {1 - decay * (std::cos(swing * t) + damping * omega / swing * std::sin(swing * t)),
            decay * omega * omega / swing * std::sin(swing * t)};
}
} // namespace

double Spring::at(double seconds, double response, double damping)
{
    return step(seconds, response, damping).position;
}

double Spring::settle(double response, double damping)
{
    // Walk forward in small steps; the envelope only shrinks, so the first quiet stretch
    // long enough to hold a swing is the end.
    const double dt = response / 200;
    double quietSince = -1;
    for (double t = 0; t < response * 20; t += dt) {
        if (std::abs(1 - at(t, response, damping)) < 1e-3) {
            if (quietSince < 0)
                quietSince = t;
            if (t - quietSince >= response)
                return quietSince;
        } else
            quietSince = -1;
    }
    return response * 20;
}

QVariantMap Spring::easing(double response, double damping) const
{
    // Cubic pieces matching the spring's position and speed at each joint: close to the
    // real path with a handful of pieces. Qt 6.4's spline easing corrupts memory past
    // eleven pieces.
    constexpr int pieces = 8;
    const double total = settle(response, damping);
    QVariantList curve;
    for (int i = 0; i < pieces; ++i) {
        const double t0 = total * i / pieces;
        const double t1 = total * (i + 1) / pieces;
        const Motion a = step(t0, response, damping);
        const Motion b = i + 1 == pieces ? Motion{1, 0} : step(t1, response, damping);
        const double h = 1.0 / pieces;
        const double u0 = double(i) / pieces;
        const double u1 = double(i + 1) / pieces;
        // Speeds are per second; the curve's x runs over the whole duration.
        curve << u0 + h / 3 << a.position + a.speed * total * h / 3 << u1 - h / 3
              << b.position - b.speed * total * h / 3 << u1 << b.position;
    }
    return {{QStringLiteral("duration"), qRound(total * 1000)}, {QStringLiteral("curve"), curve}};
}
