/*
 * Feeds whole messages, written out as bytes, to the mail reader and checks what it takes from
 * them: headers, body text, HTML, calendar, files, links and the preview line. Smaller tables call
 * the steps underneath directly, such as transfer decoding, header parameters, charsets and tag
 * stripping. Helpers build the messages: eml() turns LF into CR LF, and mixed() wraps parts in a
 * multipart. Two tests run Python's email package on the same bytes and compare, one of them
 * reusing the rows of textParts_data(). A separate test gives very large and very deep input,
 * where the work must stay bounded.
 */
#include "model/MIMEParse.h"
#include "support/Programs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ParsedMail::Part)
Q_DECLARE_METATYPE(ParsedMail::Link)

namespace {

// A message from LF-separated lines, sent as the CR LF text a server returns.
QByteArray eml(const QByteArray &lines)
{
    // Each LF gains a CR, so text that already holds CR LF would end up with two CRs. Such text,
    // like forwarded below, is added after the call instead of being passed in.
    QByteArray crlf = lines;
    crlf.replace("\n", "\r\n");
    return crlf;
}

QByteArray pdfBytes()
{
    // The byte values 0 to 199 in order, no real PDF. They include zero, CR, LF and bytes outside
    // ASCII, so a decoder that treats the file as text would damage it visibly.
    QByteArray bytes;
    for (int i = 0; i < 200; ++i)
        bytes.append(char(i));
    return bytes;
}

// A mixed message: an alternative (plain, HTML) then a PDF, then an inline image,
// a forwarded message and an invitation, each showing one rule of the reader.
QByteArray mixedMessage()
{
    // The parts of outer are numbered 1 to 8 from the top, and the expected paths count them this
    // way. Base64 of the 200 PDF bytes is 268 characters; breaks at 76 and at 153, which counts
    // the first break, give lines of 76, 76 and 116 characters.
    return eml("From: Ann <ann@example.org>\n"
               "Subject: Files\n"
               "Content-Type: multipart/mixed; boundary=\"outer\"\n"
               "\n"
               "This is the preamble, which nobody reads.\n"
               "--outer\n"
               "Content-Type: multipart/alternative; boundary=inner\n"
               "\n"
               "--inner\n"
               "Content-Type: text/plain; charset=\"iso-8859-1\"\n"
               "Content-Transfer-Encoding: quoted-printable\n"
               "\n"
               "Caf=E9 at noon=\n"
               "?\n"
               "--inner\n"
               "Content-Type: text/html\n"
               "\n"
               "<p>Caf&eacute;</p>\n"
               "--inner--\n"
               "--outer\n"
               "Content-Type: application/pdf; name=\"ignored.pdf\"\n"
               "Content-Disposition: attachment; filename=\"=?utf-8?q?r=C3=A9sum=C3=A9?=.pdf\"\n"
               "Content-Transfer-Encoding: base64\n"
               "\n"
               + pdfBytes().toBase64().insert(76, "\n").insert(153, "\n")
               + "\n"
                 "--outer\n"
                 "Content-Type: image/png\n"
                 "Content-ID: <logo@x>\n"
                 "Content-Transfer-Encoding: base64\n"
                 "\n"
                 "iVBORw0KGgo=\n"
                 "--outer\n"
                 "Content-Type: image/png; name=\"chart.png\"\n"
                 "Content-Disposition: inline\n"
                 "Content-Transfer-Encoding: base64\n"
                 "\n"
                 "iVBORw0KGgo=\n"
                 "--outer\n"
                 "Content-Type: message/rfc822\n"
                 "\n"
                 "Subject: inner\n"
                 "\n"
                 "not entered\n"
                 "--outer\n"
                 "Content-Type: message/rfc822\n"
                 "Content-Disposition: attachment\n"
                 "\n"
                 "Content-Type: text/plain\n"
                 "\n"
                 "still not entered\n"
                 "--outer\n"
                 "Content-Type: text/calendar; method=REQUEST; charset=utf-8\n"
                 "\n"
                 "BEGIN:VCALENDAR\n"
                 "--outer\n"
                 "Content-Type: application/octet-stream; name=\"invite.ics\"\n"
                 "Content-Disposition: attachment\n"
                 "\n"
                 "BEGIN:VCALENDAR\n"
                 "--outer--\n"
                 "Epilogue, dropped too.\n");
}

// The line the reader puts between the body and each further text part after it.
const QString separator = u"\n\n----------\n\n"_s;

// A multipart/mixed message of the given parts, each its header lines, a blank line and
// its body.
QByteArray mixed(const QList<QByteArray> &parts, const QByteArray &type = "multipart/mixed")
{
    // The line break added after a part belongs to the delimiter that follows, so it is not in the
    // part's content. A part that should end with a line break needs one of its own.
    QByteArray lines = "From: Ann <ann@example.org>\nSubject: shapes\nContent-Type: " + type + "; boundary=\"b\"\n\n";
    for (const QByteArray &part : parts)
        lines += "--b\n" + part + "\n";
    return eml(lines + "--b--\n");
}

// Bodies written with LF, as the fixtures are; eml() gives what a server sends.
const QByteArray patch = "--- a/x.c\n+++ b/x.c\n@@ -1 +1 @@\n-a\n+b";
// Holds CR LF from the start and is sent as base64, so eml() changes nothing in it and the decoded
// file can be compared with these very bytes.
const QByteArray csv = "region,total\r\nnorth,12\r\nsouth,7\r\n";
const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a464946");
const QByteArray deliveryStatus = "Reporting-MTA: dns; mx.example.org\n\nFinal-Recipient: rfc822; gone@example.org\n"
                                  "Action: failed\nStatus: 5.1.1";
const QByteArray forwarded = "From: Bo <bo@example.org>\r\nDate: Mon, 2 Mar 2026 10:00:00 +0000\r\nSubject: lunch\r\n"
                             "Content-Type: text/plain; charset=utf-8\r\n\r\nSee you at noon.\r\n";

} // namespace

// The slots are declared here and defined below in the same order, each table next to the test
// that reads it. Qt Test finds them through the meta-object, so a new test needs its line under
// private slots to be run.
class TestMime : public QObject {
    Q_OBJECT

private slots:
    void mixedMessage_data();
    void mixedMessage();
    void headers_data();
    void headers();
    void bodyStart_data();
    void bodyStart();
    void parts_data();
    void parts();
    void transferDecoding_data();
    void transferDecoding();
    void params_data();
    void params();
    void charsets_data();
    void charsets();
    void threadID_data();
    void threadID();
    void threadIDWithoutIds();
    void snippet_data();
    void snippet();
    void cleanSnippet_data();
    void cleanSnippet();
    void cleanSnippetJudgesEveryCharacter();
    void stripTags_data();
    void stripTags();
    void hostileInputStaysCheap();
    void textParts_data();
    void textParts();
    void textPartsAsPythonReadsThem_data();
    void textPartsAsPythonReadsThem();
    void previewsAsPythonReadsThem_data();
    void previewsAsPythonReadsThem();
};

void TestMime::mixedMessage_data()
{
    // index is the place in the list of attachments and path the place in the message. They drift
    // apart because parts 1, 3 and 7 are not files: index 1 is part 4, index 4 is part 8.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QByteArray>("data");

    // The Content-ID image without a name and the bare invitation are not attachments.
    QTest::newRow("pdf, filename over name, encoded word in it") << 0 << "2" << u"résumé.pdf"_s << "application/pdf" << pdfBytes();
    QTest::newRow("inline image with a name") << 1 << "4" << "chart.png" << "image/png" << QByteArray::fromBase64("iVBORw0KGgo=");
    // The subject inside the forward gives the file name. The data stops before the last line
    // break, which belongs to the next delimiter.
    QTest::newRow("unnamed forward, named by its subject") << 2 << "5" << "inner.eml" << "message/rfc822"
                                                            << QByteArray("Subject: inner\r\n\r\nnot entered");
    // Its inner headers have no subject and it has no name, so a plain word is used. Its text must
    // not turn up in the mail's body either.
    QTest::newRow("forward as attachment, not entered") << 3 << "6" << "attachment" << "message/rfc822"
                                                         << QByteArray("Content-Type: text/plain\r\n\r\nstill not entered");
    QTest::newRow("ics attachment") << 4 << "8" << "invite.ics" << "application/octet-stream" << QByteArray("BEGIN:VCALENDAR");
}

