/*
 * Checks how Gmail's JSON records become the program's own types: messages, attachments, labels,
 * send-as addresses and history pages. Small builders make the JSON for parts, files, containers
 * and whole records, which the tests feed to the fromJson functions before comparing the results.
 * For many message shapes a raw MIME twin is built as well, and the raw reader must show the same
 * HTML as the JSON reader. The rest covers missing members, numbers out of range, character
 * references and very deep nesting.
 */
#include "gmail/B64.h"
#include "gmail/GMessage.h"
#include "gmail/GRecords.h"
#include "model/MIMEParse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <limits>

namespace {

// Builds a part that carries its own data. The size counts the bytes before encoding, and the
// Content-Type header is added only when a value is given, so tests can also have a part that
// states no charset.
QJsonObject part(const QString &type, const QByteArray &data, const QString &filename = {}, const QString &contentType = {})
{
    QJsonObject body{{QStringLiteral("data"), B64::encode(data)}, {QStringLiteral("size"), data.size()}};
    QJsonObject p{{QStringLiteral("mimeType"), type}, {QStringLiteral("filename"), filename}, {QStringLiteral("body"), body}};
    if (!contentType.isEmpty())
        p.insert(QStringLiteral("headers"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Content-Type")}, {QStringLiteral("value"), contentType}}});
    return p;
}

// Builds a part that has an attachment id in place of data, which is what makes it a downloadable
// file in the checks below.
QJsonObject file(const QString &type, const QString &name, const QString &attachmentId, int size)
{
    return {{QStringLiteral("mimeType"), type}, {QStringLiteral("filename"), name},
            {QStringLiteral("body"), QJsonObject{{QStringLiteral("attachmentId"), attachmentId}, {QStringLiteral("size"), size}}}};
}

// A full message with fixed id, thread, date and labels around the given parts. The headers are
// those of the message itself, and the default snippet holds a character reference so that
// decoding is exercised without extra set-up.
QJsonObject record(const QJsonArray &parts, const QJsonArray &headers = {}, const QString &snippet = QStringLiteral("We&#39;re"))
{
    return {{QStringLiteral("id"), QStringLiteral("1")},
            {QStringLiteral("threadId"), QStringLiteral("t")},
            {QStringLiteral("snippet"), snippet},
            {QStringLiteral("internalDate"), QStringLiteral("1700000000000")},
            {QStringLiteral("labelIds"), QJsonArray{QStringLiteral("INBOX"), QStringLiteral("UNREAD")}},
            {QStringLiteral("sizeEstimate"), 1234},
            {QStringLiteral("payload"), QJsonObject{{QStringLiteral("mimeType"), QStringLiteral("multipart/mixed")},
                                                   {QStringLiteral("headers"), headers}, {QStringLiteral("parts"), parts}}}};
}

QJsonObject header(const QString &name, const QString &value)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("value"), value}};
}

// ---- messages in the shapes other programs send text in, as Gmail presents them ----

// A part whose bytes come with the message: no file name.
QJsonObject inlined(const QString &type, const QByteArray &data, QJsonArray headers = {})
{
    // The headers come by value, so appending does not touch the caller's array. Content-Type goes
    // after the given headers, which leaves lines such as From and Subject in their order for the
    // forwards below.
    headers.append(header(QStringLiteral("Content-Type"), type + QStringLiteral("; charset=utf-8")));
    return {{QStringLiteral("mimeType"), type}, {QStringLiteral("filename"), QString()}, {QStringLiteral("headers"), headers},
            {QStringLiteral("body"), QJsonObject{{QStringLiteral("data"), B64::encode(data)}, {QStringLiteral("size"), data.size()}}}};
}

