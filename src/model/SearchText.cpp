#include "model/SearchText.h"

#include "model/SearchQuery.h"

#include <algorithm>
#include <array>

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
    for (int f = 0; f < fieldCount; ++f) {
        Block &block = m_blocks[f];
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
            const auto *units16 = reinterpret_cast<const char16_t *>(field.constData());
            for (qsizetype j = 0; j < n; ++j) {
                const char16_t u = units16[j];
                if (u < 0x80)
                    *out++ = asciiFolded[u];
                else
                    out = put(SearchQuery::foldUnit(u), out);
            }
            at = out - block.text.constData();
        }
        block.starts[size_t(rows.size())] = at;
        block.text.truncate(at);
    }
    m_read = rows;
    m_built = true;
}