void TestMime::mixedMessage()
{
    QFETCH(int, index);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, mime);
    QFETCH(QByteArray, data);

    // The leading colons reach the free function, which the test method of the same name hides
    // inside the class.
    const ParsedMail mail = MIMEParse::parse(::mixedMessage());
    QCOMPARE(mail.text, u"Café at noon?"_s);
    QCOMPARE(mail.html, u"<p>Caf&eacute;</p>"_s);
    QCOMPARE(mail.calendar, u"BEGIN:VCALENDAR"_s); // the first one: the bare invitation
    // Checked before at(index), which must not go past the end; a failed QCOMPARE leaves the
    // function here.
    QCOMPARE(mail.attachments.size(), 5);
    const ParsedMail::Part &part = mail.attachments.at(index);
    QCOMPARE(part.path, path);
    QCOMPARE(part.name, name);
    QCOMPARE(part.mime, mime);
    QCOMPARE(part.data, data);
}

void TestMime::headers_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("folded lines joined by one space") << eml("Subject: one\n  two\n\tthree\n\nbody") << "subject" << "one two three";
    QTest::newRow("first occurrence wins") << eml("Received: a\nReceived: b\n\n") << "received" << "a";
    QTest::newRow("name kept with its space") << eml("X-Note : v\n\n") << "x-note " << "v";
    QTest::newRow("any case asked") << eml("MESSAGE-ID: <x@y>\n\n") << "Message-Id" << "<x@y>";
    QTest::newRow("Q word then text") << eml("Subject: =?utf-8?q?Caf=C3=A9_menu?= today\n\n") << "subject" << u"Café menu today"_s;
    QTest::newRow("B word display name") << eml("From: =?UTF-8?B?w4lsaXNl?= <e@x.org>\n\n") << "from" << u"Élise <e@x.org>"_s;
    // White space between two encoded words is dropped, while ordinary text between them, further
    // down, keeps the spaces around it.
    QTest::newRow("adjacent words joined") << eml("Subject: =?utf-8?q?a?= =?utf-8?q?b?=\n\n") << "subject" << "ab";
    QTest::newRow("folded adjacent words joined") << eml("Subject: =?utf-8?q?a?=\n =?utf-8?q?b?=\n\n") << "subject" << "ab";
    QTest::newRow("text between words kept") << eml("Subject: =?utf-8?q?a?= and =?utf-8?q?b?=\n\n") << "subject" << "a and b";
    QTest::newRow("latin-1 word") << eml("Subject: =?iso-8859-1?q?caf=E9?=\n\n") << "subject" << u"café"_s;
    QTest::newRow("language suffix reads as UTF-8") << eml("Subject: =?utf-8*en?q?caf=C3=A9?=\n\n") << "subject" << u"café"_s;
    // The payload is not base64, so the wrapper is removed and the payload itself is shown rather
    // than nothing. A payload with missing padding gets the same treatment.
    QTest::newRow("broken B payload kept raw") << eml("Subject: =?utf-8?b?!!!?=\n\n") << "subject" << "!!!";
    QTest::newRow("unpadded B payload kept raw") << eml("Subject: =?utf-8?b?QQ?=\n\n") << "subject" << "QQ";
    // A blank inside a B payload is a fold's (the lines are joined with one): Python reads past it.
    QTest::newRow("B payload with a blank") << eml("Subject: =?utf-8?b?QU JD?=\n\n") << "subject" << "ABC";
    // x is neither q nor b, so the text is no encoded word and stays as written, as does the
    // unfinished opening at the end.
    QTest::newRow("not a word") << eml("Subject: =?utf-8?x?abc?= =?\n\n") << "subject" << "=?utf-8?x?abc?= =?";
    // The first line is a continuation with nothing to continue. It is dropped, and reading goes
    // on with the next header.
    QTest::newRow("continuation without a header") << eml(" lost\nTo: a@b\n\n") << "to" << "a@b";
    QTest::newRow("8-bit header bytes read as UTF-8") << QByteArray("Subject: caf\xc3\xa9\r\n\r\n") << "subject" << u"café"_s;
}

void TestMime::headers()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(MIMEParse::parse(raw).header(name), expected);
}

void TestMime::bodyStart_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("subject");
    // Optional, since a message with an empty body has an empty text, which differs from having no
    // text at all.
    QTest::addColumn<std::optional<QString>>("text");

    QTest::newRow("CR LF") << eml("Subject: s\n\nbody") << "s" << std::optional(u"body"_s);
    QTest::newRow("LF only") << QByteArray("Subject: s\n\nbody") << "s" << std::optional(u"body"_s);
    // A later CR LF blank line must not pull body lines into the headers.
    QTest::newRow("first blank line wins over a later CRLFCRLF")
        << QByteArray("Subject: s\n\nX-Not: header\r\n\r\nmore") << "s" << std::optional(u"X-Not: header\r\n\r\nmore"_s);
    QTest::newRow("no blank line: all headers, empty text") << QByteArray("Subject: s\r\nTo: a@b") << "s" << std::optional(QString());
    QTest::newRow("blank first line: no headers") << QByteArray("\r\nSubject: s") << "" << std::optional(u"Subject: s"_s);
}

void TestMime::bodyStart()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, subject);
    QFETCH(std::optional<QString>, text);
    const ParsedMail mail = MIMEParse::parse(raw);
    QCOMPARE(mail.header(u"subject"_s).value_or(QString()), subject);
    QCOMPARE(mail.text, text);
    QVERIFY(mail.attachments.isEmpty());
}

