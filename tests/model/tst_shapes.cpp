/*
 * Feeds whole messages to the MIME parser and compares what a reader would show: subject, sender,
 * recipients, text, HTML and attachments. The tests share one table layout and one check: a _data
 * slot calls columns() before it adds rows, and the slot it belongs to calls only check().
 * Messages are written with LF and passed through eml() to get the CR LF of the wire, except where
 * a row is about the line ends themselves. Parts that must come back byte for byte are kept in
 * constants that serve as input and as expected data.
 */
#include "model/Address.h"
#include "model/MIMEParse.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Message shapes seen in real mail, each read as the reader shows it: subject, sender,
// recipients, text, HTML and the attachments with their exact bytes.

using Parts = QList<ParsedMail::Part>;
// Makes the part type known to Qt's meta-type system, which test columns rely on. The macro
// specialises a Qt template, so it has to stay outside the anonymous namespace.
Q_DECLARE_METATYPE(ParsedMail::Part)

namespace {

using Text = std::optional<QString>;

// A message from LF-separated lines, sent as the CR LF text a server returns.
QByteArray eml(const QByteArray &lines)
{
    // The input must hold bare LF only: an existing CR LF would turn into CR CR LF. For the same
    // reason eml() is applied once to each piece, and pieces already converted are joined outside
    // it.
    QByteArray crlf = lines;
    crlf.replace("\n", "\r\n");
    return crlf;
}

// An address without a name keeps the space in front of the bracket, which is why the expected
// recipients below begin with a space.
QString shown(const Address::Pair &pair)
{
    return pair.name + u" <"_s + pair.email + u'>';
}

// Rows give their values in this order, while check() fetches them by name; a changed name or type
// must be changed in both places. An empty Text() means the mail has no such body, which differs
// from an empty string.
void columns()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QStringList>("to");
    QTest::addColumn<Text>("text");
    QTest::addColumn<Text>("html");
    QTest::addColumn<Parts>("attachments");
}

// QFETCH reads the row of the slot that is running, so one function can serve them all. A failed
// QCOMPARE returns only from here; that is enough as long as the slots do nothing after the call.
void check()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, subject);
    QFETCH(QString, from);
    QFETCH(QStringList, to);
    QFETCH(Text, text);
    QFETCH(Text, html);
    QFETCH(Parts, attachments);

    const ParsedMail mail = MIMEParse::parse(raw);
    QCOMPARE(mail.header(u"subject"_s).value_or(QString()), subject);
    QCOMPARE(shown(Address::parse(mail.header(u"from"_s).value_or(QString()))), from);
    QStringList recipients;
    for (const Address::Pair &pair : Address::list(mail.header(u"to"_s).value_or(QString())))
        recipients.append(shown(pair));
    QCOMPARE(recipients, to);
    QCOMPARE(mail.text, text);
    QCOMPARE(mail.html, html);
    // The sizes are compared first, and a mismatch returns, so the index in the loop is valid for
    // both lists. The fields are compared one by one so that a failure names the one that differs.
    QCOMPARE(mail.attachments.size(), attachments.size());
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        QCOMPARE(mail.attachments[i].path, attachments[i].path);
        QCOMPARE(mail.attachments[i].name, attachments[i].name);
        QCOMPARE(mail.attachments[i].mime, attachments[i].mime);
        QCOMPARE(mail.attachments[i].data, attachments[i].data);
    }
}

// Already converted to CR LF, so it is added after eml() and not inside it. It ends without a line
// break; the one in front of the next boundary belongs to the boundary.
const QByteArray lunch = eml("From: Cy <cy@example.org>\n"
                             "Date: Tue, 3 Mar 2026 10:00:00 +0000\n"
                             "Subject: Lunch\n"
                             "\n"
                             "See you at noon.");
