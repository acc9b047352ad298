/*
 * Replaces character references in one left-to-right pass, copying the text between them in whole
 * runs. At each "&" the decoder tries either a numeric reading or a lookup in the sorted name
 * table. Both report how many characters they used, and zero means no reference, so the "&" stays
 * as text.
 */
#include "model/HTMLEntities.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace HTMLEntities {

namespace {

struct NamedReference {
    const char *name;
    char32_t first;
    char32_t second; // 0 when the name stands for one code point
};

#include "model/HTMLEntityNames.inc"

// The longest name of the table, ";" included.
constexpr qsizetype longestName = 32;

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// The longest known name `text` (what follows "&") starts with; nullptr when none.
const NamedReference *named(QStringView text)
{
    // Holds up to 32 letters or digits plus the ";" added after the loop, hence the extra element.
    // No terminator is written, so the key carries its own length.
    char written[longestName + 1];
    qsizetype size = 0;
    while (size < text.size() && size < longestName && isAsciiAlnum(text[size])) {
        written[size] = char(text[size].unicode());
        ++size;
    }
    if (size < text.size() && text[size] == u';')
        written[size++] = ';';
    const auto compare = [](const NamedReference &entry, std::string_view key) { return std::string_view(entry.name) < key; };
    // Drops one character from the end per round, so the first hit is the longest name: "notit;"
    // shrinks through "notit" and "noti" to "not". The binary search needs the table sorted by
    // name in byte order.
    for (; size > 0; --size) {
        const std::string_view key(written, size_t(size));
        const auto found = std::lower_bound(std::begin(namedReferences), std::end(namedReferences), key, compare);
        if (found != std::end(namedReferences) && key == found->name)
            return found;
    }
    return nullptr;
}

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (base == 16 && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (base == 16 && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A numeric reference at the start of `text` (what follows "&#"): the code point and how
// many characters it takes; 0 characters when there are no digits.
std::pair<char32_t, qsizetype> numeric(QStringView text)
{
    qsizetype at = 0;
    int base = 10;
    if (at < text.size() && (text[at] == u'x' || text[at] == u'X')) {
        base = 16;
        ++at;
    }
    const qsizetype digits = at;
    char32_t value = 0;
    // Capping each step keeps a long run of digits from wrapping round to a valid code point; even
    // 0x110000 * 16 + 15 fits in 32 bits.
    for (int digit; at < text.size() && (digit = digitValue(text[at], base)) >= 0; ++at)
        value = std::min<char32_t>(value * char32_t(base) + char32_t(digit), 0x110000); // stays past the range once there
    if (at == digits)
        return {0, 0};
    if (at < text.size() && text[at] == u';')
        ++at;
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        value = 0xFFFD;
    else if (value >= 0x80 && value < 0xA0)
        value = windows1252[value - 0x80];
    return {value, at};
}

} // namespace

QString decode(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (qsizetype amp = text.indexOf(u'&'); amp >= 0; amp = text.indexOf(u'&', amp + 1)) {
        const QStringView after = text.mid(amp + 1);
        char32_t points[2] = {0, 0};
        qsizetype taken = 0;
        if (after.startsWith(u'#')) {
            const auto [point, length] = numeric(after.mid(1));
            points[0] = point;
            taken = length ? 1 + length : 0;
        } else if (const NamedReference *reference = named(after)) {
            points[0] = reference->first;
            points[1] = reference->second;
            taken = qsizetype(std::char_traits<char>::length(reference->name));
        }
        // Leaving `copied` alone keeps this "&" in the next run of plain text.
        if (taken == 0)
            continue;
        out += text.mid(copied, amp - copied);
        for (char32_t point : points)
            if (point)
                out += QChar::fromUcs4(point);
        copied = amp + 1 + taken;
        // The search resumes right after the reference, so decoded output is never read again:
        // "&amp;lt;" gives "&lt;", not "<".
        amp = copied - 1;
    }
    out += text.mid(copied);
    return out;
}

} // namespace HTMLEntities
