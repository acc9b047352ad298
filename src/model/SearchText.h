#pragma once

#include "model/Mail.h"

#include <QList>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <vector>

// The searched text of a list of rows (sender name and address, subject, snippet, To),
// folded as the search language compares it (SearchQuery::fold) and kept in one block
// per field, every row's text back to back. Looking a word up in every row then reads
// memory in order instead of visiting five separate allocations per row.
//
// The blocks hold each folded UTF-16 unit in UTF-8's bit pattern (one to three bytes; a
// lone surrogate too), so mail's mostly ASCII text takes a byte a unit. That code is
// self-synchronizing: an encoded value found in a block starts and ends on unit
// boundaries, so finding the bytes is finding the units.
//
// Invariant: after update(rows), row i's encoded folded field is the bytes
// [start(f, i), start(f, i + 1)) of block(f), for every row i < rows().
class SearchText {
public:
    // The searched fields, in the order of their blocks; a term's fields are adjacent.
    enum Field { fromName, fromEmail, subject, snippet, to };
    static constexpr int fieldCount = 5;

    // Brings the text in step with the rows. The rows last read are kept: a row whose
    // searched fields are still the same strings (in place, or moved by rows that arrived
    // at the top or left) has its text copied, not folded again.
    void update(const QList<Mail> &rows);

    qsizetype rows() const { return m_read.size(); }
    // Every row's encoded folded field, back to back.
    QByteArrayView block(Field field) const { return m_blocks[field].text; }
    // Where row i's text of the field begins in its block; start(field, rows()) is the end.
    qsizetype start(Field field, qsizetype row) const { return m_blocks[field].starts[size_t(row)]; }
    // Row i's encoded folded field.
    QByteArrayView text(qsizetype row, Field field) const;

    // Folded text in the blocks' code, appended to `out`.
    static void encode(QStringView folded, QByteArray &out);

private:
    struct Block {
        QByteArray text;
        std::vector<qsizetype> starts; // rows + 1 entries
    };
    static const QString &value(const Mail &mail, Field field);

    std::array<Block, fieldCount> m_blocks = {};
    std::array<Block, fieldCount> m_spare = {}; // the blocks before the last update, reused by the next
    QList<Mail> m_read;
    bool m_built = false;
};
