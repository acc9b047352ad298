// The printable page of a message: its header escaped (it comes from received mail), the
// body as given, and the policy that keeps a page with blocked images off the network.
#include "system/Printer.h"

#include <QTest>

// page_data() fills the table and QTest calls page() once per row, pairing the two by name. Each
// row lists text the page must contain and text it must lack, so a new case is just a new row. The
// sender address and the date are the same for every row and are set in page().
class TestPrintPage : public QObject {
    Q_OBJECT

private slots:
    void fixedParts()
    {
        // Exact character counts: a change of a single character in either constant that alters
        // its length fails here, so the number has to be updated along with the text.
        QCOMPARE(Printer::policyTag.size(), 152);
        QCOMPARE(Printer::styleBlock.size(), 454);
        QCOMPARE(Printer::styleBlock.count(u'\n'), 4);
        // The subject follows the style block directly, as the row "the policy comes first"
        // expects, so a trailing newline would end up inside the heading.
        QVERIFY(!Printer::styleBlock.endsWith(u'\n'));
    }

    void page_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("fromName");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("blockRemote");
        QTest::addColumn<QStringList>("contains");
        QTest::addColumn<QStringList>("lacks");

        const QString body = QStringLiteral("<p>Body</p>");
        QTest::newRow("the self-check's message")
            << "Q&A <script>" << "Ilse <Okafor>" << "team@print.example" << "" << body << true
            << QStringList{"<h1>Q&amp;A &lt;script&gt;</h1>", "<b>From:</b> Ilse &lt;Okafor&gt; &lt;ilse@okafor.example&gt;<br>",
                           "<b>To:</b> team@print.example", "June 1</div><p>Body</p>", "Content-Security-Policy"}
            << QStringList{"<script>", "<b>Cc:</b>"};
        // With no sender name the address stands alone, without angle brackets. Quotation marks in
        // a recipient stay as they are; only & and the angle brackets are replaced.
        QTest::newRow("recipients and date escaped too")
            << "Hi" << "" << "\"A & B\" <ab@x.example>" << "<c@x.example>" << body << false
            << QStringList{"<b>From:</b> ilse@okafor.example<br>", "<b>To:</b> \"A &amp; B\" &lt;ab@x.example&gt;",
                           "<br><b>Cc:</b> &lt;c@x.example&gt;<br><b>Date:</b> June 1</div>"}
            << QStringList{"Content-Security-Policy"};
        QTest::newRow("no recipients: the sender, then the date")
            << "Hi" << "Ilse" << "" << "" << body << false
            << QStringList{"<b>From:</b> Ilse &lt;ilse@okafor.example&gt;<br><b>Date:</b> June 1</div>"}
            << QStringList{"<b>To:</b>", "<b>Cc:</b>"};
        // One unbroken run of text pins the order. A policy given in a meta tag governs only what
        // comes after it, so nothing may slip in before it.
        QTest::newRow("the policy comes first")
            << "Hi" << "Ilse" << "" << "" << body << true
            << QStringList{"<html><head>" + Printer::policyTag + Printer::styleBlock + "Hi</h1>\n<b>From:</b> "}
            << QStringList{};
        // The subject is plain text, so an "&amp;" already in it is escaped once more and becomes
        // "&amp;amp;". The body is HTML already, and its "&amp;" must come through unchanged.
        QTest::newRow("the body is never escaped, the subject always")
            << "Tom &amp; Jerry" << "Ilse" << "" << "" << "<p>Fish &amp; chips</p>" << false
            << QStringList{"<h1>Tom &amp;amp; Jerry</h1>", "</div><p>Fish &amp; chips</p></body></html>"}
            << QStringList{};
        QTest::newRow("no subject")
            << "" << "Ilse" << "" << "" << body << false
            << QStringList{"<h1>(no subject)</h1>"}
            << QStringList{};
    }
    void page()
    {
        QFETCH(QString, subject);
        QFETCH(QString, fromName);
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(QString, html);
        QFETCH(bool, blockRemote);
        QFETCH(QStringList, contains);
        QFETCH(QStringList, lacks);
        Mail mail;
        mail.subject = subject;
        mail.fromName = fromName;
        mail.fromEmail = QStringLiteral("ilse@okafor.example");
        mail.to = to;
        mail.cc = cc;
        const QString page = Printer::page(mail, html, QStringLiteral("June 1"), blockRemote);
        QVERIFY(page.startsWith(QLatin1String("<html><head>")));
        QVERIFY(page.endsWith(QLatin1String("</body></html>")));
        for (const QString &text : contains)
            QVERIFY2(page.contains(text), qPrintable(text + QStringLiteral("\n in \n") + page));
        for (const QString &text : lacks)
            QVERIFY2(!page.contains(text), qPrintable(text));
        // The title has its own fallback: an empty subject gives "Message" here but "(no subject)"
        // in the heading. It is also not escaped, so "Q&A <script>" comes back as it was.
        QCOMPARE(Printer::title(mail), subject.isEmpty() ? QStringLiteral("Message") : subject);
    }
};

QTEST_GUILESS_MAIN(TestPrintPage)
#include "tst_printpage.moc"