// The header lines shown above a forwarded message, joined by LF although the message itself uses
// CR LF. It has to be defined before lunchShown, since constants in one file are set up from top
// to bottom.
const QString lunchSummary = u"From: Cy <cy@example.org>\nDate: Tue, 3 Mar 2026 10:00:00 +0000\nSubject: Lunch"_s;
// What a message that is only the forwarded lunch shows: its lines, then its text.
const QString lunchShown = lunchSummary + u"\n\nSee you at noon."_s;
const QString ann = u"Ann <ann@example.org>"_s;
const QStringList bob{u" <bob@example.org>"_s};
// Header lines only, with no empty line after them: each row goes on with its own Content-Type and
// then ends the headers itself. The line ends are still LF, so the result has to pass through
// eml().
const QByteArray head = "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: s\n";

} // namespace

class TestShapes : public QObject {
    Q_OBJECT

private slots:
    void forwarded_data();
    void forwarded() { check(); }
    void untypedText_data();
    void untypedText() { check(); }
    void unnamedFiles_data();
    void unnamedFiles() { check(); }
    void digest_data();
    void digest() { check(); }
    void addresses_data();
    void addresses() { check(); }
    void trailingLineBreaks_data();
    void trailingLineBreaks() { check(); }
};

// A forwarded message is listed as an attachment under its subject plus ".eml", with its bytes
// unchanged. It also supplies the text, but only when the mail has no body of its own.
void TestShapes::forwarded_data()
{
    columns();
    QTest::newRow("a message that is only another message")
        << eml("From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: Fwd: Lunch\nContent-Type: message/rfc822\n\n") + lunch
        << "Fwd: Lunch" << ann << bob << Text(lunchShown) << Text() << Parts{{"1", "Lunch.eml", "message/rfc822", lunch}};
    QTest::newRow("forwarded inline, nothing else")
        << eml(head + "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: message/rfc822\n\n") + lunch
               + eml("\n--b--\n")
        << "s" << ann << bob << Text(lunchShown) << Text() << Parts{{"1", "Lunch.eml", "message/rfc822", lunch}};
    // Content-Disposition: inline does not bring the forwarded message into the text here, because
    // the note already is the body. Its path is "2", its place among the parts.
    QTest::newRow("forwarded below a note: the note is the text")
        << eml(head + "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nFYI\n"
                      "--b\nContent-Type: message/rfc822\nContent-Disposition: inline\n\n")
               + lunch + eml("\n--b--\n")
        << "s" << ann << bob << Text(u"FYI"_s) << Text() << Parts{{"2", "Lunch.eml", "message/rfc822", lunch}};
    // The delivery status is kept byte for byte as a file of its own. The bounce therefore lists
    // two attachments, with the readable notice as its text.
    const QByteArray status = eml("Reporting-MTA: dns; mx.example.org\n\nFinal-Recipient: rfc822; gone@example.net\n"
                                  "Action: failed\nStatus: 5.1.1");
    QTest::newRow("a bounce keeps the returned message")
        << eml("From: Mail Delivery System <mailer-daemon@example.org>\nTo: ann@example.org\n"
               "Subject: Undelivered Mail Returned to Sender\n"
               "Content-Type: multipart/report; report-type=delivery-status; boundary=r\n\n"
               "--r\nContent-Type: text/plain\n\nYour message could not be delivered.\n"
               "--r\nContent-Type: message/delivery-status\n\n")
               + status + eml("\n--r\nContent-Type: message/rfc822\n\n") + lunch + eml("\n--r--\n")
        << "Undelivered Mail Returned to Sender" << "Mail Delivery System <mailer-daemon@example.org>"
        << QStringList{u" <ann@example.org>"_s} << Text(u"Your message could not be delivered."_s) << Text()
        << Parts{{"2", "delivery-status.txt", "message/delivery-status", status}, {"3", "Lunch.eml", "message/rfc822", lunch}};
    // Without a subject there is nothing to name the file after, hence message.eml. The text shows
    // a From line alone, with no empty Date or Subject line.
    const QByteArray bare = eml("From: Cy <cy@example.org>\n\nno subject here");
    QTest::newRow("no subject: message.eml; only the headers it has")
        << eml(head + "Content-Type: message/rfc822\n\n") + bare << "s" << ann << bob << Text(u"From: Cy <cy@example.org>\n\nno subject here"_s)
        << Text() << Parts{{"1", "message.eml", "message/rfc822", bare}};
    // In this header form =C3=A9 is the UTF-8 for é and the underscore is a space, so the file is
    // called "Café plans.eml". The attached bytes keep the encoded header.
    const QByteArray encoded = eml("Subject: =?utf-8?q?Caf=C3=A9_plans?=\n\nx");
    QTest::newRow("encoded subject names the file")
        << eml(head + "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/html\n\n<p>see</p>\n"
                      "--b\nContent-Type: message/rfc822\n\n")
               + encoded + eml("\n--b--\n")
        << "s" << ann << bob << Text() << Text(u"<p>see</p>"_s) << Parts{{"2", u"Café plans.eml"_s, "message/rfc822", encoded}};
    QTest::newRow("a file name of its own is kept")
        << eml(head + "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nhi\n"
                      "--b\nContent-Type: message/rfc822; name=\"old.eml\"\n\n")
               + lunch + eml("\n--b--\n")
        << "s" << ann << bob << Text(u"hi"_s) << Text() << Parts{{"2", "old.eml", "message/rfc822", lunch}};
}