void TestMime::parts_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<std::optional<QString>>("html");
    QTest::addColumn<QStringList>("paths");

    const QByteArray head = "Content-Type: multipart/mixed; boundary=b\n\n";
    QTest::newRow("no boundary: nothing")
        << eml("Content-Type: multipart/mixed\n\n--b\nContent-Type: text/plain\n\nx\n--b--\n")
        << std::optional<QString>() << std::optional<QString>() << QStringList();
    QTest::newRow("delimiter never occurs: nothing")
        << eml(head + "just text\n") << std::optional<QString>() << std::optional<QString>() << QStringList();
    // The closing delimiter is missing, as in a download that stopped early. The last part then
    // runs to the end of the input.
    QTest::newRow("cut off inside the last part keeps it")
        << eml(head + "--b\nContent-Type: text/html\n\n<p>a</p>\n--b\nContent-Type: text/plain\n\nhalf a sen")
        << std::optional(u"half a sen"_s) << std::optional(u"<p>a</p>"_s) << QStringList();
    // The delimiter is followed directly by a blank line, so the part has no headers. Its first
    // line has a colon and would pass for a header if the blank line were skipped.
    QTest::newRow("headerless part starting with a blank line keeps its body")
        << eml(head + "--b\n\nFirst line: not a header\n\nsecond\n--b--\n")
        << std::optional(u"First line: not a header\r\n\r\nsecond"_s) << std::optional<QString>() << QStringList();
    // Numbers grow by one level per multipart: the text is 1, the inner multipart 2, its image
    // 2.1, the multipart after that 2.2 and the file in it 2.2.1.
    QTest::newRow("nested part numbers")
        << eml(head + "--b\nContent-Type: text/plain\n\nt\n--b\nContent-Type: multipart/mixed; boundary=c\n\n"
                      "--c\nContent-Type: image/gif; name=a.gif\n\nA\n--c\nContent-Type: multipart/related; boundary=d\n\n"
                      "--d\nContent-Type: application/zip\nContent-Disposition: attachment\n\nZ\n--d--\n--c--\n--b--\n")
        << std::optional(u"t"_s) << std::optional<QString>() << QStringList{u"2.1"_s, u"2.2.1"_s};
    // RFC 2046 allows a boundary of up to 70 characters. This one is at the limit; the next row
    // adds one character and its multipart is read as having no boundary.
    const QString longest(70, u'z');
    QTest::newRow("70-character boundary")
        << eml("Content-Type: multipart/mixed; boundary=\"" + longest.toLatin1() + "\"\n\n--" + longest.toLatin1()
               + "\nContent-Type: text/plain\n\nt\n--" + longest.toLatin1() + "--\n")
        << std::optional(u"t"_s) << std::optional<QString>() << QStringList();
    QTest::newRow("71-character boundary is none")
        << eml("Content-Type: multipart/mixed; boundary=\"" + longest.toLatin1() + "y\"\n\n--" + longest.toLatin1()
               + "y\nContent-Type: text/plain\n\nt\n--" + longest.toLatin1() + "y--\n")
        << std::optional<QString>() << std::optional<QString>() << QStringList();
    // x--b is no delimiter, so the HTML after it is still preamble and is dropped.
    QTest::newRow("a delimiter only counts at a line's start")
        << eml(head + "x--b\nContent-Type: text/html\n\nh\n--b\nContent-Type: text/plain\n\nt\n--b--\n")
        << std::optional(u"t"_s) << std::optional<QString>() << QStringList();
    QTest::newRow("not multipart: part 1")
        << eml("Content-Type: application/pdf; name=x.pdf\n\n%PDF") << std::optional<QString>() << std::optional<QString>()
        << QStringList{u"1"_s};
    // A part without headers is read as plain text, and a further text is added below the
    // separator.
    QTest::newRow("untyped part is text; a second text follows it")
        << eml(head + "--b\n\nfirst\n--b\nContent-Type: text/plain\n\nsecond\n--b--\n")
        << std::optional(u"first"_s + separator + u"second"_s) << std::optional<QString>() << QStringList();
    // A name alone does not make the first text a file, the disposition does. Named texts after a
    // body are another matter; textParts_data() has those.
    QTest::newRow("named text part inline is a body, attachment disposition is not")
        << eml(head + "--b\nContent-Type: text/plain; name=a.txt\n\nbody\n--b\nContent-Type: text/plain\n"
                      "Content-Disposition: attachment; filename=b.txt\n\nfile\n--b--\n")
        << std::optional(u"body"_s) << std::optional<QString>() << QStringList{u"2"_s};
}

void TestMime::parts()
{
    QFETCH(QByteArray, raw);
    QFETCH(std::optional<QString>, text);
    QFETCH(std::optional<QString>, html);
    QFETCH(QStringList, paths);
    const ParsedMail mail = MIMEParse::parse(raw);
    QCOMPARE(mail.text, text);
    QCOMPARE(mail.html, html);
    QStringList got;
    for (const auto &part : mail.attachments)
        got.append(part.path);
    QCOMPARE(got, paths);
}

void TestMime::transferDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("decoded");

    // The name of the encoding is trimmed and matched without regard to case, and white space
    // inside the data is skipped.
    QTest::newRow("base64 with line breaks") << QByteArray("aGVs\r\nbG8g\n d29y bGQ=") << " Base64 " << QByteArray("hello world");
    // Base64 is decoded in groups of four characters. Seven characters hold one full group, three
    // bytes of output, and the three left over are dropped.
    QTest::newRow("base64 without padding loses the partial group") << QByteArray("aGVsbG8") << "base64" << QByteArray("hel");
    // One wrong character in a full group discards the whole result, including the good group
    // before it. In the row about the dropped group, the bang falls in the partial group at the
    // end and does no harm.
    QTest::newRow("base64 with a bang gives nothing") << QByteArray("aGVs!bG8=") << "base64" << QByteArray();
    QTest::newRow("base64 with 8-bit junk gives nothing") << QByteArray("aGVs\xc3\xa9") << "base64" << QByteArray();
    QTest::newRow("base64 ignores junk in the dropped group") << QByteArray("QUJD!") << "base64" << QByteArray("ABC");
    // Padding ends the data: a full group after it makes the input invalid, while the partial
    // group two rows down is just dropped.
    QTest::newRow("base64 group after the padding") << QByteArray("QQ==QUJD") << "base64" << QByteArray();
    QTest::newRow("base64 padding inside a group") << QByteArray("QQ=A") << "base64" << QByteArray();
    QTest::newRow("base64 padding, then a dropped partial group") << QByteArray("QUI=QQ") << "base64" << QByteArray("AB");
    // The two bytes outside ASCII are a no-break space in UTF-8, which is skipped like other white
    // space. The 8-bit bytes further up are a letter, and they spoil the result even though no
    // full group contains them.
    QTest::newRow("base64 with Unicode white space") << QByteArray("QUJD\xc2\xa0QUJD") << "base64" << QByteArray("ABCABC");
    // An = at the end of a line joins it to the next, whether the break is LF, CR LF or a lone CR.
    QTest::newRow("qp soft LF") << QByteArray("to=\nday") << "quoted-printable" << QByteArray("today");
    QTest::newRow("qp soft CR LF") << QByteArray("to=\r\nday") << "quoted-printable" << QByteArray("today");
    QTest::newRow("qp soft lone CR") << QByteArray("to=\rday") << "quoted-printable" << QByteArray("today");
    QTest::newRow("qp escapes any case") << QByteArray("=e2=82=AC") << "quoted-printable" << QByteArray("\xe2\x82\xac");
    // G is no hex digit, and the last = has neither digits nor a line break after it, so both stay
    // as they are.
    QTest::newRow("qp damaged escape stays") << QByteArray("=G1 a=") << "quoted-printable" << QByteArray("=G1 a=");
    QTest::newRow("qp = then space is no soft break") << QByteArray("a= \nb") << "quoted-printable" << QByteArray("a= \nb");
    // In header words an underscore stands for a space; in bodies the same encoding leaves it
    // alone.
    QTest::newRow("qp underscore kept in bodies") << QByteArray("a_b") << "quoted-printable" << QByteArray("a_b");
    QTest::newRow("8bit unchanged") << QByteArray("=41") << "8bit" << QByteArray("=41");
}

void TestMime::transferDecoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QByteArray, decoded);
    QCOMPARE(MIMEParse::decode(bytes, encoding), decoded);
}

