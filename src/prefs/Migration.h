#pragma once

#include "platform/Defaults.h"

#include <QString>

// The one-time move of the settings from the domain of the program's former identifier.
namespace Migration {

// The former domain, copied from on the first start of this build.
inline const QString formerDomain = QStringLiteral("com.hallowmere.tidewick");

// Copies every key of the domain `from` into `into` and marks `into` with "migratedFrom",
// unless this is a recording build (its identifier ends in ".Recording"), `into` already
// has accounts or the mark, or `from` has no accounts. Never fails, prints nothing.
void run(Defaults &into, const QString &from, const QString &identifier);
// The same for this build's identifier.
void run(Defaults &into, const QString &from);

} // namespace Migration
