#include "model/MCPPlain.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestPlain : public QObject {
    Q_OBJECT

private slots:
    void plain_data();
    void plain();
    void hostileInputStaysCheap();
};

void TestPlain::plain_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");

    QTest::newRow("paragraphs") << "<p>Hello</p><p>World</p>" << "Hello\nWorld";
    QTest::newRow("head removed without case") << "<HEAD><TITLE>x</TITLE></HEAD>Body" << "Body";
    QTest::newRow("unclosed head stays") << "<head><title>x</title>Body" << "x Body";
    QTest::newRow("closing tag names the same element") << "<script>a</style>b</script>c" << "c";
    QTest::newRow("style over lines") << "<style type=x>\np {}\n</Style>text" << "text";
    QTest::newRow("every br") << "Line one<br/>Line two<BR >three" << "Line one\nLine two\nthree";
    QTest::newRow("four line feeds become one empty line") << "<div>a</div>\n\n\n\n<div>b</div>" << "a\n\nb";
    QTest::newRow("only four entities") << "A&amp;B &lt;tag&gt;" << "A&B &lt;tag&gt;";
    QTest::newRow("cells become spaces") << "<td>one</td><td>two</td>" << "one two";
    QTest::newRow("headings and items end lines") << "<h2>T</h2><ul><li>a</li><li>b</li></ul>" << "T\na\nb";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("tags only") << "<div><span></span></div>" << "";
    QTest::newRow("runs of tabs and spaces") << "a\t\t b  \tc" << "a b c";
    QTest::newRow("spaces around line breaks") << "a \t<br>  b" << "a\nb";
    QTest::newRow("any white space trimmed at the ends") << u"\u00a0\r\n<p>a\u00a0 b</p>\u2003"_s << u"a\u00a0 b"_s;
    QTest::newRow("carriage returns break runs of line feeds") << "a\n\r\n\r\nb" << "a\n\r\n\r\nb";
}

void TestPlain::plain()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(MCP::plain(html), text);
}

// A backtracking pattern rescans the rest of the text from every unclosed opening;
// these would take minutes that way, and the test's time limit catches it.
void TestPlain::hostileInputStaysCheap()
{
    const QString megabyte = u"<p>words and words</p>"_s.repeated(50000);
    QCOMPARE(MCP::plain(u"<style>"_s + megabyte).left(16), u"words and words\n"_s);
    QCOMPARE(MCP::plain(u"<script>x</script>"_s + u"<script "_s.repeated(100000) + u">"_s), u""_s);
    const QString openings = u"<script><head><style>"_s.repeated(50000) + u"</head>tail"_s;
    QCOMPARE(MCP::plain(openings), u"tail"_s);
}

QTEST_GUILESS_MAIN(TestPlain)
#include "tst_plain.moc"