void TestMime::params_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("main");
    QTest::addColumn<QString>("key");
    QTest::addColumn<std::optional<QString>>("param");

    QTest::newRow("RFC 2231 value") << "attachment; filename*=UTF-8''na%C3%AFve.txt" << "attachment" << "filename"
                                    << std::optional(u"naïve.txt"_s);
    QTest::newRow("continuations joined") << "attachment; filename*0*=UTF-8''a; filename*1*=b" << "attachment"
                                          << "filename" << std::optional(u"ab"_s);
    // Three bytes make up the euro sign, and the sections split them two and one. The bytes have
    // to be joined first and decoded as UTF-8 afterwards; section by section, both halves would be
    // damaged.
    QTest::newRow("a character split between sections") << "attachment; filename*0*=UTF-8''%E2%82; filename*1*=%AC.pdf"
                                                        << "attachment" << "filename" << std::optional(u"€.pdf"_s);
    QTest::newRow("plain sections, out of order") << "text/plain; name*1=\"b.txt\"; name*0=a%" << "text/plain" << "name"
                                                  << std::optional(u"a%b.txt"_s);
    // The star at the end is judged for each section: the first is percent-decoded, the second
    // keeps %41 as written.
    QTest::newRow("encoded first, plain next") << "attachment; filename*0*=utf-8''%C3%A9; filename*1=\"%41\""
                                               << "attachment" << "filename" << std::optional(u"é%41"_s);
    // Section 1 is missing, so joining stops after section 0 and c is left out. With section 0
    // missing, in the next row, there is no parameter at all.
    QTest::newRow("joined up to a gap") << "attachment; filename*0=a; filename*2=c" << "attachment" << "filename"
                                        << std::optional(u"a"_s);
    QTest::newRow("no first section") << "attachment; filename*1=b" << "attachment" << "filename" << std::optional<QString>();
    QTest::newRow("a whole value wins") << "attachment; filename=w; filename*0=a" << "attachment" << "filename"
                                        << std::optional(u"w"_s);
    QTest::newRow("broken escape kept") << "inline; name*=utf-8''100%" << "inline" << "name" << std::optional(u"100%"_s);
    QTest::newRow("charset of continuations") << "attachment; filename*0*=iso-8859-1''caf%E9; filename*1=.txt" << "attachment"
                                              << "filename" << std::optional(u"café.txt"_s);
    QTest::newRow("charset of a whole value") << "attachment; filename*=windows-1252''%80%20due.txt" << "attachment"
                                              << "filename" << std::optional(u"€ due.txt"_s);
    QTest::newRow("with a language") << "attachment; filename*=iso-8859-1'fr'caf%E9.txt" << "attachment" << "filename"
                                     << std::optional(u"café.txt"_s);
    QTest::newRow("unknown charset read as UTF-8") << "attachment; filename*=x-nowhere''na%C3%AFve.txt" << "attachment"
                                                   << "filename" << std::optional(u"naïve.txt"_s);
    // The type and the parameter name come out in lower case, and a semicolon inside quotes does
    // not end the parameter.
    QTest::newRow("quoted semicolon") << "Text/Plain; Name=\"a;b.txt\"" << "text/plain" << "name" << std::optional(u"a;b.txt"_s);
    QTest::newRow("later wins") << "text/plain; charset=a; charset=b" << "text/plain" << "charset" << std::optional(u"b"_s);
    QTest::newRow("piece without =") << "text/plain; junk" << "text/plain" << "junk" << std::optional<QString>();
}

void TestMime::params()
{
    QFETCH(QString, value);
    QFETCH(QString, main);
    QFETCH(QString, key);
    QFETCH(std::optional<QString>, param);
    const MIMEParse::Params parsed = MIMEParse::params(value);
    QCOMPARE(parsed.value, main);
    QCOMPARE(parsed.params.contains(key) ? std::optional(parsed.params.value(key)) : std::nullopt, param);
}

void TestMime::charsets_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("text");

    QTest::newRow("unknown name, UTF-8 bytes") << QByteArray("caf\xc3\xa9") << "x-unknown" << u"café"_s;
    // An unknown name falls back to UTF-8, where the lone byte E9 is not valid and becomes the
    // replacement character.
    QTest::newRow("unknown name, Latin-1 bytes") << QByteArray("caf\xe9") << "x-unknown" << u"caf\uFFFD"_s;
    QTest::newRow("ISO-8859-1") << QByteArray("caf\xe9") << "ISO-8859-1" << u"café"_s;
    QTest::newRow("windows-1252 euro") << QByteArray("\x80 5") << "\"windows-1252\" " << u"€ 5"_s;
    QTest::newRow("ISO-8859-15 euro") << QByteArray("\xa4") << "iso-8859-15" << u"€"_s;
    QTest::newRow("KOI8-R") << QByteArray("\xf0\xd2\xc9\xd7\xc5\xd4") << "koi8-r" << u"Привет"_s;
    QTest::newRow("Shift_JIS") << QByteArray("\x93\xfa\x96\x7b") << "Shift_JIS" << u"日本"_s;
    QTest::newRow("GB2312") << QByteArray("\xc4\xe3\xba\xc3") << "gb2312" << u"你好"_s;
    // An ASCII label does not fit bytes above 127. If they are valid UTF-8 they are read as that;
    // the row with Windows bytes further down is not valid UTF-8 and is read as windows-1252.
    QTest::newRow("ASCII name, UTF-8 bytes read as UTF-8") << QByteArray("caf\xc3\xa9") << "us-ascii" << u"café"_s;
    // Labels browsers read as windows-1252: its quotes and dashes, not C1 controls.
    QTest::newRow("ISO-8859-1 with Windows quotes") << QByteArray("\x93hi\x94 \x96 it\x92s \x80""5") << "ISO-8859-1"
                                                    << u"\u201chi\u201d \u2013 it\u2019s \u20ac5"_s;
    QTest::newRow("latin1 name") << QByteArray("caf\xe9\x85") << "latin1" << u"caf\u00e9\u2026"_s;
    QTest::newRow("ASCII name, Windows bytes") << QByteArray("it\x92s caf\xe9") << "us-ascii" << u"it\u2019s caf\u00e9"_s;
    // Byte 81 has no character in windows-1252. It passes through as U+0081, and the byte after it
    // is still decoded.
    QTest::newRow("byte windows-1252 leaves undefined") << QByteArray("a\x81\xe9") << "iso-8859-1" << u"a\u0081\u00e9"_s;
    QTest::newRow("no charset") << QByteArray("caf\xc3\xa9") << "" << u"café"_s;
}

void TestMime::charsets()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, charset);
    QFETCH(QString, text);
    QCOMPARE(MIMEParse::string(bytes, charset.isEmpty() ? std::nullopt : std::optional(charset)), text);

    // The same through a whole part, with the name as a Content-Type parameter.
    if (!charset.isEmpty() && !charset.contains(u'"')) {
        // The name is written without quotes, so the row that carries its own quote marks is
        // checked by the direct call alone, like the one without a charset.
        const QByteArray raw = "Content-Type: text/plain; charset=" + charset.toLatin1() + "\r\n\r\n" + bytes;
        QCOMPARE(MIMEParse::parse(raw).text, text);
    }
}

void TestMime::threadID_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("thread");

    // References lists the conversation from its start, so its first id is shared by the replies
    // in it and is preferred to the two other headers.
    QTest::newRow("first of References") << eml("Message-ID: <c@x>\nIn-Reply-To: <b@x>\nReferences: <a@x>\n <b@x>\n\n") << "<a@x>";
    QTest::newRow("In-Reply-To") << eml("Message-ID: <c@x>\nIn-Reply-To:  <b@x> (comment)\n\n") << "<b@x>";
    QTest::newRow("blank References skipped") << eml("Message-ID: <c@x>\nReferences: \nIn-Reply-To: <b@x>\n\n") << "<b@x>";
    QTest::newRow("Message-ID as written") << eml("Message-ID: <c@x> \n\n") << "<c@x>";
}

void TestMime::threadID()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, thread);
    QCOMPARE(MIMEParse::parse(raw).threadID(), thread);
}

void TestMime::threadIDWithoutIds()
{
    const ParsedMail mail = MIMEParse::parse(eml("Subject: alone\n\nx"));
    // With no id header to go by, a value is made up at the call. Code that needs a lasting id has
    // to keep the first answer.
    QVERIFY(!mail.threadID().isEmpty());
    QVERIFY(mail.threadID() != mail.threadID()); // its own conversation each time it is read
}

void TestMime::snippet_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("snippet");

    // The raw text starts with an empty line, so it has no headers and the rest is body.
    QTest::newRow("invisible characters and white space")
        << QByteArray("\r\n  Hello\xe2\x80\x8b wor\xc2\xad""ld\r\n\r\n\tagain  \xef\xbb\xbf") << "Hello world again";
    QTest::newRow("html when there is no text")
        << eml("Content-Type: text/html\n\n<style>p{}</style><p>A&amp;B</p>") << "A&B";
    // A text part that exists wins even when it is empty; the HTML is used when there is no text
    // part.
    QTest::newRow("empty text wins over html")
        << eml("Content-Type: multipart/alternative; boundary=b\n\n--b\nContent-Type: text/plain\n\n\n--b\n"
               "Content-Type: text/html\n\n<p>html</p>\n--b--\n")
        << "";
    // 200 characters as the reader sees them: an accent that combines counts once.
    QTest::newRow("200 grapheme clusters")
        << ("\r\n" + QString(u"e\u0301"_s).repeated(250).toUtf8()) << QString(u"e\u0301"_s).repeated(200);
    // 250 of these are 7,750 units, and the 200 to keep take 6,200. A reader that looks at a fixed
    // number of units first has to look further when they hold too few clusters.
    const QString heavy = u"e"_s + QString(u"\u0301"_s).repeated(30); // one cluster of 31 units
    QTest::newRow("long clusters past the first window")
        << ("\r\n" + heavy.repeated(250).toUtf8()) << heavy.repeated(200);
    QTest::newRow("short text untouched") << QByteArray("\r\nshort") << "short";
}