// A part with a file name, shown inline by its sender: Gmail keeps the bytes for a
// request by attachment id.
QJsonObject kept(const QString &type, const QString &name, const QString &attachmentId, int size, QJsonArray parts = {})
{
    QJsonObject part = file(type, name, attachmentId, size);
    // The name stands in the filename member and in both headers, and the disposition says inline.
    // A reader that trusted "inline" and ignored the name would try to show such a part as text it
    // does not have.
    part.insert(QStringLiteral("headers"),
                QJsonArray{header(QStringLiteral("Content-Type"), type + QStringLiteral("; name=\"") + name + u'"'),
                           header(QStringLiteral("Content-Disposition"), QStringLiteral("inline; filename=\"") + name + u'"')});
    // Children are set only for a forwarded message that is both a file and unfolded into parts.
    // An ordinary file has no "parts" member at all.
    if (!parts.isEmpty())
        part.insert(QStringLiteral("parts"), parts);
    return part;
}

// A node that only groups others: its size is 0 and it has no data, so any text has to be found in
// its children.
QJsonObject container(const QString &type, const QJsonArray &parts, const QJsonArray &headers = {})
{
    return {{QStringLiteral("mimeType"), type}, {QStringLiteral("filename"), QString()}, {QStringLiteral("headers"), headers},
            {QStringLiteral("body"), QJsonObject{{QStringLiteral("size"), 0}}}, {QStringLiteral("parts"), parts}};
}

QJsonObject withPayload(const QJsonObject &payload)
{
    // Starts from a full record and replaces the whole payload. The id "1" and the snippet stay,
    // which is why some rows expect that id in their attachments and "We're" as the text of last
    // resort.
    QJsonObject message = record({});
    message.insert(QStringLiteral("payload"), payload);
    return message;
}

// The same message as raw MIME: LF lines become the CR LF a server sends.
QByteArray raw(QByteArray lines)
{
    // The argument is a copy, so the caller's bytes stay as they are. Input must use bare LF,
    // since an existing CR LF would become CR CR LF.
    return lines.replace("\n", "\r\n");
}

// A raw multipart/mixed message of these parts (header lines, blank line, body).
QByteArray rawMixed(const QList<QByteArray> &parts, const QByteArray &type = "multipart/mixed")
{
    // The outer boundary is always "b", so no part may contain a line that begins with --b; the
    // nested alternative below uses "a" for this reason. Line ends are converted once, at the very
    // end, over the complete message.
    QByteArray lines = "From: Ann <ann@example.org>\nContent-Type: " + type + "; boundary=\"b\"\n\n";
    for (const QByteArray &part : parts)
        lines += "--b\n" + part + "\n";
    return raw(lines + "--b--\n");
}

// What stands between two plain texts that are joined inside one <pre> block.
const QString separator = QStringLiteral("\n\n----------\n\n");
const QByteArray patch = "--- a/x.c\n+++ b/x.c\n@@ -1 +1 @@\n-a\n+b";

// The expected attachment for a message built by withPayload: its message id is always "1" and its
// account is the "me" passed to attachments().
Attachment listed(const QString &name, const QString &type, int size, const QString &id)
{
    return {name, type, size, id, QStringLiteral("1"), QStringLiteral("me")};
}

} // namespace

// Lets Qt's meta-type system carry attachments, which the data column of type QList<Attachment>
// and its QFETCH need.
Q_DECLARE_METATYPE(Attachment)

