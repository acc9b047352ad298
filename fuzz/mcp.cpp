// Standard input of `tidewick --mcp`: cut into request lines in uneven pieces, no line is
// longer than the cap or holds a line break, and input without an overlong line comes out
// as it went in.
#include "Bytes.h"

#include "mcp/MCP.h"

#include <QJsonDocument>

#include <cstdlib>

TIDEWICK_FUZZ_ENTRY
{
    const QByteArray input = bytesOf(data, size);
    constexpr qsizetype cap = 64;
    MCP::Lines lines(cap);
    QList<std::optional<QByteArray>> got;
    const qsizetype step = input.isEmpty() ? 1 : 1 + uchar(input.front()) % 97;
    for (qsizetype i = 0; i < input.size(); i += step)
        got += lines.feed(input.mid(i, step));
    got += lines.finish();

    bool over = false;
    QByteArrayList kept;
    for (const std::optional<QByteArray> &line : got) {
        if (!line) {
            over = true;
            continue;
        }
        // One CR before the LF belongs to the line's end; another is the line's own (the
        // comparison below checks which).
        if (line->size() > cap || line->contains('\n'))
            std::abort();
        kept.append(*line);
        QJsonDocument::fromJson(*line); // what the server does with it next
    }
    if (!over) {
        QByteArray expected = input;
        if (expected.endsWith('\n'))
            expected.chop(1);
        QByteArrayList pieces = expected.split('\n');
        for (QByteArray &piece : pieces)
            if (piece.endsWith('\r'))
                piece.chop(1);
        if (input.isEmpty())
            pieces.clear();
        if (pieces != kept)
            std::abort();
    }
    MCP::tooLarge();
    return 0;
}