void TestMime::snippet()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, snippet);
    QCOMPARE(MIMEParse::parse(raw).snippet(), snippet);
}

// Text already clean comes back as it is; any one thing to clean, wherever it sits, is cleaned.
void TestMime::cleanSnippet_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clean");
    QTest::newRow("clean") << u"Hello world, again"_s << u"Hello world, again"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("leading space") << u" Hello"_s << u"Hello"_s;
    QTest::newRow("trailing space") << u"Hello "_s << u"Hello"_s;
    QTest::newRow("double space") << u"Hello  world"_s << u"Hello world"_s;
    QTest::newRow("tab") << u"Hello\tworld"_s << u"Hello world"_s;
    QTest::newRow("line break at the end") << u"Hello\n"_s << u"Hello"_s;
    QTest::newRow("no-break space") << u"Hello\u00A0world"_s << u"Hello world"_s;
    QTest::newRow("invisible") << u"Hel\u200Blo"_s << u"Hello"_s;
    // Taking the invisible character out leaves a space at the end, and that space has to go as
    // well.
    QTest::newRow("space before invisible") << u"Hello \uFEFF"_s << u"Hello"_s;
    QTest::newRow("accents stay") << u"caf\u00E9 \u00FCber"_s << u"caf\u00E9 \u00FCber"_s;
    QTest::newRow("quotes, dashes and emoji stay") << u"It\u2019s \u201Cdone\u201D \u2014 party \U0001F389\u2026"_s
                                                   << u"It\u2019s \u201Cdone\u201D \u2014 party \U0001F389\u2026"_s;
    QTest::newRow("accents with a double space") << u"caf\u00E9  \u00FCber"_s << u"caf\u00E9 \u00FCber"_s;
    QTest::newRow("ideographic space") << u"\u6771\u4EAC\u3000\u99C5"_s << u"\u6771\u4EAC \u99C5"_s;
    QTest::newRow("line separator in Greek") << u"\u03B3\u03B5\u03B9\u03B1\u2028\u03C3\u03BF\u03C5"_s
                                             << u"\u03B3\u03B5\u03B9\u03B1 \u03C3\u03BF\u03C5"_s;
    QTest::newRow("control characters stay") << u"a\u0001b\u007Fc"_s << u"a\u0001b\u007Fc"_s;
    // Plain ASCII is checked in blocks: a second space or an invisible character at any
    // place of a block, or in the short end after the blocks, is still found.
    const QString words = u"ab cd efg hi jklm no pq rstu"_s;
    // The loop runs up to and including the size, 28, so the character is also placed after the
    // last letter.
    for (qsizetype at = 0; at <= words.size(); ++at) {
        // A space is added beside an existing one or at the end, where it has to go again. Inside
        // a word it would be a proper space and the expected text would differ.
        if (at == words.size() || words.at(at) == u' ')
            QTest::addRow("extra space at %d", int(at)) << QString(words).insert(at, u' ') << words;
        QTest::addRow("invisible at %d", int(at)) << QString(words).insert(at, QChar(0x200B)) << words;
    }
}

void TestMime::cleanSnippet()
{
    QFETCH(QString, text);
    QTEST(MIMEParse::cleanSnippet(text), "clean");
}

// Text of any script goes back as it is only when nothing in it is to clean: every unit
// outside ASCII, inside a block of the quick check and in its short end, is removed when
// invisible, becomes a space when it is white space, and stays otherwise.
void TestMime::cleanSnippetJudgesEveryCharacter()
{
    // The test's own copy of the characters the reader removes. A change to the reader's list
    // needs the same change here and in the Python script below.
    const QList<char16_t> invisible = {0x034F, 0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF, 0x00AD, 0x180E};
    const QString words = u"ab cd efg hi jklm no pq rstu"_s;
    // The counter is wider than the 16-bit unit, so the loop can pass FFFF and end. Surrogates are
    // included, each standing alone.
    for (char32_t unit = 0x80; unit <= 0xFFFF; ++unit) {
        const QChar c{char16_t(unit)};
        // Both places are inside a word: 4 splits cd, and 27 splits rstu before its last letter. A
        // space put there has no neighbour to merge with and is not at an end to be trimmed.
        for (const qsizetype at : {qsizetype(4), words.size() - 1}) {
            const QString text = QString(words).insert(at, c);
            const QString clean = invisible.contains(char16_t(unit)) ? words
                                  : c.isSpace()                      ? QString(words).insert(at, u' ')
                                                                     : text;
            // About 130,000 texts pass here, and the first wrong one ends the test with the
            // character and its place.
            if (MIMEParse::cleanSnippet(text) != clean)
                QFAIL(qPrintable(u"U+%1 at %2"_s.arg(quint32(unit), 4, 16, QLatin1Char('0')).arg(at)));
        }
    }
}

void TestMime::stripTags_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");

    // The style block goes with its content and leaves one space; the two p tags leave one each.
    // Hence two spaces in front and one behind.
    QTest::newRow("style block and tags") << "<style>p{}</style><p>A&amp;B</p>" << "  A&B ";
    // References are decoded in one pass. The first one yields an ampersand that forms a new
    // reference with the text after it; a second pass would turn that into a quote mark.
    QTest::newRow("every reference, decoded once") << "&amp;quot; &lt; &nbsp;&#39;&rsquo;&eacute;" << u"&quot; < \u00a0'\u2019\u00e9"_s;
    // Tags are removed before references are decoded, so brackets written as references survive as
    // text.
    QTest::newRow("a decoded tag stays text") << "&lt;b&gt;x&lt;/b&gt;" << "<b>x</b>";
    // The upper-case block is not recognised as a style block: its two tags become spaces and its
    // content stays.
    QTest::newRow("style is case-sensitive") << "<STYLE>x</STYLE>y" << " x y";
    QTest::newRow("unclosed style: only tags go") << "<style>x<b>y" << " x y";
    // A tag runs from the first opening bracket to the next closing one, with whatever is between.
    QTest::newRow("a tag may hold <") << "a<b<c>d" << "a d";
    QTest::newRow("empty brackets stay") << "a<>b" << "a<>b";
    QTest::newRow("unclosed tag stays") << "a<b c" << "a<b c";
    // Each block ends at its nearest closing tag; a match reaching for the last one would swallow
    // the a in between.
    QTest::newRow("two style blocks") << "<style>1</style>a<style x>2</style>" << " a ";
}

void TestMime::stripTags()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(MIMEParse::stripTags(html), text);
}

