#include "selfcheck/ShellChecks.h"

#include "prefs/TextScale.h"
#include "selfcheck/SelfCheck.h"

#include <cmath>
#include <limits>

namespace SelfCheck {

void textSizeCheck()
{
    struct Sample {
        double scale;
        double size; // of a 13-point base
    };
    // Inside the range the factor scales as given; outside it, the nearer end holds.
    constexpr Sample samples[] = {
        {1.0, 13.0}, {1.2, 15.6}, {0.85, 11.05}, {1.4, 18.2},
        {0.5, 11.05}, {2.0, 18.2}, {std::numeric_limits<double>::quiet_NaN(), 11.05},
    };
    bool verdict = true;
    for (const Sample &sample : samples)
        verdict = verdict && std::abs(TextScale::size(13, sample.scale) - sample.size) < 1e-9;
    check(QStringLiteral("text size: scales and clamps to 85–140 %"), verdict);
}

} // namespace SelfCheck