class TestGRecords : public QObject {
    Q_OBJECT

private slots:
    void messageToMail()
    {
        // The first header name is written in lower case on purpose: the sender has to be found
        // whatever the letter case of the name.
        const auto message = GMessage::fromJson(record({part(QStringLiteral("text/plain"), "plain")},
                                                       {header(QStringLiteral("from"), QStringLiteral("Dorian <d@x.org>")),
                                                        header(QStringLiteral("Subject"), QStringLiteral("Hi")),
                                                        header(QStringLiteral("To"), QStringLiteral("me@y.org")),
                                                        header(QStringLiteral("List-Id"), QStringLiteral("<news.x.org>"))}));
        QVERIFY(message);
        const Mail mail = message->mail(QStringLiteral("me@y.org"));
        QCOMPARE(mail.gid, QStringLiteral("1"));
        QCOMPARE(mail.thread, QStringLiteral("t"));
        QCOMPARE(mail.account, QStringLiteral("me@y.org"));
        QCOMPARE(mail.fromName, QStringLiteral("Dorian"));
        QCOMPARE(mail.fromEmail, QStringLiteral("d@x.org"));
        QCOMPARE(mail.subject, QStringLiteral("Hi"));
        QCOMPARE(mail.to, QStringLiteral("me@y.org"));
        // The record holds We&#39;re, so the reference is decoded on the way into the mail.
        QCOMPARE(mail.snippet, QStringLiteral("We're"));
        // The date arrives as a string of milliseconds since 1970 and is read as UTC, without
        // regard to the local time zone.
        QCOMPARE(mail.date, QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC));
        QCOMPARE(mail.labels, (QSet<QString>{QStringLiteral("INBOX"), QStringLiteral("UNREAD")}));
        // The List-Id header is the sign of a mailing list in this record, and it makes the mail
        // count as bulk.
        QCOMPARE(mail.bulk, std::optional<bool>(true));
    }

    void html_data()
    {
        QTest::addColumn<QJsonArray>("parts");
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<QString>("html");
        // The plain part comes first here, so the choice of HTML depends on the type and not on
        // the order.
        QTest::newRow("the HTML part wins")
            << QJsonArray{part(QStringLiteral("text/plain"), "plain"), part(QStringLiteral("text/html"), "<b>hi</b>")} << "x" << "<b>hi</b>";
        QTest::newRow("plain text escaped")
            << QJsonArray{part(QStringLiteral("text/plain"), "a < b & c")} << "x" << "<pre>a &lt; b &amp; c</pre>";
        // The file name decides: although the HTML part comes first and has its data at hand, the
        // unnamed plain part is the body.
        QTest::newRow("an attached HTML file is not the body")
            << QJsonArray{part(QStringLiteral("text/html"), "<i>file</i>", QStringLiteral("f.html")), part(QStringLiteral("text/plain"), "body")}
            << "x" << "<pre>body</pre>";
        // The byte e9 is é in ISO-8859-1 but no complete character in UTF-8, so the right result
        // shows that the charset was honoured, including the quotes around its name.
        QTest::newRow("charset of the part")
            << QJsonArray{part(QStringLiteral("text/html"), "caf\xe9", {}, QStringLiteral("text/html; charset=\"ISO-8859-1\""))} << "x" << "café";
        // A snippet is HTML text already, so it goes into the block unchanged. Escaping it like
        // plain text would turn &amp; into &amp;amp;.
        QTest::newRow("snippet when there is no text") << QJsonArray{} << "a&amp;b &lt;" << "<pre>a&amp;b &lt;</pre>";
        // Even with neither text nor snippet the result is an empty block, not an empty string.
        QTest::newRow("nothing at all") << QJsonArray{} << "" << "<pre></pre>";
    }
    void html()
    {
        QFETCH(QJsonArray, parts);
        QFETCH(QString, snippet);
        QFETCH(QString, html);
        QCOMPARE(GMessage::fromJson(record(parts, {}, snippet))->html(), html);
    }

    // No text part vanishes, and each ends where the reader of raw messages puts it: the
    // same message as raw MIME is shown the same. Named parts stay on the server as files.
    void textParts_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QByteArray>("mime"); // the same message as raw MIME; empty when it has no twin
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QList<Attachment>>("files");
        const QString plain = QStringLiteral("text/plain");
        const QString mixed = QStringLiteral("multipart/mixed");
        const QString alternative = QStringLiteral("multipart/alternative");

        // The patch is text and marked inline, yet its name makes it a file. Both readers leave it
        // out of the shown text, and the JSON reader lists it with its attachment id.
        QTest::newRow("inline named patch")
            << container(mixed, {inlined(plain, "Here is the fix."), kept(QStringLiteral("text/x-diff"), QStringLiteral("fix.patch"), QStringLiteral("att-patch"), 39)})
            << rawMixed({"Content-Type: text/plain\n\nHere is the fix.",
                         "Content-Type: text/x-diff\nContent-Disposition: inline; filename=fix.patch\n\n" + patch})
            << QStringLiteral("<pre>Here is the fix.</pre>")
            << QList<Attachment>{listed(QStringLiteral("fix.patch"), QStringLiteral("text/x-diff"), 39, QStringLiteral("att-patch"))};
        QTest::newRow("inline CSV")
            << container(mixed, {inlined(plain, "Q4 below."), kept(QStringLiteral("text/csv"), QStringLiteral("q4.csv"), QStringLiteral("att-csv"), 32)})
            << rawMixed({"Content-Type: text/plain\n\nQ4 below.", "Content-Type: text/csv; name=\"q4.csv\"\nContent-Disposition: inline\n\na,b"})
            << QStringLiteral("<pre>Q4 below.</pre>")
            << QList<Attachment>{listed(QStringLiteral("q4.csv"), QStringLiteral("text/csv"), 32, QStringLiteral("att-csv"))};
        QTest::newRow("second text part with a name")
            << container(mixed, {inlined(plain, "See the note."), kept(plain, QStringLiteral("msg.txt"), QStringLiteral("att-msg"), 12)})
            << rawMixed({"Content-Type: text/plain\n\nSee the note.", "Content-Type: text/plain; name=msg.txt\n\ncafe at noon"})
            << QStringLiteral("<pre>See the note.</pre>")
            << QList<Attachment>{listed(QStringLiteral("msg.txt"), plain, 12, QStringLiteral("att-msg"))};
        // The trailing line break of "Body" is dropped before the separator is added. In plain
        // text < and & are escaped, while > stays as it is.
        QTest::newRow("unknown text subtype follows the body")
            << container(mixed, {inlined(plain, "Body\n"), inlined(QStringLiteral("text/x-foo"), "foo & <bar>")})
            << rawMixed({"Content-Type: text/plain\n\nBody\n", "Content-Type: text/x-foo\n\nfoo & <bar>"})
            << QStringLiteral("<pre>Body") + separator + QStringLiteral("foo &amp; &lt;bar></pre>") << QList<Attachment>();
        // The image splits the text into two parts, and both are shown in one block with the
        // separator between them. The picture itself appears only in the list of files.
        QTest::newRow("text, image, text")
            << container(mixed, {inlined(plain, "Before the picture."), kept(QStringLiteral("image/jpeg"), QStringLiteral("pic.jpg"), QStringLiteral("att-pic"), 10),
                                 inlined(plain, "After the picture.")})
            << rawMixed({"Content-Type: text/plain\n\nBefore the picture.", "Content-Type: image/jpeg; name=pic.jpg\nContent-Disposition: inline\n\nx",
                         "Content-Type: text/plain\n\nAfter the picture."})
            << QStringLiteral("<pre>Before the picture.") + separator + QStringLiteral("After the picture.</pre>")
            << QList<Attachment>{listed(QStringLiteral("pic.jpg"), QStringLiteral("image/jpeg"), 10, QStringLiteral("att-pic"))};
        // The HTML form stands for the whole alternative, so the plain "Hi" is not repeated. The
        // footer is a part of its own and no other form of that text, so it follows after a rule.
        QTest::newRow("a text part beside an HTML message is shown below it")
            << container(mixed, {container(alternative, {inlined(plain, "Hi"), inlined(QStringLiteral("text/html"), "<p>Hi</p>")}),
                                 inlined(plain, "List footer <unsubscribe>")})
            << rawMixed({"Content-Type: multipart/alternative; boundary=a\n\n--a\nContent-Type: text/plain\n\nHi\n"
                         "--a\nContent-Type: text/html\n\n<p>Hi</p>\n--a--",
                         "Content-Type: text/plain\n\nList footer <unsubscribe>"})
            << QStringLiteral("<p>Hi</p><hr><pre>List footer &lt;unsubscribe></pre>") << QList<Attachment>();
        // Members of an alternative are versions of the same content, so just the HTML one is
        // shown. The plain part after it tests that coming later does not make a version count as
        // extra text.
        QTest::newRow("other forms of an alternative are not appended")
            << container(alternative, {inlined(plain, "Plain."), inlined(QStringLiteral("text/x-amp-html"), "<html amp4email>"),
                                       inlined(QStringLiteral("text/html"), "<p>Html.</p>"), inlined(plain, "Plain again.")})
            << rawMixed({"Content-Type: text/plain\n\nPlain.", "Content-Type: text/x-amp-html\n\n<html amp4email>",
                         "Content-Type: text/html\n\n<p>Html.</p>", "Content-Type: text/plain\n\nPlain again."},
                        "multipart/alternative")
            << QStringLiteral("<p>Html.</p>") << QList<Attachment>();

        const QJsonArray lunchHeaders{header(QStringLiteral("From"), QStringLiteral("Bo <bo@example.org>")),
                                      header(QStringLiteral("Date"), QStringLiteral("Mon, 2 Mar 2026 10:00:00 +0000")),
                                      header(QStringLiteral("Subject"), QStringLiteral("lunch"))};
        // The forwarded message in raw form, with the same three headers and body as the JSON
        // parts, so that both readers can be held to one expected result.
        const QByteArray lunch = "From: Bo <bo@example.org>\nDate: Mon, 2 Mar 2026 10:00:00 +0000\nSubject: lunch\n"
                                 "Content-Type: text/plain\n\nSee you at noon.";
        // The forward's own From, Date and Subject are shown above its text, with a blank line
        // between. The header lines are escaped too, as the &lt; before the address shows.
        const QString lunchShown = QStringLiteral("<pre>From: Bo &lt;bo@example.org>\nDate: Mon, 2 Mar 2026 10:00:00 +0000\n"
                                                  "Subject: lunch\n\nSee you at noon.</pre>");
        // Gmail unfolds a forwarded message into the parts of its own message.
        QTest::newRow("top-level forward shows the forwarded text")
            << container(QStringLiteral("message/rfc822"), {inlined(plain, "See you at noon.", lunchHeaders)},
                         {header(QStringLiteral("Subject"), QStringLiteral("Fwd: lunch"))})
            << raw("Subject: Fwd: lunch\nContent-Type: message/rfc822\n\n" + lunch) << lunchShown << QList<Attachment>();
        // The forward has a name and an attachment id of its own, and also its unfolded parts. It
        // is therefore both shown as text and offered as a file, unlike a named text part, which
        // is only offered.
        QTest::newRow("top-level forward kept as a file too")
            << container(mixed, {kept(QStringLiteral("message/rfc822"), QStringLiteral("lunch.eml"), QStringLiteral("att-eml"), 140,
                                      {inlined(plain, "See you at noon.", lunchHeaders)})})
            << rawMixed({"Content-Type: message/rfc822; name=lunch.eml\n\n" + lunch}) << lunchShown
            << QList<Attachment>{listed(QStringLiteral("lunch.eml"), QStringLiteral("message/rfc822"), 140, QStringLiteral("att-eml"))};
        // With no file of the whole forward, its own files are offered.
        QTest::newRow("forwarded HTML message and its file")
            << container(mixed, {container(QStringLiteral("message/rfc822"),
                                           {container(mixed,
                                                      {container(alternative, {inlined(plain, "Hello"), inlined(QStringLiteral("text/html"), "<p>Hello</p>")}),
                                                       kept(QStringLiteral("application/pdf"), QStringLiteral("agenda.pdf"), QStringLiteral("att-pdf"), 4)},
                                                      {header(QStringLiteral("Subject"), QStringLiteral("news"))})})})
            << QByteArray() << QStringLiteral("<pre>Subject: news</pre><p>Hello</p>")
            << QList<Attachment>{listed(QStringLiteral("agenda.pdf"), QStringLiteral("application/pdf"), 4, QStringLiteral("att-pdf"))};
        // Unlike a raw message's, a named text part is never the body here: its bytes
        // are only fetched when the file is opened.
        QTest::newRow("a named text part alone is a file; the snippet stands in")
            << container(mixed, {kept(plain, QStringLiteral("notes.txt"), QStringLiteral("att-notes"), 5)}) << QByteArray()
            << QStringLiteral("<pre>We're</pre>")
            << QList<Attachment>{listed(QStringLiteral("notes.txt"), plain, 5, QStringLiteral("att-notes"))};
    }
    void textParts()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(QByteArray, mime);
        QFETCH(QString, shown);
        QFETCH(QList<Attachment>, files);
        const auto message = GMessage::fromJson(withPayload(payload));
        QVERIFY(message);
        // One expected text serves both readers, while the file list is checked for the JSON form
        // alone.
        QCOMPARE(message->html(), shown);
        QCOMPARE(message->attachments(QStringLiteral("me")), files);
        // Rows without a raw twin skip the comparison, because their result differs between the
        // readers or is only described for the JSON form.
        if (!mime.isEmpty())
            QCOMPARE(MIMEParse::parse(mime).shownHtml(), shown);
    }

    // Forwards inside forwards as deep as a JSON answer can nest: a few levels are shown,
    // the rest is not entered, and each level is read once (not once per way to reach it).
    void deepForwardsStayCheap()
    {
        // Built from the inside out: the innermost text is wrapped 300 times, so "level 0"
        // encloses it directly and "level 299" ends up outermost.
        QJsonObject root = inlined(QStringLiteral("text/plain"), "found", {header(QStringLiteral("Subject"), QStringLiteral("bottom"))});
        for (int i = 0; i < 300; ++i)
            root = container(QStringLiteral("message/rfc822"), {root}, {header(QStringLiteral("Subject"), QStringLiteral("level %1").arg(i))});
        const auto message = GMessage::fromJson(withPayload(root));
        QVERIFY(message);
        const QString shown = message->html();
        // The outermost container is the message itself, so its subject, level 299, is not part of
        // the shown text. The first forward inside it is level 298, followed by 297.
        QVERIFY2(shown.startsWith(QStringLiteral("<pre>Subject: level 298\n\nSubject: level 297")), qPrintable(shown.left(80)));
        // The text at the bottom lies far past the depth that is entered. Its absence shows that
        // the walk stops early and does not merely hide what it read.
        QVERIFY(!shown.contains(QStringLiteral("found")));
        QVERIFY(message->attachments(QStringLiteral("me")).isEmpty());
    }

    void attachmentsAndCalendarInTreeOrder()
    {
        // The alternative holds a text, a calendar and a file, so both the file search and the
        // calendar search have to go into nested parts.
        const QJsonObject nested{{QStringLiteral("mimeType"), QStringLiteral("multipart/alternative")},
                                 {QStringLiteral("parts"), QJsonArray{part(QStringLiteral("text/plain"), "x"),
                                                                      part(QStringLiteral("text/calendar"), "BEGIN:VCALENDAR"),
                                                                      file(QStringLiteral("image/png"), QStringLiteral("b.png"), QStringLiteral("att-b"), 7)}}};
        const auto message = GMessage::fromJson(record({file(QStringLiteral("application/pdf"), QStringLiteral("a.pdf"), QStringLiteral("att-a"), 3), nested,
                                                        part(QStringLiteral("text/plain"), "inline name, no id", QStringLiteral("c.txt"))}));
        const QList<Attachment> files = message->attachments(QStringLiteral("me"));
        // Three parts have a file name but only two have an attachment id. The last one, c.txt,
        // carries its data inline and is not listed, since there is no id to fetch it by.
        QCOMPARE(files.size(), 2);
        QCOMPARE(files.at(0), (Attachment{QStringLiteral("a.pdf"), QStringLiteral("application/pdf"), 3, QStringLiteral("att-a"), QStringLiteral("1"), QStringLiteral("me")}));
        // The nested image comes second, after the PDF that precedes its container: the order is
        // that of the tree.
        QCOMPARE(files.at(1).id, QStringLiteral("att-b"));
        QCOMPARE(message->calendar(), std::optional<QString>(QStringLiteral("BEGIN:VCALENDAR")));
    }

    void requiredMembers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        // Everything but the id and the thread may be missing, even the payload.
        QTest::newRow("only id and thread") << QByteArray("{\"id\":\"1\",\"threadId\":\"t\"}") << true;
        QTest::newRow("no thread") << QByteArray("{\"id\":\"1\"}") << false;
        // The id has to be a string; a number is refused instead of being converted.
        QTest::newRow("id as number") << QByteArray("{\"id\":1,\"threadId\":\"t\"}") << false;
    }
    void requiredMembers()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QCOMPARE(GMessage::fromJson(QJsonDocument::fromJson(json).object()).has_value(), valid);
    }

    // Gmail's snippets are HTML text: the row shows them with every reference decoded,
    // and a newsletter's hidden preheader run leaves nothing.
    void entities_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded");
        // One decimal and one hexadecimal reference, so both notations are covered.
        QTest::newRow("numeric") << "We&#39;re &#x263A;" << "We're ☺";
        QTest::newRow("named") << "&quot;a&quot; &amp;&lt;&gt; &hellip;" << "\"a\" &<> …";
        // The bare & before "rising" belongs to no reference and has to survive among the real
        // ones.
        QTest::newRow("beyond the common few")
            << "We&rsquo;re at 5 % &ndash; that&#8217;s &lt;10&gt; points & rising&hellip; Caf&eacute;"
            << "We’re at 5 % – that’s <10> points & rising… Café";
        // Senders pad the preview with invisible characters and hard blanks. The whole run shrinks
        // to one ordinary blank, so "Sale" and "ends" remain separate words.
        QTest::newRow("preheader run") << "Sale&zwnj;&nbsp;&#847;&zwnj;&nbsp;&#847; ends &zwnj;&nbsp;today" << "Sale ends today";
        QTest::newRow("unknown stays") << "&bogus; & a" << "&bogus; & a";
        // Decoding makes a single pass: &amp;lt; becomes &lt; and stops there. A second pass would
        // give < and change what the sender wrote.
        QTest::newRow("no double decoding") << "&amp;lt;" << "&lt;";
    }
    void entities()
    {
        QFETCH(QString, text);
        QFETCH(QString, decoded);
        const QJsonObject json{{"id", "1"}, {"threadId", "t"}, {"snippet", text}};
        QCOMPARE(GMessage::fromJson(json)->mail(QStringLiteral("a@example.com")).snippet, decoded);
    }

    void labels()
    {
        // The first label carries a member the records do not know, "extra", which must be ignored
        // and not make the label invalid.
        const auto labels = GLabels::fromJson(QJsonDocument::fromJson("{\"labels\":[{\"id\":\"Label_1\",\"name\":\"Work\",\"type\":\"user\",\"color\":{\"backgroundColor\":\"#16a765\",\"textColor\":\"#fff\"},\"extra\":1},{\"id\":\"INBOX\",\"name\":\"INBOX\",\"type\":\"system\",\"labelListVisibility\":\"labelHide\"}]}").object());
        QVERIFY(labels && labels->labels);
        QCOMPARE(labels->labels->size(), 2);
        QCOMPARE(labels->labels->at(0).color->backgroundColor, std::optional<QString>(QStringLiteral("#16a765")));
        QCOMPARE(labels->labels->at(1).labelListVisibility, std::optional<QString>(QStringLiteral("labelHide")));
        // A label without a colour object has no colour at all, rather than one with empty fields.
        QVERIFY(!labels->labels->at(1).color);
        // An answer without a label list is still a valid record. The list is absent, which a
        // caller can tell apart from an empty one.
        QVERIFY(!GLabels::fromJson(QJsonObject())->labels);
    }

    void sendAsLeavesAbsentFieldsOut()
    {
        const GSendAs::Item item{QStringLiteral("a@x"), std::nullopt, false, std::nullopt};
        // The value false is written because it was set; the two empty fields leave no key behind.
        // An absent field and a false one thus stay distinct when the record is read back.
        QCOMPARE(item.toJson(), (QJsonObject{{QStringLiteral("sendAsEmail"), QStringLiteral("a@x")}, {QStringLiteral("isPrimary"), false}}));
        QCOMPARE(GSendAs::Item::fromJson(item.toJson()), std::optional<GSendAs::Item>(item));
    }

    // Numbers past 64 bits from the server: a size is clamped, an id refused; neither is
    // converted out of range (the sanitizer build checks that).
    void outOfRangeNumbers()
    {
        QJsonObject huge = file(QStringLiteral("application/pdf"), QStringLiteral("a.pdf"), QStringLiteral("att"), 1);
        QJsonObject body = huge.value(QStringLiteral("body")).toObject();
        body.insert(QStringLiteral("size"), 1e57);
        huge.insert(QStringLiteral("body"), body);
        // QJsonObject copies behave as values, so the changes to body and negative below leave the
        // record in huge as it is.
        QJsonObject negative = huge;
        body.insert(QStringLiteral("size"), -1e300);
        negative.insert(QStringLiteral("body"), body);
        const auto message = GMessage::fromJson(record({huge, negative}));
        QVERIFY(message);
        const auto files = message->attachments(QStringLiteral("me@x"));
        QCOMPARE(files.size(), 2);
        // 1e57 is far above what 64 bits can hold and is clamped to the largest value. A negative
        // size becomes 0, so code that adds up sizes never meets a value below zero.
        QCOMPARE(files.at(0).size, std::numeric_limits<qint64>::max());
        QCOMPARE(files.at(1).size, qint64(0));
        // Clamping an id would silently name a different point in the history, so these are
        // refused. The last one is 2^63, exactly one more than the largest signed 64-bit number,
        // and 1.5 is in range but not whole.
        for (const char *id : {"1e300", "-1e300", "1.5", "9223372036854775808"})
            QVERIFY(!GHistory::fromJson(QJsonDocument::fromJson("{\"historyId\":" + QByteArray(id) + "}").object()));
        // An id sent as a JSON number is accepted when it is whole and in range, and is kept as
        // text like the usual string form.
        QCOMPARE(GHistory::fromJson(QJsonDocument::fromJson("{\"historyId\":4096}").object())->historyId, QStringLiteral("4096"));
    }

    void historyNamesEveryKind()
    {
        // Messages b and c come without a thread id, which a full message record would need. A
        // history entry only has to name the message.
        const auto page = GHistory::fromJson(QJsonDocument::fromJson("{\"historyId\":\"99\",\"history\":[{\"id\":\"1\",\"messages\":[{\"id\":\"a\",\"threadId\":\"t\"}],\"labelsAdded\":[{\"message\":{\"id\":\"b\"},\"labelIds\":[\"X\"]}]},{\"id\":\"2\",\"messagesDeleted\":[{\"message\":{\"id\":\"c\"}}]}]}").object());
        QVERIFY(page);
        QCOMPARE(page->ids, (QSet<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        QCOMPARE(page->historyId, QStringLiteral("99"));
        // An absent token marks the last page, so it must come back empty for the paging to end.
        QVERIFY(!page->nextPageToken);
    }
};

// Reading records needs no windows, so the tests run under a core application.
QTEST_GUILESS_MAIN(TestGRecords)
#include "tst_grecords.moc"
