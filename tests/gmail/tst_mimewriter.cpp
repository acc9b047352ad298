/*
 * Builds messages with MIME::message and checks the bytes by reading them back, mainly through a
 * Python script that reports headers, part tree, leaves, addresses and defects as JSON. Where the
 * exact bytes matter they are compared directly, and some names also go through MIMEParse, the
 * program's own reader. Tests start from the small message made by basic() and change the fields
 * under study, so the untouched ones keep known values. The environment variable
 * TIDEWICK_MIME_READER must name the script before the tests run.
 */
#include "gmail/MIME.h"
#include "mailbox/Identity.h"
#include "model/Address.h"
#include "model/MIMEParse.h"
#include "support/Programs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTest>

// Lets a Message travel in a QVariant, which is how QTest stores table columns. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(MIME::Message)

namespace {

// What an independent reader (Python's email package) makes of the bytes.
QJsonObject readBack(const QByteArray &bytes)
{
    // Without Python the whole run aborts instead of skipping, so a missing tool cannot pass for
    // success.
    if (const QByteArray missing = Programs::missing("python3", "python3"); !missing.isEmpty())
        qFatal("%s", missing.constData());
    QProcess python;
    python.start(QStringLiteral("python3"), {qEnvironmentVariable("TIDEWICK_MIME_READER")});
    python.write(bytes);
    // Signals end of input, without which a script that reads its input to the end would wait
    // until the timeout.
    python.closeWriteChannel();
    if (!python.waitForFinished(20000) || python.exitCode() != 0)
        qFatal("the MIME reader failed: %s", python.readAllStandardError().constData());
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// The script gives headers as an array of name and value pairs, not as an object, so order and
// repeated names survive.
QStringList headerNames(const QJsonObject &read)
{
    QStringList names;
    for (const auto &pair : read.value(QStringLiteral("headers")).toArray())
        names.append(pair.toArray().at(0).toString());
    return names;
}

// Returns the first header of that name in any letter case, or a null string if there is none.
QString header(const QJsonObject &read, const QString &name)
{
    for (const auto &pair : read.value(QStringLiteral("headers")).toArray()) {
        if (pair.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return pair.toArray().at(1).toString();
    }
    return {};
}

// One leaf as "type|file name|bytes" so a whole message compares in one line.
QStringList leaves(const QJsonObject &read)
{
    QStringList out;
    for (const auto &leaf : read.value(QStringLiteral("leaves")).toArray()) {
        const QJsonObject o = leaf.toObject();
        // The script sends part contents as base64 because JSON cannot carry arbitrary bytes.
        // Bytes that are not UTF-8 turn into replacement characters here, so an expected value for
        // binary data must go through fromUtf8 as well.
        out.append(o.value(QStringLiteral("type")).toString() + u'|' + o.value(QStringLiteral("filename")).toString() +
                   u'|' + QString::fromUtf8(QByteArray::fromBase64(o.value(QStringLiteral("data")).toString().toLatin1())));
    }
    return out;
}

// A flat list of content types in which a container comes before its children, so nesting shows up
// as order.
QStringList tree(const QJsonObject &read)
{
    QStringList out;
    for (const auto &type : read.value(QStringLiteral("tree")).toArray())
        out.append(type.toString());
    return out;
}

// Date and Message-ID stay unset, as do the copies. Rows that leave subject and body alone expect
// "s" and "text/plain||b".
MIME::Message basic()
{
    MIME::Message m;
    m.from = QStringLiteral("a@a.a");
    m.to = QStringLiteral("b@b.b");
    m.subject = QStringLiteral("s");
    m.body = QStringLiteral("b");
    return m;
}

} // namespace

// QTest runs a slot once for each row that the slot of the same name ending in _data adds.
class TestMIMEWriter : public QObject {
    Q_OBJECT

private slots:
    // Every message is read back by Python's email package: the same headers, the same
    // tree of parts, the same file names and bytes, and no defect noticed on the way.
    void readsBackTheSame_data()
    {
        QTest::addColumn<MIME::Message>("message");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("leaves");

        // The line feed in the body reads back as CRLF, the line end that mail uses.
        MIME::Message plain = basic();
        plain.subject = QStringLiteral("Café");
        plain.body = QStringLiteral("hi\nthere");
        plain.inReplyTo = QStringLiteral("<m1@x>");
        QTest::newRow("text only") << plain << "Café" << QStringList{"text/plain"} << QStringList{"text/plain||hi\r\nthere"};

        MIME::Message files = basic();
        // Holds the byte values 0 to 199, so NUL, CR, LF and bytes above 127 must all survive the
        // transfer encoding.
        QByteArray pdf;
        for (int i = 0; i < 200; ++i)
            pdf.append(char(i));
        // No type is given, so the types expected below have to come from the file names.
        files.attachments = {{QStringLiteral("résumé.pdf"), pdf}, {QStringLiteral("notes.txt"), "n"}};
        QTest::newRow("files") << files << "s" << QStringList{"multipart/mixed", "text/plain", "application/pdf", "text/plain"}
                               << QStringList{"text/plain||b", "application/pdf|résumé.pdf|" + QString::fromUtf8(pdf),
                                              "text/plain|notes.txt|n"};

        // Has every kind of part but a calendar. The two texts form the alternative, the image
        // joins them in related because the HTML refers to it by cid, and the attachment sits
        // outside in mixed. The inline image carries no file name, so the middle field of its leaf
        // is empty.
        MIME::Message rich = basic();
        rich.html = QStringLiteral("<p>a \"quote\" <img src=\"cid:logo\"></p>");
        rich.inlines = {{QStringLiteral("logo"), QStringLiteral("image/png"), "PNG"}};
        rich.attachments = {{QStringLiteral("a.bin"), "x"}};
        QTest::newRow("mixed, related, alternative")
            << rich << "s"
            << QStringList{"multipart/mixed", "multipart/related", "multipart/alternative", "text/plain", "text/html", "image/png",
                           "application/octet-stream"}
            << QStringList{"text/plain||b", "text/html||<p>a \"quote\" <img src=\"cid:logo\"></p>", "image/png||PNG",
                           "application/octet-stream|a.bin|x"};

        MIME::Message invite = basic();
        invite.html = QStringLiteral("<b>b</b>");
        invite.calendar = QStringLiteral("BEGIN:VCALENDAR\nEND:VCALENDAR");
        // The line break would start a header of its own if the method were copied as it is into
        // the Content-Type.
        invite.calendarMethod = QStringLiteral("REQ\r\nX-Evil: 1;UEST");
        QTest::newRow("invitation") << invite << "s"
                                    << QStringList{"multipart/alternative", "text/plain", "text/html", "text/calendar"}
                                    << QStringList{"text/plain||b", "text/html||<b>b</b>",
                                                   "text/calendar||BEGIN:VCALENDAR\r\nEND:VCALENDAR"};

        // CR and LF are each replaced by a blank, which is why two blanks appear in the expected
        // subject and file name. The quote and the backslash are ordinary characters of the name
        // and must come back unchanged.
        MIME::Message hostile = basic();
        hostile.subject = QStringLiteral("hi\r\nBcc: evil@x.x");
        hostile.cc = QStringLiteral("c@c.c\r\nBcc: f@f.f");
        hostile.attachments = {{QStringLiteral("a\"b\\c\r\nX-Evil: 1.txt"), "q"}};
        QTest::newRow("values cannot add headers")
            << hostile << "hi  Bcc: evil@x.x" << QStringList{"multipart/mixed", "text/plain", "text/plain"}
            << QStringList{"text/plain||b", "text/plain|a\"b\\c  X-Evil: 1.txt|q"};

        // The subject is 600 bytes in UTF-8. An encoded word of 75 characters spends 12 on its
        // frame and has room for 60 of base64, which is 45 bytes, so at least 14 words are needed
        // and must join without a gap.
        MIME::Message longSubject = basic();
        longSubject.subject = QString(300, QChar(u'é'));
        QTest::newRow("300-character subject") << longSubject << QString(300, QChar(u'é')) << QStringList{"text/plain"}
                                               << QStringList{"text/plain||b"};

        // A line this long cannot go out as it is, so the body needs an encoding that breaks lines
        // and restores them. The blank at the end must survive too.
        MIME::Message longLine = basic();
        longLine.body = QString(2000, u'x') + QStringLiteral("\nnext é line ");
        QTest::newRow("2000-character line") << longLine << "s" << QStringList{"text/plain"}
                                             << QStringList{"text/plain||" + QString(2000, u'x') + "\r\nnext é line "};

        // Every header line within 998 octets: a 2,000-character file name, a 200-character
        // sender name (as the sender's identity writes it, and as typed), a long plain name.
        MIME::Message longNames = basic();
        longNames.from = Identity::header(QString(200, QChar(0x4E2D)), QStringLiteral("a@a.a"));
        // The three names are hard to fold in different ways: non-ASCII text, 1,500 letters
        // without a blank, and a quoted string that is nearly all blanks.
        longNames.cc = QString(200, QChar(u'é')) + " <c@c.c>, " + QString(1500, u'n') + " <d@d.d>, \"" + QString(1200, u' ') + "x\" <e@e.e>";
        // Both names are over 2,000 characters or exactly that long with their endings; the second
        // takes 5,992 bytes in UTF-8, as a euro sign needs three.
        longNames.attachments = {{QString(2000, u'f') + ".txt", "f"}, {QString(1996, QChar(0x20AC)) + ".pdf", "g"}};
        QTest::newRow("long names") << longNames << "s" << QStringList{"multipart/mixed", "text/plain", "text/plain", "application/pdf"}
                                    << QStringList{"text/plain||b", "text/plain|" + QString(2000, u'f') + ".txt|f",
                                                   "application/pdf|" + QString(1996, QChar(0x20AC)) + ".pdf|g"};

        // Plain text that reads as an encoded word goes out encoded, so it reads back as typed.
        MIME::Message wordLike = basic();
        wordLike.subject = QStringLiteral("Re: =?UTF-8?B?aGk=?= and =?x?q?y?=");
        QTest::newRow("text like an encoded word") << wordLike << "Re: =?UTF-8?B?aGk=?= and =?x?q?y?=" << QStringList{"text/plain"}
                                                   << QStringList{"text/plain||b"};

        MIME::Message lineEnds = basic();
        // CRLF, a lone CR and a lone LF must each become one CRLF, with the existing CRLF not
        // doubled.
        lineEnds.body = QStringLiteral("a\r\nb\rc\n");
        QTest::newRow("mixed line ends") << lineEnds << "s" << QStringList{"text/plain"} << QStringList{"text/plain||a\r\nb\r\nc\r\n"};
    }
    void readsBackTheSame()
    {
        QFETCH(MIME::Message, message);
        QFETCH(QString, subject);
        QFETCH(QStringList, tree);
        QFETCH(QStringList, leaves);

        const QByteArray bytes = MIME::message(message);
        const QJsonObject read = readBack(bytes);
        QCOMPARE(read.value(QStringLiteral("defects")).toArray(), QJsonArray());
        QCOMPARE(header(read, QStringLiteral("Subject")), subject);
        // The fetched variables hide the helper functions of the same names, so the calls need the
        // leading colons.
        QCOMPARE(::tree(read), tree);
        QCOMPARE(::leaves(read), leaves);
        // No row sets bcc, so a Bcc header here could only have come out of another field's value.
        QCOMPARE(headerNames(read).filter(QRegularExpression(QStringLiteral("^(Bcc|X-Evil)$"))), QStringList());

        for (const QByteArray &line : bytes.split('\n')) {
            // Splitting at the line feed leaves the CR on the line, so 998 octets of text count as
            // 999.
            QVERIFY2(line.size() <= 999, line.left(60).constData());
            QVERIFY2(!line.chopped(line.endsWith('\r') ? 1 : 0).contains('\r'), "a bare CR");
        }
        // RFC 2047 allows an encoded word 75 characters, frame included. Reading the bytes as
        // Latin-1 keeps one character per byte, so the captured length is a count of octets.
        static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?[^?]*\\?="));
        for (auto it = word.globalMatch(QString::fromLatin1(bytes)); it.hasNext();)
            QVERIFY(it.next().capturedLength() <= 75);
    }

    // Addresses keep what a reader needs: every entry of a long list, a comma inside a
    // quoted name, and a non-ASCII display name beside its plain address.
    void addressesReadBack()
    {
        MIME::Message m = basic();
        QStringList many;
        for (int i = 0; i < 30; ++i)
            many.append(QStringLiteral("person%1@example.org").arg(i));
        m.to = many.join(QStringLiteral(", "));
        // Splitting at the comma inside the quotes would give four entries instead of the three
        // checked below.
        m.cc = QStringLiteral("c@c.c, \"Okafor, Ilse\" <e@e.e>, Zoë Ünal <z@z.z>");
        // The line feed at the end must be gone from the address that is read back.
        m.replyTo = QStringLiteral("r@r.r\n");
        m.from = Identity::header(QString(200, QChar(0x4E2D)), QStringLiteral("a@a.a"));
        m.bcc = QString(1500, u'n') + " <d@d.d>";
        const QByteArray bytes = MIME::message(m);
        const QJsonObject read = readBack(bytes);
        QCOMPARE(read.value(QStringLiteral("defects")).toArray(), QJsonArray());
        // Maps a header name to its list of pairs, with the display name at 0 and the address at
        // 1.
        const QJsonObject addresses = read.value(QStringLiteral("addresses")).toObject();
        QCOMPARE(addresses.value(QStringLiteral("To")).toArray().size(), 30);
        QCOMPARE(addresses.value(QStringLiteral("To")).toArray().at(29).toArray().at(1).toString(), many.last());
        const QJsonArray cc = addresses.value(QStringLiteral("Cc")).toArray();
        // QCOMPARE leaves the test on failure, so the indexing below cannot run past a short list.
        QCOMPARE(cc.size(), 3);
        QCOMPARE(cc.at(1).toArray().at(0).toString(), QStringLiteral("Okafor, Ilse"));
        QCOMPARE(cc.at(2).toArray().at(0).toString(), QStringLiteral("Zoë Ünal"));
        QCOMPARE(cc.at(2).toArray().at(1).toString(), QStringLiteral("z@z.z"));
        // A long name needs several encoded words; Python keeps the blank between adjacent
        // words of a display name (its own long names read back the same way), our reader
        // drops it as RFC 2047 says.
        QCOMPARE(addresses.value(QStringLiteral("From")).toArray().at(0).toArray().at(0).toString().remove(u' '),
                 QString(200, QChar(0x4E2D)));
        QCOMPARE(Address::parse(MIMEParse::parse(bytes).header(QStringLiteral("from")).value_or(QString())).name,
                 QString(200, QChar(0x4E2D)));
        // The name has no blanks of its own, so removing them takes out just those the reader left
        // between words.
        QCOMPARE(addresses.value(QStringLiteral("Bcc")).toArray().at(0).toArray().at(0).toString().remove(u' '), QString(1500, u'n'));
        QCOMPARE(Address::parse(MIMEParse::parse(bytes).header(QStringLiteral("bcc")).value_or(QString())).name,
                 QString(1500, u'n'));
        QCOMPARE(addresses.value(QStringLiteral("Reply-To")).toArray().at(0).toArray().at(1).toString(), QStringLiteral("r@r.r"));
    }

    // An address or Content-ID too long for one line is refused, named in the sentence;
    // lists of any length fold between their addresses, so every line stays short.
    void refusesWhatCannotFitALine_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cid");
        QTest::addColumn<QString>("refusal"); // the start of the sentence, or empty
        // Comes to 2,012 characters with no place to fold, about twice what a line may hold.
        const QString longAddress = QString(2000, u'a') + QStringLiteral("@example.org");
        QStringList many;
        // Joined by bare commas, these make 2,089 characters, so the list has to fold although
        // there is no blank in it.
        for (int i = 0; i < 100; ++i)
            many.append(QStringLiteral("person%1@example.org").arg(i));
        QTest::newRow("bare address") << longAddress << "" << "The address \u201caaaa";
        QTest::newRow("named address") << "Ann <" + longAddress + ">" << "" << "The address \u201cAnn <aaaa";
        // The sentence must quote the entry at fault, not the first one in the list.
        QTest::newRow("among short ones") << "b@b.b, " + longAddress << "" << "The address \u201caaaa";
        QTest::newRow("long content id") << "b@b.b" << QString(1800, u'c') + "@example.org" << "The inline image \u201ccccc";
        QTest::newRow("long list") << many.join(u',') << "" << "";
        // Both values are long but fit: a display name can be split into several encoded words,
        // and a Content-ID line with 900 characters comes to 914 with its name and brackets.
        QTest::newRow("long name") << QString(1500, u'n') + " <d@d.d>" << QString(900, u'c') << "";
    }
    void refusesWhatCannotFitALine()
    {
        QFETCH(QString, to);
        QFETCH(QString, cid);
        QFETCH(QString, refusal);
        MIME::Message m = basic();
        m.to = to;
        if (!cid.isEmpty())
            m.inlines.append({cid, QStringLiteral("image/png"), QByteArray("png")});
        // An empty result means that the message can be written.
        const std::optional<QString> problem = MIME::unfit(m);
        if (!refusal.isEmpty()) {
            QVERIFY(problem);
            QVERIFY2(problem->startsWith(refusal) && problem->endsWith(QLatin1String("so the message was not sent.")),
                     qPrintable(*problem));
            // The address alone can be 2,000 characters, so the sentence has to quote a shortened
            // form.
            QVERIFY(problem->size() < 200);
            return;
        }
        QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
        // What unfit lets through must keep to the line limit when it is written.
        for (const QByteArray &line : MIME::message(m).split('\n'))
            QVERIFY2(line.size() <= 999, line.left(60).constData());
    }

    // Our own reader gets back the names this writer makes, long ones in sections included.
    void ownReaderGetsNamesBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("short") << QStringLiteral("résumé.pdf");
        // A euro sign takes nine characters as percent-encoded UTF-8, so this name comes to 895,
        // not far below the limit of a line.
        QTest::newRow("99 euro signs") << QString(99, QChar(0x20AC)) + ".pdf";
        QTest::newRow("2,000 ASCII characters") << QString(2000, u'f') + ".txt";
        QTest::newRow("quotes and a backslash") << QStringLiteral("a\"b\\c.txt");
    }
    void ownReaderGetsNamesBack()
    {
        QFETCH(QString, name);
        MIME::Message m = basic();
        m.attachments = {{name, "data"}};
        const ParsedMail read = MIMEParse::parse(MIME::message(m));
        // Checked first because at(0) needs an entry to exist.
        QCOMPARE(read.attachments.size(), 1);
        QCOMPARE(read.attachments.at(0).name, name);
        QCOMPARE(read.attachments.at(0).data, QByteArray("data"));
    }

