#include "model/Bidi.h"

#include <algorithm>

namespace Bidi {

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString neutralised(QString text)
{
    // Looked at before any change, so the common text is not copied.
    if (std::none_of(text.cbegin(), text.cend(), isControl))
        return text;
    for (QChar &c : text)
        if (isControl(c))
            c = QChar::ReplacementCharacter;
    return text;
}

} // namespace Bidi
