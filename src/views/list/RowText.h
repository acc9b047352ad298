#pragma once

#include "model/Mail.h"

#include <QString>

// The texts a message row is made of that do not need a view: the avatar's initials and
// colour, and the one sentence assistive technology reads for the row.
namespace Avatar {

// Up to two initials: the first grapheme of each of the first two words, words split at
// U+0020 only, upper-cased; "?" when the name has no word.
QString initials(const QString &name);
// The colour hash of an address over its Unicode scalars: h = (31h + s) mod 65536.
int hash(const QString &email);
// The hue of the address, 0 ≤ hue < 1: (hash mod 360) / 360.
double hue(const QString &email);

} // namespace Avatar

namespace MailRow {

// The row's sentence: "Draft", "Unread", "Starred", "From " + name (or the name as is
// when it starts "To: "), subject, snippet, date, the sorted category, the message
// count; each part ends as a sentence; parts that are empty are left out.
QString spoken(const Mail &mail, const QString &name, bool draft, const QString &date, int count, bool sorted);

} // namespace MailRow