// Inputs built to make a backtracking pattern or an unbounded recursion take minutes
// or crash; the test's time limit catches a regression.
void TestMime::hostileInputStaysCheap()
{
    // A million characters of unclosed style openings.
    const QString styles = u"<style>"_s.repeated(150000);
    // Without a closing tag there is no block to remove, so each of the 150,000 openings is an
    // ordinary tag and becomes a space. Searching to the end again for each one would make the
    // work quadratic.
    QCOMPARE(MIMEParse::stripTags(styles), u" "_s.repeated(150000));

    // A header of a million characters, folded, full of almost-encoded words.
    QByteArray header = "Subject: start";
    // A step adds 20 characters: a fold, one complete word that reads x, and an opening that is
    // not finished and stays as text.
    for (int i = 0; i < 50000; ++i)
        header += "\r\n =?utf-8?q?x?= =?a";
    const ParsedMail big = MIMEParse::parse(header + "\r\n\r\nbody");
    QVERIFY(big.header(u"subject"_s)->startsWith(u"start x =?a x =?a"_s));
    QCOMPARE(big.text, u"body"_s);

    // Multiparts nested twenty thousand deep, a text at the top and a file at the
    // bottom: the reader stops descending instead of copying the body at every level.
    QByteArray nested = "Content-Type: multipart/mixed; boundary=q0q\r\n\r\n"
                        "--q0q\r\nContent-Type: text/plain\r\n\r\ntop\r\n";
    // Level i starts with the delimiter its parent announced and announces the boundary for level
    // i + 1. Nothing is closed, so each level reaches to the end of the input.
    for (int i = 0; i < 20000; ++i) {
        nested += "--q" + QByteArray::number(i) + "q\r\nContent-Type: multipart/mixed; boundary=q"
                  + QByteArray::number(i + 1) + "q\r\n\r\n";
    }
    nested += "--q20000q\r\nContent-Type: image/gif; name=deep.gif\r\n\r\nx\r\n";
    const ParsedMail deep = MIMEParse::parse(nested);
    // The text sits at the first level and is found; the image sits beyond the depth at which the
    // reader stops, so it is not listed.
    QCOMPARE(deep.text, u"top"_s);
    QVERIFY(deep.attachments.isEmpty());

    // Forwards inside forwards twenty thousand deep: a few levels are shown, the rest
    // is not entered.
    QByteArray forwards = "Subject: bottom\r\n\r\nfound";
    // Put in front each time, so the last number, 19999, is the outermost message. Its own subject
    // is not repeated in the text, which begins with the forward inside it, 19998.
    for (int i = 0; i < 20000; ++i)
        forwards.prepend("Subject: level " + QByteArray::number(i) + "\r\nContent-Type: message/rfc822\r\n\r\n");
    const ParsedMail forwarded = MIMEParse::parse(forwards);
    QVERIFY(forwarded.text->startsWith(u"Subject: level 19998\n\nSubject: level 19997"_s));
    QVERIFY(!forwarded.text->contains(u"found"_s));

    // Many parts: each is read once.
    QByteArray many = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    for (int i = 0; i < 100000; ++i)
        many += "--b\r\nContent-Type: image/gif; name=a.gif\r\n\r\nx\r\n";
    QCOMPARE(MIMEParse::parse(many).attachments.size(), 100000);
}

