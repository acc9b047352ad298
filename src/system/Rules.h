#pragma once

#include "model/Mail.h"

#include <QSet>
#include <QString>

#include <optional>

// The user's mail rules applied to mail rows.
namespace Rules {
// A copy of the row with the labels added, then removed (a label in both ends up removed),
// and the category replaced when one is given. Applied to the row as it is at that moment,
// so whatever happened to it meanwhile survives.
Mail patched(const Mail &mail, const QSet<QString> &add, const QSet<QString> &remove,
             const std::optional<QString> &category);
} // namespace Rules
