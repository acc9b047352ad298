// Server replies: the reader splits the stream into lines (in uneven pieces, as the
// network delivers them); every line is parsed into tokens and FETCH items. However the
// stream is cut, the lines are the same as from the stream in one piece.
#include "Bytes.h"

#include "imap/IMAPError.h"
#include "imap/IMAPParse.h"

#include <cstdlib>

namespace {

// The lines read from `input` fed `step` bytes at a time, up to the first error.
std::vector<IMAPLine> lines(const QByteArray &input, qsizetype step, bool &failed)
{
    IMAPParse::Reader reader;
    std::vector<IMAPLine> out;
    failed = false;
    try {
        for (qsizetype i = 0; i < input.size(); i += step) {
            reader.feed(input.mid(i, step));
            while (auto line = reader.next())
                out.push_back(std::move(*line));
        }
    } catch (const IMAPError &) {
        failed = true; // the broken-server error is an answer, not a fault
    }
    return out;
}

} // namespace

TIDEWICK_FUZZ_ENTRY
{
    const QByteArray input = bytesOf(data, size);
    const qsizetype step = input.isEmpty() ? 1 : 1 + uchar(input.front()) % 61;
    bool failed = false, failedWhole = false;
    const std::vector<IMAPLine> read = lines(input, step, failed);
    if (lines(input, qMax<qsizetype>(input.size(), 1), failedWhole) != read && !failed && !failedWhole)
        std::abort();
    for (const IMAPLine &line : read) {
        try {
            for (const auto &tokens : IMAPParse::untagged({line})) {
                for (const IMAPToken &token : tokens) {
                    IMAPParse::fetchItems(token.items());
                    IMAPParse::date(token.text().value_or(QString()));
                }
            }
        } catch (const IMAPError &) {
        }
    }
    return 0;
}
