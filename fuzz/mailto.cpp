// mailto links from the desktop or a page: no field of a parsed link holds a line break,
// and the message written from it has only the headers the writer puts there.
#include "Bytes.h"

#include "gmail/MIME.h"
#include "mailto/Mailto.h"
#include "model/MIMEParse.h"

#include <cstdlib>

// Input that does not parse as a link, or a message that MIME::unfit reports, ends the run
// quietly; a broken rule aborts. The body is exempt from the line-break check and goes into the
// message straight from the parsed fields, while the other headers come through the draft.
TIDEWICK_FUZZ_ENTRY
{
    const std::optional<Mailto::Fields> fields = Mailto::parse(QString::fromUtf8(bytesOf(data, size)));
    if (!fields)
        return 0;
    const auto broken = [](const QString &text) {
        // Unicode's line and paragraph separators (U+2028, U+2029) count as breaks too, not just
        // CR and LF.
        return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0x2028)) || text.contains(QChar(0x2029));
    };
    for (const QStringList *list : {&fields->to, &fields->cc, &fields->bcc})
        for (const QString &address : *list)
            if (broken(address))
                std::abort();
    if (broken(fields->subject))
        std::abort();

    const Draft draft = Mailto::draft(*fields, QStringLiteral("me@example.org"));
    MIME::Message m;
    m.from = draft.from;
    m.to = draft.to;
    m.cc = draft.cc;
    m.bcc = draft.bcc;
    m.subject = draft.subject;
    m.body = fields->body;
    if (MIME::unfit(m))
        return 0;
    static const QStringList written{QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("cc"), QStringLiteral("bcc"),
                                     QStringLiteral("subject"), QStringLiteral("mime-version"), QStringLiteral("content-type"),
                                     QStringLiteral("content-transfer-encoding")};
    const QByteArray bytes = MIME::message(m);
    for (const QByteArray &line : bytes.left(bytes.indexOf("\r\n\r\n")).split('\n')) {
        // A leading space or tab marks the folded rest of the header above, which has no name of
        // its own to check.
        if (line.startsWith(' ') || line.startsWith('\t'))
            continue;
        // Header names ignore case, so "Subject: hi" is looked up as "subject". A line without a
        // colon matches no listed name and aborts as well.
        if (!written.contains(QString::fromLatin1(line.left(line.indexOf(':'))).toLower()))
            std::abort();
    }
    return 0;
}