// The shapes other programs send text in: none of it may vanish. Each row states the
// text, the HTML, what the reader shows, the files and the links.
void TestMime::textParts_data()
{
    using Part = ParsedMail::Part;
    using Link = ParsedMail::Link;
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<std::optional<QString>>("html");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QList<Part>>("files");
    QTest::addColumn<QList<Link>>("links");

    // The first text is the body. A text with a file name after it is listed as a file and not
    // added to the text, with the CR LF it was sent with.
    QTest::newRow("inline named patch")
        << mixed({"Content-Type: text/plain\n\nHere is the fix.",
                  "Content-Type: text/x-diff; charset=utf-8\nContent-Disposition: inline; filename=fix.patch\n\n" + patch})
        << std::optional(u"Here is the fix."_s) << std::optional<QString>() << u"<pre>Here is the fix.</pre>"_s
        << QList<Part>{{u"2"_s, u"fix.patch"_s, u"text/x-diff"_s, eml(patch)}} << QList<Link>();
    QTest::newRow("inline CSV, base64")
        << mixed({"Content-Type: text/plain\n\nQ4 below.",
                  "Content-Type: text/csv; name=\"q4.csv\"\nContent-Disposition: inline\nContent-Transfer-Encoding: base64\n\n"
                      + csv.toBase64()})
        << std::optional(u"Q4 below."_s) << std::optional<QString>() << u"<pre>Q4 below.</pre>"_s
        << QList<Part>{{u"2"_s, u"q4.csv"_s, u"text/csv"_s, csv}} << QList<Link>();
    QTest::newRow("second text part with a name, quoted-printable")
        << mixed({"Content-Type: text/plain\n\nSee the note.",
                  "Content-Type: text/plain; charset=utf-8; name=msg.txt\nContent-Transfer-Encoding: quoted-printable\n\n"
                  "caf=C3=A9 at =\nnoon"})
        << std::optional(u"See the note."_s) << std::optional<QString>() << u"<pre>See the note.</pre>"_s
        << QList<Part>{{u"2"_s, u"msg.txt"_s, u"text/plain"_s, "caf\xc3\xa9 at noon"}} << QList<Link>();
    // An unnamed text of unknown kind is shown rather than lost. The body's own last line break is
    // dropped before the separator, and in the HTML form the opening bracket is escaped, the
    // closing one is not.
    QTest::newRow("unknown text subtype follows the body")
        << mixed({"Content-Type: text/plain\n\nBody\n", "Content-Type: text/x-foo\n\nfoo & <bar>"})
        << std::optional(u"Body"_s + separator + u"foo & <bar>"_s) << std::optional<QString>()
        << u"<pre>Body"_s + separator + u"foo &amp; &lt;bar></pre>"_s << QList<Part>() << QList<Link>();
    QTest::newRow("unknown text subtype alone is the body")
        << eml("Content-Type: text/x-foo\n\nonly foo") << std::optional(u"only foo"_s) << std::optional<QString>()
        << u"<pre>only foo</pre>"_s << QList<Part>() << QList<Link>();
    QTest::newRow("text, image, text")
        << mixed({"Content-Type: text/plain\n\nBefore the picture.",
                  "Content-Type: image/jpeg; name=pic.jpg\nContent-Disposition: inline\nContent-Transfer-Encoding: base64\n\n"
                      + jpeg.toBase64(),
                  "Content-Type: text/plain\n\nAfter the picture."})
        << std::optional(u"Before the picture."_s + separator + u"After the picture."_s) << std::optional<QString>()
        << u"<pre>Before the picture."_s + separator + u"After the picture.</pre>"_s
        << QList<Part>{{u"2"_s, u"pic.jpg"_s, u"image/jpeg"_s, jpeg}} << QList<Link>();
    // An empty text is not kept as the first piece, or the caption would start with a separator.
    QTest::newRow("empty body gives way to the next text")
        << mixed({"Content-Type: text/plain\n\n", "Content-Type: image/jpeg; name=pic.jpg\n\nx",
                  "Content-Type: text/plain\n\nCaption."})
        << std::optional(u"Caption."_s) << std::optional<QString>() << u"<pre>Caption.</pre>"_s
        << QList<Part>{{u"2"_s, u"pic.jpg"_s, u"image/jpeg"_s, "x"}} << QList<Link>();
    // The text is made of the forward's From, Date and Subject, joined with LF, a blank line and
    // its body, which keeps its CR LF. The forward is also listed whole, named after its subject.
    QTest::newRow("top-level forward shows the forwarded text")
        << eml("From: Ann <ann@example.org>\nSubject: Fwd: lunch\nContent-Type: message/rfc822\n\n") + forwarded
        << std::optional(u"From: Bo <bo@example.org>\nDate: Mon, 2 Mar 2026 10:00:00 +0000\nSubject: lunch\n\n"
                         "See you at noon.\r\n"_s)
        << std::optional<QString>()
        << u"<pre>From: Bo &lt;bo@example.org>\nDate: Mon, 2 Mar 2026 10:00:00 +0000\nSubject: lunch\n\n"
           "See you at noon.\r\n</pre>"_s
        << QList<Part>{{u"1"_s, u"lunch.eml"_s, u"message/rfc822"_s, forwarded}} << QList<Link>();
    const QByteArray forwardedHtml = "Subject: news\r\nContent-Type: text/html\r\n\r\n<p>Hello</p>";
    QTest::newRow("top-level forward of an HTML message")
        << eml("Content-Type: message/rfc822\n\n") + forwardedHtml << std::optional(u"Subject: news"_s)
        << std::optional(u"<pre>Subject: news</pre><p>Hello</p>"_s) << u"<pre>Subject: news</pre><p>Hello</p>"_s
        << QList<Part>{{u"1"_s, u"news.eml"_s, u"message/rfc822"_s, forwardedHtml}} << QList<Link>();
    // A long address may be folded; the white space inside it is taken out. The link's name comes
    // from the headers inside the part. Of the three external parts just the first has a web
    // address, and the other two leave no trace.
    QTest::newRow("external body: a web address is a link, an FTP site nothing")
        << mixed({"Content-Type: text/plain\n\nThe report is on the server.",
                  "Content-Type: message/external-body; access-type=URL;\n URL=\"https://files.example.org/q4/\n"
                  " report.pdf?a=1&b=2\"\n\nContent-Type: application/pdf\nContent-Disposition: attachment; filename=report.pdf\n",
                  "Content-Type: message/external-body; access-type=anon-ftp; site=ftp.example.org; name=old.pdf\n\n"
                  "Content-Type: application/pdf\n",
                  "Content-Type: message/external-body; access-type=URL; URL=\"javascript:alert(1)\"\n\n"
                  "Content-Type: text/plain\n"})
        << std::optional(u"The report is on the server."_s) << std::optional<QString>()
        << u"<pre>The report is on the server.</pre><p>report.pdf: <a href=\"https://files.example.org/q4/report.pdf?a=1&amp;b=2\">"
           "https://files.example.org/q4/report.pdf?a=1&amp;b=2</a></p>"_s
        << QList<Part>() << QList<Link>{{u"report.pdf"_s, u"https://files.example.org/q4/report.pdf?a=1&b=2"_s}};
    // The status report is offered as a file named after its subtype, with .txt added, and its
    // content stays out of the body. The returned headers have a text type and no name, so they
    // join the text.
    QTest::newRow("delivery report: the status is a text file, the returned headers follow the text")
        << mixed({"Content-Type: text/plain\n\nDelivery failed.", "Content-Type: message/delivery-status\n\n" + deliveryStatus,
                  "Content-Type: text/rfc822-headers\n\nFrom: a@example.org\nSubject: hello"},
                 "multipart/report; report-type=delivery-status")
        << std::optional(u"Delivery failed."_s + separator + u"From: a@example.org\r\nSubject: hello"_s)
        << std::optional<QString>()
        << u"<pre>Delivery failed."_s + separator + u"From: a@example.org\r\nSubject: hello</pre>"_s
        << QList<Part>{{u"2"_s, u"delivery-status.txt"_s, u"message/delivery-status"_s, eml(deliveryStatus)}} << QList<Link>();
    QTest::newRow("read report named by its type")
        << mixed({"Content-Type: text/plain\n\nRead.", "Content-Type: message/disposition-notification\n\nDisposition: manual-action/MDN-sent-manually; displayed"})
        << std::optional(u"Read."_s) << std::optional<QString>() << u"<pre>Read.</pre>"_s
        << QList<Part>{{u"2"_s, u"disposition-notification.txt"_s, u"message/disposition-notification"_s,
                        "Disposition: manual-action/MDN-sent-manually; displayed"}}
        << QList<Link>();
    // Alternatives are one content in several forms: a later form, or a form of a type
    // the reader does not know, is not shown after the body.
    QTest::newRow("alternative forms are not appended")
        << mixed({"Content-Type: text/plain\n\nPlain.", "Content-Type: text/x-amp-html\n\n<html amp4email>",
                  "Content-Type: text/html\n\n<p>Html.</p>", "Content-Type: text/plain\n\nPlain again."},
                 "multipart/alternative")
        << std::optional(u"Plain."_s) << std::optional(u"<p>Html.</p>"_s) << u"<p>Html.</p>"_s << QList<Part>()
        << QList<Link>();
    // In an alternative an unknown form is skipped even when it comes first and no plain form
    // exists, so the text stays absent; outside one, the same kind of part would be the body.
    QTest::newRow("an unknown form first in an alternative is not the text")
        << mixed({"Content-Type: text/x-amp-html\n\n<html amp4email>", "Content-Type: text/html\n\n<p>Html.</p>"},
                 "multipart/alternative")
        << std::optional<QString>() << std::optional(u"<p>Html.</p>"_s) << u"<p>Html.</p>"_s << QList<Part>()
        << QList<Link>();
    // The inner mixed part is one form of the alternative, so its two texts belong together and
    // are joined. The image inside is still listed, as 1.2.
    QTest::newRow("text, image, text as the plain form")
        << mixed({"Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/plain\n\nA\n"
                  "--m\nContent-Type: image/jpeg; name=pic.jpg\n\nx\n--m\nContent-Type: text/plain\n\nB\n--m--",
                  "Content-Type: text/html\n\n<p>A B</p>"},
                 "multipart/alternative")
        << std::optional(u"A"_s + separator + u"B"_s) << std::optional(u"<p>A B</p>"_s) << u"<p>A B</p>"_s
        << QList<Part>{{u"1.2"_s, u"pic.jpg"_s, u"image/jpeg"_s, "x"}} << QList<Link>();
    // The footer stands beside the alternative, not in it, so it is no other form of the same
    // content. The shown HTML must add it, below a rule and escaped, since the HTML form does not
    // have it.
    QTest::newRow("a text part beside an HTML message is shown below it")
        << mixed({"Content-Type: multipart/alternative; boundary=a\n\n--a\nContent-Type: text/plain\n\nHi\n"
                  "--a\nContent-Type: text/html\n\n<p>Hi</p>\n--a--",
                  "Content-Type: text/plain\n\nList footer <unsubscribe>"})
        << std::optional(u"Hi"_s + separator + u"List footer <unsubscribe>"_s) << std::optional(u"<p>Hi</p>"_s)
        << u"<p>Hi</p><hr><pre>List footer &lt;unsubscribe></pre>"_s << QList<Part>() << QList<Link>();
    // One HTML part becomes the body. A second is kept if it has a name to list it by; the unnamed
    // third appears nowhere.
    QTest::newRow("a named second HTML part is a file")
        << mixed({"Content-Type: text/html\n\n<p>Body</p>", "Content-Type: text/html; name=page.html\n\n<p>Page</p>",
                  "Content-Type: text/html\n\n<p>unnamed, dropped</p>"})
        << std::optional<QString>() << std::optional(u"<p>Body</p>"_s) << u"<p>Body</p>"_s
        << QList<Part>{{u"2"_s, u"page.html"_s, u"text/html"_s, "<p>Page</p>"}} << QList<Link>();
    // The type decides here: the name does not make it a file, unlike the octet-stream invitation
    // marked as an attachment in the mixed message.
    QTest::newRow("a named invitation is the calendar, not a file")
        << mixed({"Content-Type: text/plain\n\nInvite.", "Content-Type: text/calendar; method=REQUEST; name=invite.ics\n\nBEGIN:VCALENDAR"})
        << std::optional(u"Invite."_s) << std::optional<QString>() << u"<pre>Invite.</pre>"_s << QList<Part>() << QList<Link>();
}

void TestMime::textParts()
{
    QFETCH(QByteArray, raw);
    QFETCH(QList<ParsedMail::Part>, files);
    QFETCH(QList<ParsedMail::Link>, links);

    const ParsedMail mail = MIMEParse::parse(raw);
    // QTEST fetches the column of the given name itself, so text, html and shown have no QFETCH
    // above.
    QTEST(mail.text, "text");
    QTEST(mail.html, "html");
    QTEST(mail.shownHtml(), "shown");
    QCOMPARE(mail.attachments.size(), files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        QCOMPARE(mail.attachments.at(i).path, files.at(i).path);
        QCOMPARE(mail.attachments.at(i).name, files.at(i).name);
        QCOMPARE(mail.attachments.at(i).mime, files.at(i).mime);
        QCOMPARE(mail.attachments.at(i).data, files.at(i).data);
    }
    QCOMPARE(mail.links.size(), links.size());
    for (qsizetype i = 0; i < links.size(); ++i) {
        QCOMPARE(mail.links.at(i).name, links.at(i).name);
        QCOMPARE(mail.links.at(i).url, links.at(i).url);
    }
}

void TestMime::textPartsAsPythonReadsThem_data()
{
    textParts_data();
}

