#include "model/SearchText.h"

#include "model/SearchQuery.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The same string, not only the same text: m_read keeps the old strings alive, so their
// data cannot be reused for other text, and a change to a shared string detaches it.
bool identical(const QString &a, const QString &b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}

} // namespace

const QString &SearchText::value(const Mail &mail, Field field)
{
    switch (field) {
    case fromName:
        return mail.fromName;
    case fromEmail:
        return mail.fromEmail;
    case subject:
        return mail.subject;
    case snippet:
        return mail.snippet;
    case to:
        return mail.to;
    }
    Q_UNREACHABLE();
    return mail.subject;
}

QByteArrayView SearchText::text(qsizetype row, Field field) const
{
    const Block &block = m_blocks[field];
    const qsizetype from = block.starts[size_t(row)];
    return QByteArrayView(block.text).sliced(from, block.starts[size_t(row) + 1] - from);
}

namespace {

// One folded unit in the blocks' code at `out`; returns the end of what was written.
inline char *put(char16_t u, char *out)
{
    if (u < 0x80) {
        *out++ = char(u);
    } else if (u < 0x800) {
        *out++ = char(0xc0 | (u >> 6));
        *out++ = char(0x80 | (u & 0x3f));
    } else {
        *out++ = char(0xe0 | (u >> 12));
        *out++ = char(0x80 | ((u >> 6) & 0x3f));
        *out++ = char(0x80 | (u & 0x3f));
    }
    return out;
}

constexpr std::array<char, 128> asciiFolded = [] {
    std::array<char, 128> table{};
    for (int c = 0; c < 128; ++c)
        table[size_t(c)] = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return table;
}();

} // namespace

void SearchText::encode(QStringView folded, QByteArray &out)
{
    const qsizetype at = out.size();
    out.resize(at + 3 * folded.size());
    char *end = out.data() + at;
    for (const QChar c : folded)
        end = put(c.unicode(), end);
    out.resize(end - out.constData());
}

void SearchText::update(const QList<Mail> &rows)
{
    // A changed list is a detached one (m_read shares it), so the same data is the same rows.
    if (m_built && rows.constData() == m_read.constData() && rows.size() == m_read.size())
        return;
    if (m_built && rows.size() == m_read.size()) {
        // Labels and flags change far more often than text: keep the text when every
        // searched field is still the string last folded.
        bool same = true;
        for (qsizetype i = 0; same && i < rows.size(); ++i) {
            for (int f = 0; same && f < fieldCount; ++f)
                same = identical(value(rows[i], Field(f)), value(m_read[i], Field(f)));
        }
        if (same) {
            m_read = rows;
            return;
        }
    }
    // The row each new row may still be: the same position, or shifted by as many rows as
    // arrived at the top or left it (the usual changes); -1 when it holds other text.
    std::vector<qsizetype> kept(size_t(rows.size()), -1);
    if (m_built) {
        const qsizetype shift = rows.size() - m_read.size();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            for (const qsizetype j : {i, i - shift}) {
                if (j < 0 || j >= m_read.size())
                    continue;
                bool same = true;
                for (int f = 0; same && f < fieldCount; ++f)
                    same = identical(value(rows[i], Field(f)), value(m_read[j], Field(f)));
                if (same) {
                    kept[size_t(i)] = j;
                    break;
                }
            }
        }
    }
    // Built beside the blocks in use (kept rows are copied out of them), then swapped in.
    for (int f = 0; f < fieldCount; ++f) {
        const Block &old = m_blocks[f];
        Block &block = m_spare[f];
        qsizetype units = 0;
        for (const Mail &mail : rows)
            units += value(mail, Field(f)).size();
        block.text.resize(units + units / 8 + 64); // mostly one byte a unit; grown when not
        block.starts.resize(size_t(rows.size()) + 1);
        qsizetype at = 0;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            block.starts[size_t(i)] = at;
            const QString &field = value(rows[i], Field(f));
            const qsizetype n = field.size();
            if (block.text.size() - at < 3 * n)
                block.text.resize(std::max(block.text.size() * 3 / 2, at + 3 * n));
            char *out = block.text.data() + at;
            if (const qsizetype j = kept[size_t(i)]; j >= 0) {
                const qsizetype from = old.starts[size_t(j)], length = old.starts[size_t(j) + 1] - from;
                std::memcpy(out, old.text.constData() + from, size_t(length));
                out += length;
            } else {
                const auto *units16 = reinterpret_cast<const char16_t *>(field.constData());
                for (qsizetype k = 0; k < n; ++k) {
                    const char16_t u = units16[k];
                    if (u < 0x80) {
                        *out++ = asciiFolded[u];
                    } else if (QChar::isHighSurrogate(u) && k + 1 < n && QChar::isLowSurrogate(units16[k + 1])) {
                        const char32_t folded = SearchQuery::foldCharacter(QChar::surrogateToUcs4(u, units16[k + 1]));
                        out = put(QChar::highSurrogate(folded), out);
                        out = put(QChar::lowSurrogate(folded), out);
                        ++k;
                    } else {
                        out = put(SearchQuery::foldUnit(u), out);
                    }
                }
            }
            at = out - block.text.constData();
        }
        block.starts[size_t(rows.size())] = at;
        block.text.truncate(at);
    }
    std::swap(m_blocks, m_spare);
    m_read = rows;
    m_built = true;
}
