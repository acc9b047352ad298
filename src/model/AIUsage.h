#pragma once

#include <QString>

// One reading of the AI subscription usage meter.
struct AIUsage {
    double used = 0; // share of the limit that is used
    QString label;

    bool operator==(const AIUsage &) const = default;
};
