// Raw messages from a server: the MIME reader, then a reply's References built from
// what it read (the writer keeps only well-formed ids from another message's chain).
#include "Bytes.h"

#include "gmail/MIME.h"
#include "model/MIMEParse.h"

TIDEWICK_FUZZ_ENTRY
{
    const ParsedMail mail = MIMEParse::parse(bytesOf(data, size));
    if (const auto references = mail.header(QStringLiteral("references"))) {
        MIME::Message reply;
        reply.from = QStringLiteral("a@example.org");
        reply.to = mail.header(QStringLiteral("from")).value_or(QString());
        reply.subject = mail.header(QStringLiteral("subject")).value_or(QString());
        reply.inReplyTo = mail.header(QStringLiteral("message-id")).value_or(QStringLiteral("<x@y>"));
        reply.references = *references;
        MIME::message(reply);
    }
    return 0;
}
