#pragma once

#include "model/Mail.h"

#include <QDateTime>
#include <QString>

// Self-check groups of the search suggestions and the command palette. Each reports
// through SelfCheck::check.
namespace SelfCheck {

// The chips, the ranking of suggested messages, their bold ranges, the full-text query
// and the prefix search in a scratch cache (step 12, within the Ask checks, right after
// the search-language checks). `m1` is the search-language checks' first row, dated
// `now` less an hour; `own` is its account and `a` its sender.
void suggestChecks(Mail m1, const QString &own, const QString &a, const QDateTime &now);

// The palette's ranking (step 15, before the row-label checks).
void paletteChecks();

} // namespace SelfCheck
