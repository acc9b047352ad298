/*
 * Compares the complete text that MCP::plain returns for small pieces of HTML, so tag removal,
 * reference decoding and blank handling are checked together. plain_data supplies the rows and
 * plain runs once for each of them, which means a new case needs only a new row. A separate slot
 * feeds in inputs of about a million characters, where the running time matters as much as the
 * result.
 */
#include "model/MCPPlain.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestPlain : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this with plain() through the _data suffix; renaming one of them alone breaks
    // the link.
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
    // Without a closing head tag only the tags themselves go, so the title's text survives.
    QTest::newRow("unclosed head stays") << "<head><title>x</title>Body" << "x Body";
    // The stray </style> must not end the script, or b would show up in the result.
    QTest::newRow("closing tag names the same element") << "<script>a</style>b</script>c" << "c";
    QTest::newRow("style over lines") << "<style type=x>\np {}\n</Style>text" << "text";
    QTest::newRow("every br") << "Line one<br/>Line two<BR >three" << "Line one\nLine two\nthree";
    QTest::newRow("four line feeds become one empty line") << "<div>a</div>\n\n\n\n<div>b</div>" << "a\n\nb";
    QTest::newRow("escaped text in pre") << "<pre>a &lt; b</pre>" << "a < b";
    QTest::newRow("escaped angle brackets") << "A&amp;B &lt;tag&gt;" << "A&B <tag>";
    QTest::newRow("an address in a plain-text body") << "<pre>Ann &lt;ann@example.org> wrote:</pre>"
                                                     << "Ann <ann@example.org> wrote:";
    QTest::newRow("named references") << "It&rsquo;s caf&eacute; &ndash; more&hellip;" << u"It\u2019s caf\u00e9 \u2013 more\u2026"_s;
    // The last number has no semicolon and ends the input, yet it is still decoded.
    QTest::newRow("decimal and hex") << "&#8217;&#x2019;&#X2019;&#233" << u"\u2019\u2019\u2019\u00e9"_s;
    QTest::newRow("outside the basic plane") << "&#x1F600;&#128512;&fopf;" << u"\U0001F600\U0001F600\U0001D557"_s;
    QTest::newRow("two code points") << "&NotEqualTilde;" << u"\u2242\u0338"_s;
    // A second decoding pass would turn the first result, &lt;, into a bare angle bracket.
    QTest::newRow("decoded once") << "&amp;lt; &amp;quot; &amp;#38;" << "&lt; &quot; &#38;";
    // No reference is called notit, so the known beginning &not is decoded and "it;" stays as
    // text.
    QTest::newRow("names older pages write without semicolon") << "&copy 2026 &notit;" << u"\u00a9 2026 \u00acit;"_s;
    QTest::newRow("ampersands that are not references") << "AT&T Q&A & &; &#; &#x; &unknown;" << "AT&T Q&A & &; &#; &#x; &unknown;";
    // 150 and 146 are read as Windows-1252 bytes; 129 has no character there and stays U+0081.
    QTest::newRow("windows-1252 numbers") << "&#150;&#146;&#129;" << u"\u2013\u2019\u0081"_s;
    // Zero, a surrogate, a number above U+10FFFF and one too big for 32 bits each give one
    // replacement character.
    QTest::newRow("impossible numbers") << "&#0;&#xD800;&#x110000;&#99999999999;" << u"\ufffd\ufffd\ufffd\ufffd"_s;
    // Tags have to be removed before references are decoded, otherwise this text would vanish as a
    // script.
    QTest::newRow("a decoded tag stays text") << "&lt;script&gt;x&lt;/script&gt;" << "<script>x</script>";
    QTest::newRow("preformatted blanks kept") << "<p>Code:</p><pre>  if (a &lt; b)\n\t  go();\n    done</pre><p>end</p>"
                                              << "Code:\n  if (a < b)\n\t  go();\n    done\nend";
    // The line feed right after the opening tag is dropped, but the four blanks behind it stay.
    QTest::newRow("first line of a pre keeps its indent") << "<PRE class=x>\n    indented\n</PRE>" << "    indented";
    QTest::newRow("tags inside pre leave no blank") << "<pre><b>x</b>  <i>y</i></pre>" << "x  y";
    QTest::newRow("blanks from references in pre") << "<pre>&#32;&#32;a&nbsp;b</pre>" << u"  a\u00a0b"_s;
    QTest::newRow("blanks outside pre still collapse") << "<div>  a   b</div><pre> c</pre> d   e" << "a b\n c\nd e";
    // Leading blanks survive here because they belong to a pre; outside one, the ends are trimmed.
    QTest::newRow("unclosed pre runs to the end") << "<pre>  a\n  b" << "  a\n  b";
    QTest::newRow("presentation is no pre") << "<presentation>  a  </presentation>" << "a";
    QTest::newRow("plain text with angle brackets") << "a < b, x <= y >= z" << "a < b, x <= y >= z";
    QTest::newRow("a lone ampersand") << "Tom & Jerry" << "Tom & Jerry";
    QTest::newRow("line ends become LF") << "<pre>one\r\ntwo\rthree</pre>" << "one\ntwo\nthree";
    QTest::newRow("cells become spaces") << "<td>one</td><td>two</td>" << "one two";
    QTest::newRow("headings and items end lines") << "<h2>T</h2><ul><li>a</li><li>b</li></ul>" << "T\na\nb";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("tags only") << "<div><span></span></div>" << "";
    QTest::newRow("runs of tabs and spaces") << "a\t\t b  \tc" << "a b c";
    QTest::newRow("spaces around line breaks") << "a \t<br>  b" << "a\nb";
    // The no-break space inside the text stays and is not folded into the blank after it.
    QTest::newRow("any white space trimmed at the ends") << u"\u00a0\r\n<p>a\u00a0 b</p>\u2003"_s << u"a\u00a0 b"_s;
    QTest::newRow("carriage returns end lines too") << "a\n\r\n\r\nb" << "a\n\nb";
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
    // The style is never closed, so its content counts as text; 16 characters are the 15 of the
    // first paragraph plus its line feed.
    QCOMPARE(MCP::plain(u"<style>"_s + megabyte).left(16), u"words and words\n"_s);
    QCOMPARE(MCP::plain(u"<script>x</script>"_s + u"<script "_s.repeated(100000) + u">"_s), u""_s);
    // Only head is ever closed, at the very end, so a search for the end of a script or style
    // finds nothing from any of the openings.
    const QString openings = u"<script><head><style>"_s.repeated(50000) + u"</head>tail"_s;
    QCOMPARE(MCP::plain(openings), u"tail"_s);
}

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPlain)
#include "tst_plain.moc"
