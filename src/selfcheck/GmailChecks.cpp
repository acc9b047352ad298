/*
 * Runs the Gmail client's encoders, parsers and retry rule on literal input and compares the
 * results with text spelled out here. The functions share no state beyond a few constants and the
 * letter() and text() helpers, so each can run alone. Outgoing mail is built as a MIME::Message,
 * rendered to bytes and searched as text, and one message is also parsed back.
 */
#include "selfcheck/GmailChecks.h"

#include "gmail/B64.h"
#include "gmail/GMessage.h"
#include "gmail/Gmail.h"
#include "gmail/Loopback.h"
#include "gmail/MIME.h"
#include "model/MIMEParse.h"
#include "selfcheck/SelfCheck.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace SelfCheck {

namespace {

const QString senderA = QStringLiteral("ana@a.io");
const QString recipientB = QStringLiteral("bo@b.io");

// Fills what the test letters have in common; copies, attachments and boundary are left to the
// caller.
MIME::Message letter(const QString &subject, const QString &body)
{
    MIME::Message m;
    m.from = senderA;
    m.to = recipientB;
    m.subject = subject;
    m.body = body;
    m.calendarMethod = QStringLiteral("REPLY");
    return m;
}

// Bytes that aren't valid UTF-8 would be replaced here, so attachment data is compared as bytes
// after parsing instead.
QString text(const QByteArray &bytes) { return QString::fromUtf8(bytes); }

} // namespace

void writerChecks()
{
    // Nine bytes in UTF-8, as é takes two. The last three, 3F 3E 3E, end in the six-bit value 62,
    // which base64 writes as + and base64url as -, so the URL alphabet is put to use.
    const QByteArray h = QStringLiteral("héllo?>>").toUtf8();
    const auto back = B64::decode(B64::encode(h));
    check(QStringLiteral("base64url: round trip without padding"), back && *back == h);

    const QString x = QStringLiteral("x");
    // `x` is the state the parser expects. The slash in the code must come through unchanged.
    const auto r1 = Loopback::parse("GET /?state=x&code=9/kmq&scope=y HTTP/1.1\r\nHost: x", x);
    check(QStringLiteral("loopback: the code from Google's redirect"), r1.code && *r1.code == QLatin1String("9/kmq"));
    const auto r2 = Loopback::parse("GET /?state=x&error=access_denied HTTP/1.1\r\n", x);
    check(QStringLiteral("loopback: Google's error"), r2.error && *r2.error == QLatin1String("access_denied"));
    const auto r3 = Loopback::parse("GET /favicon.ico HTTP/1.1\r\n", x);
    check(QStringLiteral("loopback: favicon is neither"), !r3.code && !r3.error);
    // r4 has a code under the wrong state, r5 an error with no state at all. Both must give
    // neither field, or a stray request would end the wait for the real redirect.
    const auto r4 = Loopback::parse("GET /?state=y&code=9/kmq HTTP/1.1\r\n", x);
    const auto r5 = Loopback::parse("GET /?error=access_denied HTTP/1.1\r\n", x);
    check(QStringLiteral("loopback: a wrong or missing state is ignored (keeps waiting)"), !r4.code && !r4.error && !r5.code && !r5.error);

    MIME::Message m1 = letter(QStringLiteral("Café"), QStringLiteral("hi\nthere"));
    m1.inReplyTo = QStringLiteral("<m1@x>");
    const QString t1 = text(MIME::message(m1));
    // The é forces an encoded word in the subject. endsWith shows that the body follows the blank
    // line directly, with its \n turned into \r\n.
    check(QStringLiteral("mime: encoded subject, CRLF body, reply headers"),
          t1.contains(QLatin1String("Subject: =?UTF-8?B?")) && t1.endsWith(QLatin1String("\r\n\r\nhi\r\nthere")) &&
              t1.contains(QLatin1String("In-Reply-To: <m1@x>")));

    // m2 serves three checks in turn: the multipart structure, the line wrapping and the reading
    // back.
    MIME::Message m2 = letter(QStringLiteral("Files"), QStringLiteral("hi\nthere"));
    QByteArray p;
    // Byte values 0 to 199 include NUL, line breaks and invalid UTF-8, so the data survives only
    // an exact encoding.
    for (int i = 0; i < 200; ++i)
        p.append(char(i));
    m2.attachments = {{QStringLiteral("résumé.pdf"), p}, {QStringLiteral("notes.txt"), "n"}};
    m2.boundary = QStringLiteral("B1");
    const QString t2 = text(MIME::message(m2));
    check(QStringLiteral("mime: attachments make multipart/mixed with the boundary, an RFC 2231 name and a type from the extension"),
          t2.contains(QLatin1String("Content-Type: multipart/mixed; boundary=\"B1\"")) &&
              t2.contains(QLatin1String("--B1\r\nContent-Type: text/plain; charset=utf-8")) &&
              t2.contains(QLatin1String("filename*=utf-8''r%C3%A9sum%C3%A9.pdf")) &&
              t2.contains(QLatin1String("Content-Type: application/pdf")) && t2.contains(QLatin1String("filename=\"notes.txt\"")) &&
              t2.endsWith(QLatin1String("--B1--\r\n")));

    QStringList wrapped;
    for (const QString &line : t2.split(QStringLiteral("\r\n"))) {
        // Leaves the base64 lines of the first file: headers have a colon, boundaries start with
        // --, and the single byte of notes.txt gives just "bg==". 200 bytes make 268 characters,
        // so four lines are expected: 76, 76, 76 and 40.
        if (line.size() > 30 && !line.contains(u':') && !line.startsWith(QLatin1String("--")))
            wrapped.append(line);
    }
    check(QStringLiteral("mime: base64 wrapped at 76 characters"),
          wrapped.size() == 4 && wrapped.at(0).size() == 76 && wrapped.at(1).size() == 76 && wrapped.at(2).size() == 76);

    const ParsedMail parsed = MIMEParse::parse(MIME::message(m2));
    // The text comes back with \r\n, the line ending the writer put in.
    check(QStringLiteral("mime: what is built parses back to the text and the files' bytes"),
          parsed.text && *parsed.text == QLatin1String("hi\r\nthere") && parsed.attachments.size() == 2 &&
              parsed.attachments.at(0).name == QStringLiteral("résumé.pdf") && parsed.attachments.at(0).data == p &&
              parsed.attachments.at(1).data == "n");
}

