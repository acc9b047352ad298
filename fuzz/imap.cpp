// Server replies: the reader splits the stream into lines (in uneven pieces, as the
// network delivers them); every line is parsed into tokens and FETCH items.
#include "Bytes.h"

#include "imap/IMAPError.h"
#include "imap/IMAPParse.h"

TIDEWICK_FUZZ_ENTRY
{
    const QByteArray input = bytesOf(data, size);
    IMAPParse::Reader reader;
    try {
        const qsizetype step = input.isEmpty() ? 1 : 1 + uchar(input.front()) % 61;
        for (qsizetype i = 0; i < input.size(); i += step) {
            reader.feed(input.mid(i, step));
            while (auto line = reader.next()) {
                for (const auto &tokens : IMAPParse::untagged({*line})) {
                    for (const IMAPToken &token : tokens) {
                        IMAPParse::fetchItems(token.items());
                        IMAPParse::date(token.text().value_or(QString()));
                    }
                }
            }
        }
    } catch (const IMAPError &) {
        // the broken-server error is an answer, not a fault
    }
    return 0;
}