// A Content-Type that names no complete type is read as plain text, so the body still appears as
// text and not as an attachment.
void TestShapes::untypedText_data()
{
    columns();
    QTest::newRow("type \"text\" alone") << eml(head + "Content-Type: text\n\nhello") << "s" << ann << bob
                                         << Text(u"hello"_s) << Text() << Parts{};
    // The byte E9 is é in ISO-8859-1 but not valid UTF-8 on its own, so the text is right only if
    // the charset is kept although the type is incomplete.
    QTest::newRow("type \"text\" keeps its charset")
        << eml(head + "Content-Type: text; charset=iso-8859-1\n\ncaf\xe9") << "s" << ann << bob << Text(u"café"_s) << Text()
        << Parts{};
    QTest::newRow("type that does not parse") << eml(head + "Content-Type: ;;\n\nhello") << "s" << ann << bob
                                              << Text(u"hello"_s) << Text() << Parts{};
    QTest::newRow("type with nothing after the slash") << eml(head + "Content-Type: text/\n\nhello") << "s" << ann << bob
                                                       << Text(u"hello"_s) << Text() << Parts{};
    QTest::newRow("untyped part inside a multipart")
        << eml(head + "Content-Type: multipart/alternative; boundary=b\n\n--b\nContent-Type: text\n\nplain\n"
                      "--b\nContent-Type: text/html\n\n<b>rich</b>\n--b--\n")
        << "s" << ann << bob << Text(u"plain"_s) << Text(u"<b>rich</b>"_s) << Parts{};
}