    // The bytes themselves where readers are lenient: header order and the text-only ending.
    void headerOrderAndEnding()
    {
        MIME::Message m = basic();
        m.cc = QStringLiteral("c@c.c");
        m.bcc = QStringLiteral("d@d.d");
        m.replyTo = QStringLiteral("r@r.r");
        m.inReplyTo = QStringLiteral("<m1@x>");
        m.autoReply = true;
        m.body = QStringLiteral("x\n");
        // Dates go out in UTC, in the RFC 5322 form.
        m.date = QDateTime(QDate(2026, 12, 12), QTime(22, 5, 9), QTimeZone(3600));
        m.messageId = QStringLiteral("<id1@a.a>");
        // References appears although only inReplyTo was set, and the body ends with its own CRLF
        // and nothing after it.
        QCOMPARE(MIME::message(m),
                 QByteArray("From: a@a.a\r\nTo: b@b.b\r\nCc: c@c.c\r\nBcc: d@d.d\r\nSubject: s\r\n"
                            "Date: Sat, 12 Dec 2026 21:05:09 +0000\r\nMessage-ID: <id1@a.a>\r\nReply-To: r@r.r\r\n"
                            "In-Reply-To: <m1@x>\r\nReferences: <m1@x>\r\nAuto-Submitted: auto-replied\r\n"
                            "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                            "Content-Transfer-Encoding: 8bit\r\n\r\nx\r\n"));
    }

    // A reply's References: the parent's chain, then the id answered; nothing from the
    // chain but ids, and the answered id once.
    void referencesCarryTheChain_data()
    {
        QTest::addColumn<std::optional<QString>>("chain");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("no chain") << std::optional<QString>() << QByteArray("References: <m1@x>\r\n");
        QTest::newRow("chain") << std::optional<QString>("<a@x> <b@y>")
                               << QByteArray("References: <a@x>\r\n <b@y>\r\n <m1@x>\r\n");
        // The first id has nothing left of the @, and the second is 604 characters with its
        // brackets, which is dropped although a line could hold it. The third has a doubled @ and
        // is kept.
        QTest::newRow("no @ on the left, overlong") << std::optional<QString>("<@a> <" + QString(600, u'a') + "@b> <a@@b>")
                                                     << QByteArray("References: <a@@b>\r\n <m1@x>\r\n");
        // The tab and line break are a fold inside the old header. The answered id already ends
        // the chain and must not be added a second time.
        QTest::newRow("folded chain, answered id inside")
            << std::optional<QString>("<a@x>\r\n\t<m1@x>") << QByteArray("References: <a@x>\r\n <m1@x>\r\n");
        // The text between the two ids is not in angle brackets, so it is left out along with its
        // line break.
        QTest::newRow("a header smuggled in") << std::optional<QString>("<a@x>\r\nBcc: evil@z.org <b@y>")
                                              << QByteArray("References: <a@x>\r\n <b@y>\r\n <m1@x>\r\n");
    }
    void referencesCarryTheChain()
    {
        QFETCH(std::optional<QString>, chain);
        QFETCH(QByteArray, header);
        MIME::Message m = basic();
        m.inReplyTo = QStringLiteral("<m1@x>");
        m.references = chain;
        const QByteArray bytes = MIME::message(m);
        // Adding 2 keeps the CRLF of the last header, so the comparison below also works if
        // References comes last.
        const QByteArray head = bytes.left(bytes.indexOf("\r\n\r\n") + 2);
        // The leading CRLF ties the match to the start of a line, and the joined text requires
        // References to follow In-Reply-To directly.
        QVERIFY2(head.contains("\r\nIn-Reply-To: <m1@x>\r\n" + header), head.constData());
        QVERIFY(!head.contains("Bcc"));
    }

    void uploadBody()
    {
        // The boundary is passed in, which makes the output fixed and lets it be compared byte for
        // byte. The JSON part comes first, then the raw message unchanged, then the closing
        // boundary with its two extra dashes.
        const QByteArray body = MIME::related(QJsonObject{{QStringLiteral("threadId"), QStringLiteral("t1")}}, "RAW", QStringLiteral("R"));
        QCOMPARE(body, QByteArray("--R\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n{\"threadId\":\"t1\"}\r\n"
                                  "--R\r\nContent-Type: message/rfc822\r\n\r\nRAW\r\n--R--\r\n"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestMIMEWriter)
#include "tst_mimewriter.moc"