// The same fixtures read by Python's email package: each file the reader lists holds the
// bytes that reader decodes for the part of that type and name, and a forwarded message's
// lines and text are the ones it reads.
void TestMime::textPartsAsPythonReadsThem()
{
    TIDEWICK_NEEDS("python3", "python3");
    QFETCH(QByteArray, raw);

    const QString reader = QFINDTESTDATA("read-mime");
    QVERIFY(!reader.isEmpty());
    QProcess python;
    python.start(u"python3"_s, {reader});
    QVERIFY(python.waitForStarted());
    python.write(raw);
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
    const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();

    const ParsedMail mail = MIMEParse::parse(raw);
    for (const ParsedMail::Part &file : mail.attachments) {
        if (file.mime.startsWith(u"message/"))
            continue; // Python reads these as messages, not as bytes
        // Exactly one part must match by type and name. A fixture with two files alike in both
        // would fail here, since it would be unclear which to compare with.
        QList<QByteArray> same;
        for (const QJsonValue &leaf : read.value(u"leaves"_s).toArray())
            if (leaf[u"type"_s].toString() == file.mime && leaf[u"filename"_s].toString() == file.name)
                same.append(QByteArray::fromBase64(leaf[u"data"_s].toString().toLatin1()));
        QCOMPARE(same.size(), 1);
        QCOMPARE(file.data, same.first());
    }
    if (read.contains(u"forwarded"_s)) {
        const QJsonObject inner = read.value(u"forwarded"_s).toObject();
        // Builds the heading the reader is expected to put above a forward: From, Date, Subject in
        // that order, leaving out those the forward does not have.
        QStringList head;
        for (const auto &[key, label] : {std::pair{"from", "From"}, {"date", "Date"}, {"subject", "Subject"}})
            if (const QString value = inner.value(QLatin1String(key)).toString(); !value.isEmpty())
                head.append(QLatin1String(label) + u": "_s + value);
        const QString body = inner.value(u"text"_s).toString();
        QVERIFY(!body.isEmpty());
        if (inner.value(u"type"_s).toString() == u"text/html")
            QCOMPARE(mail.html, u"<pre>"_s + MIMEParse::escapeText(head.join(u'\n')) + u"</pre>"_s + body);
        else
            QCOMPARE(mail.text, head.join(u'\n') + u"\n\n"_s + body);
    }
}

// What Python's email package reads in a message, as JSON: the Subject as its default
// policy decodes it; the decoded text of each text/plain part, under a Latin-1 or ASCII
// label as windows-1252 (the reading browsers follow, by the codec Python has for it);
// and the preview a reader makes: that text, or the first HTML with its tags made spaces
// and its character references decoded by Python's html module, invisible characters
// dropped and white space collapsed.
const char *const readPreview = R"py(
import email, email.policy, html, json, re, sys
message = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
windows = {"iso-8859-1", "latin1", "us-ascii"}
def text(part):
    charset = (part.get_content_charset() or "utf-8").lower()
    return part.get_payload(decode=True).decode("cp1252" if charset in windows else charset)
texts = [text(p) for p in message.walk() if p.get_content_type() == "text/plain"]
htmls = [text(p) for p in message.walk() if p.get_content_type() == "text/html"]
source = texts[0] if texts else html.unescape(re.sub(r"<[^>]+>", " ", htmls[0])) if htmls else ""
source = re.sub("[\u034f\u200b\u200c\u200d\u2060\ufeff\u00ad\u180e]", "", source)
print(json.dumps({"subject": str(message["Subject"] or ""), "texts": texts, "snippet": " ".join(source.split())}))
)py";

// The preview and the text of mail from other programs: a list row's snippet holds no
// character reference, a subject split mid-character reads whole, Windows quotes under a
// Latin-1 label show, and empty parts add no separators. Each value is also the one
// Python's email package reads.
void TestMime::previewsAsPythonReadsThem_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("field"); // subject, text or snippet
    QTest::addColumn<QString>("expected");

    QTest::newRow("references in an HTML preview")
        << eml("Content-Type: text/html; charset=utf-8\n\n<p>We&rsquo;re at 5 % &ndash; that&#8217;s &lt;10&gt; points & "
               "rising&hellip; Caf&eacute;</p>")
        << "snippet" << u"We\u2019re at 5 % \u2013 that\u2019s <10> points & rising\u2026 Caf\u00e9"_s;
    // The fillers are zero-width non-joiners, no-break spaces and U+034F, number 847. The first
    // and last kinds are removed and the spaces merge into one. The style is not looked at, so the
    // hidden word is still in the preview.
    QTest::newRow("a newsletter's hidden preheader")
        << eml("Content-Type: text/html; charset=utf-8\n\n<div style=\"display:none\">Sale&zwnj;&nbsp;&#847;&zwnj;&nbsp;&#847;"
               "&zwnj;&nbsp;&#847;</div><p>Ends&nbsp;today</p>")
        << "snippet" << u"Sale Ends today"_s;
    // The first word ends with the first byte of a two-byte letter, the second begins with the
    // other. The bytes of neighbouring words in one charset are joined before they are decoded.
    QTest::newRow("encoded words split inside a character")
        << eml("Subject: =?UTF-8?Q?Caf=C3?= =?UTF-8?Q?=A9_cr=C3=A8me?=\n\nx") << "subject" << u"Caf\u00e9 cr\u00e8me"_s;
    QTest::newRow("a B word folded over two lines")
        << eml("Subject: =?UTF-8?B?R3LDvMOfZSBhdXMg\n TcO8bmNoZW4=?=\n\nx") << "subject" << u"Gr\u00fc\u00dfe aus M\u00fcnchen"_s;
    // The charsets differ, so the words are decoded separately. The space in the result comes from
    // the underscore, not from the gap between the words.
    QTest::newRow("words of two charsets stay apart")
        << eml("Subject: =?iso-8859-1?Q?caf=E9?= =?utf-8?Q?_cr=C3=A8me?=\n\nx") << "subject" << u"caf\u00e9 cr\u00e8me"_s;
    // The literal is split before the 5, because 5 is a hex digit and would be read as part of the
    // escape in front of it.
    QTest::newRow("Windows quotes in ISO-8859-1")
        << eml("Content-Type: text/plain; charset=iso-8859-1\n\n\x93Quoted\x94 \x96 it\x92s \x80""5")
        << "text" << u"\u201cQuoted\u201d \u2013 it\u2019s \u20ac5"_s;
    QTest::newRow("empty text parts")
        << mixed({"Content-Type: text/plain\n\nOne", "Content-Type: text/plain\n\n", "Content-Type: text/plain\n\nTwo"})
        << "text" << u"One"_s + separator + u"Two"_s;
}

void TestMime::previewsAsPythonReadsThem()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const ParsedMail mail = MIMEParse::parse(raw);
    // field picks what is compared. subject and snippet are also the keys of Python's JSON, so
    // they are used again below; text has a branch of its own.
    const QString ours = field == u"subject"_s ? mail.header(u"subject"_s).value_or(QString())
                         : field == u"text"_s  ? mail.text.value_or(QString())
                                               : mail.snippet();
    QCOMPARE(ours, expected);

    TIDEWICK_NEEDS("python3", "python3");
    QProcess python;
    python.start(u"python3"_s, {u"-c"_s, QString::fromUtf8(readPreview)});
    QVERIFY(python.waitForStarted());
    python.write(raw);
    // The script reads its input to the end, so it produces nothing until the channel is closed.
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    // The script returns the text parts one by one, empty ones included. Blank ones are left out
    // and the rest joined with the separator, which is the reader's own rule.
    if (field == u"text"_s) {
        QStringList texts;
        for (const QJsonValue &text : read.value(u"texts"_s).toArray())
            if (!text.toString().trimmed().isEmpty())
                texts << text.toString();
        QCOMPARE(ours, texts.join(separator));
    } else {
        QCOMPARE(ours, read.value(field).toString());
    }
}

QTEST_GUILESS_MAIN(TestMime)
#include "tst_mime.moc"