// A part without a file name is called "attachment" plus the suffix of its type, or just
// "attachment" when the type is unknown.
void TestShapes::unnamedFiles_data()
{
    columns();
    // The length is given because the data contains a NUL, at which a plain C string would end.
    // The rows encode it as Base64 before eml() runs, so its own LF is not turned into CR LF.
    const QByteArray pdf("%PDF-1.4\n\x00\x01\xff%%EOF", 17);
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a");
    const QByteArray mixed = head + "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nbody\n";
    QTest::newRow("a PDF without a name")
        << eml(mixed + "--b\nContent-Type: application/pdf\nContent-Transfer-Encoding: base64\n\n" + pdf.toBase64()
               + "\n--b--\n")
        << "s" << ann << bob << Text(u"body"_s) << Text() << Parts{{"2", "attachment.pdf", "application/pdf", pdf}};
    // With no Content-ID nothing in an HTML body could refer to the image, so it has to be listed
    // even though it is marked inline.
    QTest::newRow("an inline image without a Content-ID")
        << eml(mixed + "--b\nContent-Type: image/png\nContent-Disposition: inline\nContent-Transfer-Encoding: base64\n\n"
               + png.toBase64() + "\n--b--\n")
        << "s" << ann << bob << Text(u"body"_s) << Text() << Parts{{"2", "attachment.png", "image/png", png}};
    // The HTML's cid:p@x and the header's <p@x> name the same part; the angle brackets are not
    // part of the id. The image is shown in the text, so listing it as well would show it twice.
    QTest::newRow("an image the HTML shows by Content-ID stays out")
        << eml(head + "Content-Type: multipart/related; boundary=b\n\n--b\nContent-Type: text/html\n\n<img src=\"cid:p@x\">\n"
                      "--b\nContent-Type: image/png\nContent-ID: <p@x>\nContent-Transfer-Encoding: base64\n\n"
               + png.toBase64() + "\n--b--\n")
        << "s" << ann << bob << Text() << Text(u"<img src=\"cid:p@x\">"_s) << Parts{};
    QTest::newRow("an unknown type: plain \"attachment\"")
        << eml(mixed + "--b\nContent-Type: application/x-tidewick-unknown\n\nZZ\n--b--\n") << "s" << ann << bob
        << Text(u"body"_s) << Text() << Parts{{"2", "attachment", "application/x-tidewick-unknown", "ZZ"}};
    // The unnamed calendar part is neither text nor attachment. The second plain text is joined to
    // the first with a dashed line between them, so no text is lost.
    QTest::newRow("a bare invitation stays out, a second text follows the body")
        << eml(mixed + "--b\nContent-Type: text/calendar; method=REQUEST\n\nBEGIN:VCALENDAR\n"
                       "--b\nContent-Type: text/plain\n\nsecond\n--b--\n")
        << "s" << ann << bob << Text(u"body\n\n----------\n\nsecond"_s) << Text() << Parts{};
}

// Inside multipart/digest a part without a type is a message, not plain text. The empty line
// straight after a boundary ends the part's empty headers, and the message's own headers follow.
void TestShapes::digest_data()
{
    columns();
    const QByteArray first = eml("From: Cy <cy@example.org>\nSubject: First\n\none");
    const QByteArray second = eml("Subject: Second\n\ntwo");
    // The digest is the second part of the outer mail, so its messages have the paths 2.1 and 2.2.
    QTest::newRow("untyped parts of a digest are messages")
        << eml(head + "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/plain\n\nToday's digest\n"
                      "--m\nContent-Type: multipart/digest; boundary=d\n\n--d\n\n")
               + first + eml("\n--d\n\n") + second + eml("\n--d--\n--m--\n")
        << "s" << ann << bob << Text(u"Today's digest"_s) << Text()
        << Parts{{"2.1", "First.eml", "message/rfc822", first}, {"2.2", "Second.eml", "message/rfc822", second}};
    QTest::newRow("a typed part of a digest keeps its type")
        << eml(head + "Content-Type: multipart/digest; boundary=d\n\n--d\nContent-Type: text/plain\n\nIndex\n--d\n\n") + second
               + eml("\n--d--\n")
        << "s" << ann << bob << Text(u"Index"_s) << Text() << Parts{{"2", "Second.eml", "message/rfc822", second}};
    // With no text around it, a digest is treated like a mail that is only a forwarded message:
    // the first one supplies the text and is still attached.
    QTest::newRow("a digest alone shows its first message")
        << eml(head + "Content-Type: multipart/digest; boundary=d\n\n--d\n\n") + first + eml("\n--d--\n") << "s" << ann
        << bob << Text(u"From: Cy <cy@example.org>\nSubject: First\n\none"_s) << Text()
        << Parts{{"1", "First.eml", "message/rfc822", first}};
}

