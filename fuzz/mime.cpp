// Raw messages from a server: the MIME reader, then a reply's References built from
// what it read (the writer keeps only well-formed ids from another message's chain). A
// message written with the subject read reads back with that subject.
#include "Bytes.h"

#include "gmail/MIME.h"
#include "model/MIMEParse.h"

#include <cstdlib>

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
    QString subject = mail.header(QStringLiteral("subject")).value_or(QString());
    for (QChar &c : subject)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u' '; // as the writer keeps a value on its line
    MIME::Message copy;
    copy.from = QStringLiteral("a@example.org");
    copy.to = QStringLiteral("b@example.org");
    copy.subject = subject;
    copy.body = QStringLiteral("x");
    const QString back = MIMEParse::parse(MIME::message(copy)).header(QStringLiteral("subject")).value_or(QString());
    if (back.simplified() != subject.simplified())
        std::abort();
    return 0;
}
