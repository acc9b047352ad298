#pragma once

#include <QString>

// Outside text shown as it is written. The bidi embedding, override and isolate controls
// (U+202A-U+202E, U+2066-U+2069) reorder what follows them on screen, so a file named
// "invoice", U+202E, "fdp.desktop" reads as a PDF; shown neutralised, each becomes U+FFFD.
namespace Bidi {

bool isControl(QChar c);
QString neutralised(QString text);

} // namespace Bidi
