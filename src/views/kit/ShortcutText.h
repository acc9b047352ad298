#pragma once

#include <QString>

// Key texts as this desktop writes them. Shortcuts are written with the modifier glyphs
// "⌘", "⌥", "⇧" and "⌃" before the key ("⌘F", "⇧⌘N"); here they read "Ctrl+F" and
// "Ctrl+Shift+N": modifiers in the desktop's order (Ctrl, Alt, Shift, Meta), each
// followed by "+", then the key. Named keys keep their glyph. A text without modifier
// glyphs is returned as it stands, so help texts like "Archive (e)" pass through.
namespace ShortcutText {

QString render(const QString &shortcut);

// Every shortcut inside a longer text: "Find (⌘F)" reads "Find (Ctrl+F)".
QString inText(const QString &text);

} // namespace ShortcutText