void uploadCheck()
{
    const QString body = text(MIME::related(QJsonObject{{QStringLiteral("threadId"), QStringLiteral("t1")}}, "RAW", QStringLiteral("R")));
    check(QStringLiteral("gmail: upload body is the JSON then the message"),
          body.startsWith(QLatin1String("--R\r\nContent-Type: application/json")) && body.contains(QLatin1String("\"threadId\":\"t1\"")) &&
              body.contains(QLatin1String("Content-Type: message/rfc822\r\n\r\nRAW\r\n--R--")));
}

void recipientHeaderCheck()
{
    const QString c = QStringLiteral("cy@c.io");
    // The quoted name holds a comma, so the whole list must reach the header unchanged.
    const QString cc3 = c + QStringLiteral(", \"Okafor, Ilse\" <ilse@e.io>");
    MIME::Message m3 = letter(QStringLiteral("s"), QStringLiteral("b"));
    m3.cc = cc3;
    m3.bcc = QStringLiteral("di@d.io");
    MIME::Message m4 = letter(QStringLiteral("s"), QStringLiteral("b"));
    m4.cc = c;
    MIME::Message m5 = letter(QStringLiteral("s"), QStringLiteral("b"));
    m5.from = QStringLiteral("a");
    m5.to = QStringLiteral("b");
    // Written as it stands, this line break would start a Bcc header of its own, so the writer may
    // not let it through.
    m5.cc = QStringLiteral("c\r\nBcc: fy@f.io");
    const QString t3 = text(MIME::message(m3));
    const QString t4 = text(MIME::message(m4));
    const QString t5 = text(MIME::message(m5));
    check(QStringLiteral("mime: Cc is a header; Bcc a header only for Gmail (which strips it), never in what SMTP sends"),
          t3.contains(QStringLiteral("\r\nCc: ") + cc3 + QStringLiteral("\r\n")) && t3.contains(QLatin1String("\r\nBcc: di@d.io\r\n")) &&
              t4.contains(QStringLiteral("\r\nCc: ") + c + QStringLiteral("\r\n")) && !t4.contains(QLatin1String("Bcc")) &&
              !t5.contains(QLatin1String("\r\nBcc:")));
}

void gmailRecordChecks()
{
    // The snippet holds an HTML entity that must become an apostrophe. The parts are base64url
    // without padding: "cGxhaW4" is plain, and "PGI-aGk8L2I-" is <b>hi</b>.
    const QByteArray g = R"({"id":"1","threadId":"t","snippet":"We&#39;re","internalDate":"1700000000000",)"
                         R"("labelIds":["INBOX","UNREAD"],"payload":{"mimeType":"multipart/alternative",)"
                         R"("headers":[{"name":"From","value":"Dorian <dorian@d.io>"},{"name":"Subject","value":"Hi"}],)"
                         R"("parts":[{"mimeType":"text/plain","body":{"data":"cGxhaW4"}},)"
                         R"({"mimeType":"text/html","body":{"data":"PGI-aGk8L2I-"}}]}})";
    const QJsonDocument document = QJsonDocument::fromJson(g);
    // Input that isn't a JSON object leaves nullopt, and both checks below then fail without
    // reading a record.
    const std::optional<GMessage> message = document.isObject() ? GMessage::fromJson(document.object()) : std::nullopt;
    bool ok = message.has_value();
    if (ok) {
        const Mail row = message->mail(QStringLiteral("me@gmail.com"));
        ok = row.fromName == QLatin1String("Dorian") && row.subject == QLatin1String("Hi") &&
             row.labels.contains(QStringLiteral("UNREAD")) && row.snippet == QLatin1String("We're");
    }
    check(QStringLiteral("gmail: message to mail"), ok);
    check(QStringLiteral("gmail: the HTML part wins"), message && message->html() == QLatin1String("<b>hi</b>"));
}

// A 429 counts by its number alone, even with an empty message. A 403 stands for several kinds of
// refusal, so its message decides.
void retryRuleCheck()
{
    check(QStringLiteral("gmail: quota and 429 are retried, other refusals are not"),
          Gmail::tooFast(429, QString()) && Gmail::tooFast(403, QStringLiteral("Quota exceeded for quota metric")) &&
              !Gmail::tooFast(403, QStringLiteral("Insufficient Permission")));
}

} // namespace SelfCheck
