#include "views/kit/ShortcutText.h"

#include <QStringList>

namespace ShortcutText {

namespace {
// Modifier glyphs and their names, in the order this desktop writes them.
struct Modifier {
    QChar glyph;
    const char *name;
};
const Modifier modifiers[] = {
    {QChar(0x2318), "Ctrl"},  // ⌘
    {QChar(0x2325), "Alt"},   // ⌥
    {QChar(0x21E7), "Shift"}, // ⇧
    {QChar(0x2303), "Meta"},  // ⌃
};
// Key glyphs named after a modifier: "⌘↩" is "Ctrl+Return".
struct Key {
    QChar glyph;
    const char *name;
};
const Key keys[] = {
    {QChar(0x21A9), "Return"},    // ↩
    {QChar(0x232B), "Backspace"}, // ⌫
    {QChar(0x238B), "Esc"},       // ⎋
    {QChar(0x21E5), "Tab"},       // ⇥
};

int modifierIndex(QChar c)
{
    for (int i = 0; i < int(std::size(modifiers)); ++i) {
        if (modifiers[i].glyph == c)
            return i;
    }
    return -1;
}

QString keyName(QChar c)
{
    for (const Key &key : keys) {
        if (key.glyph == c)
            return QString::fromLatin1(key.name);
    }
    return QString(c);
}

// Whether `c` can be the key of a shortcut (as opposed to the space or hyphen that ends
// a bare modifier, as in "⌘ toggles" or "⌘-click").
bool isKey(QChar c)
{
    return !c.isSpace() && c != QLatin1Char('-') && c != QLatin1Char(')');
}
} // namespace

QString inText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    int i = 0;
    while (i < text.size()) {
        if (modifierIndex(text[i]) < 0) {
            out += text[i++];
            continue;
        }
        // A run of modifier glyphs, written in the desktop's order whatever their order here.
        bool present[std::size(modifiers)] = {};
        while (i < text.size() && modifierIndex(text[i]) >= 0)
            present[modifierIndex(text[i++])] = true;
        QStringList names;
        for (int m = 0; m < int(std::size(modifiers)); ++m) {
            if (present[m])
                names.append(QString::fromLatin1(modifiers[m].name));
        }
        out += names.join(QLatin1Char('+'));
        if (i < text.size() && isKey(text[i])) {
            out += QLatin1Char('+');
            out += keyName(text[i++]);
        }
    }
    return out;
}

QString render(const QString &shortcut)
{
    return inText(shortcut);
}

} // namespace ShortcutText