void TestShapes::addresses_data()
{
    columns();
    // Only the two address headers vary; the subject "s" and the body "hi" are fixed, so the rows
    // repeat those as expected values.
    const auto message = [](const QByteArray &from, const QByteArray &to) {
        return eml("From: " + from + "\nTo: " + to + "\nSubject: s\n\nhi");
    };
    // The To field is a group without members, which has to give an empty list and not a recipient
    // with the group's name.
    QTest::newRow("old form: the comment is the name")
        << message("bbb@ddd.com (John X. Doe)", "undisclosed-recipients:;") << "s" << "John X. Doe <bbb@ddd.com>"
        << QStringList{} << Text(u"hi"_s) << Text() << Parts{};
    // The comma inside the parentheses belongs to the comment. Splitting at it would give three
    // recipients instead of two.
    QTest::newRow("comment with a comma does not split")
        << message("(Ann) ann@example.org", "a@example.org (Doe, Ann), b@example.org") << "s" << ann
        << QStringList{u"Doe, Ann <a@example.org>"_s, u" <b@example.org>"_s} << Text(u"hi"_s) << Text() << Parts{};
    // The comment "work" is ignored because a display name is there. In the second address the
    // parentheses stand inside quotes, so they are part of the name and no comment.
    QTest::newRow("a display name wins over a comment")
        << message("Ann <ann@example.org> (work)", "\"Doe (J)\" <j@example.org>") << "s" << ann
        << QStringList{u"Doe (J) <j@example.org>"_s} << Text(u"hi"_s) << Text() << Parts{};
    // The colon ends the group's name and the semicolon ends the group, yet the address after it
    // still counts. The comma in the quoted name splits nothing.
    QTest::newRow("a group's members, its name dropped")
        << message("ann@example.org", "Team: a@example.org, \"Doe, J\" <j@example.org>;, c@example.org") << "s"
        << " <ann@example.org>"
        << QStringList{u" <a@example.org>"_s, u"Doe, J <j@example.org>"_s, u" <c@example.org>"_s} << Text(u"hi"_s) << Text()
        << Parts{};
}

// The line break in front of a boundary belongs to the boundary, and exactly one is taken off.
// Anything before it is content and must stay.
void TestShapes::trailingLineBreaks_data()
{
    columns();
    const QByteArray mixed = head + "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nbody\n";
    // Three line breaks follow "two": the last goes with the boundary, and the other two remain in
    // the file as CR LF CR LF.
    QTest::newRow("a 7-bit text file ending in two line breaks")
        << eml(mixed + "--b\nContent-Type: text/plain; name=notes.txt\nContent-Disposition: attachment\n\n"
                       "one\ntwo\n\n\n--b--\n")
        << "s" << ann << bob << Text(u"body"_s) << Text() << Parts{{"2", "notes.txt", "text/plain", "one\r\ntwo\r\n\r\n"}};
    // Not passed through eml(), so the message has bare LF throughout. Of the two LF after x one
    // belongs to the boundary, which leaves "x" and one LF.
    QTest::newRow("LF line ends")
        << QByteArray(mixed + "--b\nContent-Type: text/plain; name=a.txt\nContent-Disposition: attachment\n\nx\n\n--b--\n")
        << "s" << ann << bob << Text(u"body"_s) << Text() << Parts{{"2", "a.txt", "text/plain", "x\n"}};
    // Only the first half goes through eml(); the rest is written with CR LF by hand because it
    // needs a lone CR. After x come CR and then CR LF: the pair belongs to the boundary, and the
    // CR is data.
    QTest::newRow("a binary part ending in CR")
        << eml(mixed) + "--b\r\nContent-Type: application/octet-stream; name=a.bin\r\nContent-Disposition: attachment\r\n\r\n"
                        "x\r\r\n--b--\r\n"
        << "s" << ann << bob << Text(u"body"_s) << Text() << Parts{{"2", "a.bin", "application/octet-stream", "x\r"}};
    // The rule holds for the shown text too: the empty line after "Hi" leaves one CR LF in it, and
    // the parser must not trim it.
    QTest::newRow("a body's own last empty line stays")
        << eml(head + "Content-Type: multipart/alternative; boundary=b\n\n--b\nContent-Type: text/plain\n\nHi\n\n--b--\n")
        << "s" << ann << bob << Text(u"Hi\r\n"_s) << Text() << Parts{};
}

// As the class is declared in this .cpp file, the moc output included next supplies its
// meta-object, through which the slots are found and run.
QTEST_GUILESS_MAIN(TestShapes)
#include "tst_shapes.moc"
