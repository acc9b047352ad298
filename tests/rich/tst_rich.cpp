/*
 * Checks the rich text of drafts on its way between QTextDocument, HTML, MIME and files. Builder
 * makes house-style documents piece by piece, and the tables compare the HTML that Rich::html()
 * writes from them or from HTML read with Rich::from(). The function given to Rich::html()
 * supplies the source of each image, so a test can ask for a short fixed name, a data URL or just
 * a record of what was loaded. The later tests take a Draft with both plain and rich text through
 * sending, saving and a change of signature.
 */
#include "gmail/MIME.h"
#include "model/Draft.h"
#include "model/MIMEParse.h"
#include "model/SavedDraft.h"
#include "platform/Paths.h"
#include "rich/Rich.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

// Lets RichText be a column type, so that html_data() can store documents that html() fetches.
Q_DECLARE_METATYPE(RichText)

namespace {

// Encoded image bytes of a known size. Tests tell images apart by that size after decoding, since
// they don't compare pixels.
QByteArray png(int width, int height, QColor color = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, because a buffer has no file name to take it from.
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray jpeg(int width, int height)
{
    // A format without alpha, which JPEG cannot store.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Builds house-style text run by run; "\n" starts a paragraph with the current list kind.
struct Builder {
    // Owned by the builder until done() hands it over. It has to be declared before the cursor,
    // which is made from it.
    std::unique_ptr<QTextDocument> document = RichText().copy();
    QTextCursor cursor{document.get()};
    // The kind for paragraphs that a later "\n" starts. Assigning it leaves the current paragraph
    // as it is; inList() changes both.
    Rich::ListKind list = Rich::ListKind::none;

    // The first piece continues the current paragraph and each further one opens a new block:
    // "a\nb" adds a here and b below. List markers such as "\t•\t" are ordinary text that the
    // caller writes; the list kind sets only the paragraph format.
    Builder &add(const QString &text, QTextCharFormat format = Rich::attributes())
    {
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype n = 0; n < lines.size(); ++n) {
            if (n > 0)
                cursor.insertBlock(list == Rich::ListKind::none ? Rich::paragraphStyle() : Rich::listStyle(list), format);
            cursor.insertText(lines.at(n), format);
        }
        return *this;
    }
    Builder &bold(const QString &text)
    {
        QTextCharFormat format = Rich::attributes();
        format.setFontWeight(QFont::Bold);
        return add(text, format);
    }
    Builder &link(const QString &text, const QString &href)
    {
        QTextCharFormat format = Rich::attributes();
        format.setAnchor(true);
        format.setAnchorHref(href);
        return add(text, format);
    }
    // addImage() puts the data into the document and returns the format that refers to it. A width
    // of 0 leaves that format as it came; any larger one is set as the display width, without
    // touching the image data.
    Builder &image(const QByteArray &data, double width = 0)
    {
        QTextImageFormat format = Rich::addImage(*document, data);
        if (width > 0)
            format.setWidth(width);
        cursor.insertImage(format);
        return *this;
    }
    Builder &inList(Rich::ListKind kind)
    {
        list = kind;
        cursor.setBlockFormat(kind == Rich::ListKind::none ? Rich::paragraphStyle() : Rich::listStyle(kind));
        return *this;
    }
    // Moves the document out, so the builder must not be used afterwards.
    RichText done() { return RichText(std::move(document)); }
};

// Ignores the data, so the expected HTML can name an image by its type alone and doesn't depend on
// how Qt encodes it.
QString cidSource(const QByteArray &, const QString &type)
{
    return QStringLiteral("cid:x-") + type;
}

} // namespace

class TestRich : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other tests. Files that Rich writes, such as signature images, then go
    // to the temporary folder and not to the user's own.
    void initTestCase()
    {
        Paths::redirect(m_home.path());
    }

    void html_data()
    {
        QTest::addColumn<RichText>("text");
        QTest::addColumn<QString>("html");
        QTest::newRow("empty") << RichText() << QString();
        QTest::newRow("one empty line") << Rich::plain(QStringLiteral("\n")) << QStringLiteral("<div><br></div>");
        QTest::newRow("final line break starts nothing")
            << Rich::plain(QStringLiteral("a\n")) << QStringLiteral("<div>a</div>");
        // HTML folds runs of spaces, so plain and non-breaking spaces alternate: three become
        // space, &nbsp;, space. The trailing space of the "-- " line also has to survive. U+2028
        // breaks the line inside a paragraph and becomes <br>, not a new div.
        QTest::newRow("spaces") << Rich::plain(QStringLiteral("-- \na  b   c\u2028d"))
                                << QStringLiteral("<div>--&nbsp;</div><div>a &nbsp;b &nbsp; c<br>d</div>");
        QTest::newRow("escapes") << Rich::plain(QStringLiteral("<a> & \"q\" 'x'"))
                                 << QStringLiteral("<div>&lt;a&gt; &amp; &quot;q&quot; 'x'</div>");
        QTest::newRow("link with &") << Builder().link(QStringLiteral("site"), QStringLiteral("https://h/?a=1&b=2")).done()
                                     << QStringLiteral("<div><a href=\"https://h/?a=1&amp;b=2\">site</a></div>");
        Builder lists;
        lists.inList(Rich::ListKind::bullet).add(QStringLiteral("\t•\tone\n\t•\ttwo"));
        // Set before the text that starts with "\n", so the next paragraph is the first decimal
        // one and closes the <ul>. Markers are dropped from the HTML, but the paragraph format
        // decides what an item is: a line without a marker is still one, and a marker alone gives
        // an empty one.
        lists.list = Rich::ListKind::decimal;
        lists.add(QStringLiteral("\n\t1.\tthree\nno marker"));
        lists.list = Rich::ListKind::decimal;
        lists.add(QStringLiteral("\n\t1.\t"));
        QTest::newRow("lists") << lists.done()
                               << QStringLiteral("<ul><li>one</li><li>two</li></ul><ol><li>three</li><li>no marker</li><li></li></ol>");
        QTextCharFormat boldItalic = Rich::attributes();
        boldItalic.setFontWeight(QFont::Bold);
        boldItalic.setFontItalic(true);
        // A link's underline is not written as <u>, as the expected HTML shows; the same underline
        // without a link is.
        QTextCharFormat underlinedLink = Rich::attributes();
        underlinedLink.setFontUnderline(true);
        underlinedLink.setAnchor(true);
        underlinedLink.setAnchorHref(QStringLiteral("mailto:a@b"));
        QTextCharFormat underlined = Rich::attributes();
        underlined.setFontUnderline(true);
        QTest::newRow("formatting") << Builder()
                                           .add(QStringLiteral("bi"), boldItalic)
                                           .add(QStringLiteral("l"), underlinedLink)
                                           .add(QStringLiteral("u"), underlined)
                                           .done()
                                    << QStringLiteral("<div><i><b>bi</b></i><a href=\"mailto:a@b\">l</a><u>u</u></div>");
        // An image without a width gets no width attribute, 19.5 is rounded to 20, and data that
        // is no image leaves nothing in the HTML.
        QTest::newRow("images") << Builder().image(png(10, 5)).image(png(20, 5), 19.5).image("not an image").done()
                                << QStringLiteral("<div><img src=\"cid:x-image/png\" alt=\"\"><img src=\"cid:x-image/png\" width=\"20\" alt=\"\"></div>");
    }

    void html()
    {
        QFETCH(RichText, text);
        QFETCH(QString, html);
        QCOMPARE(Rich::html(text, cidSource), html);
    }

    // A saved draft must not grow or change on every save: after one pass through the
    // reader, writing and reading again gives the same HTML.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("once"); // the first pass, where it is fixed
        const QString image = Rich::dataURL(png(600, 300), QStringLiteral("image/png"));
        QTest::newRow("empty div") << QStringLiteral("<div></div>") << QString();
        QTest::newRow("div with br") << QStringLiteral("<div>a</div><div><br></div><div>b</div>")
                                     << QStringLiteral("<div>a</div><div><br></div><div>b</div>");
        // A single &nbsp; between two words becomes a plain space. In a run, and at the end of the
        // paragraph, it stays, because a plain space would be lost there.
        QTest::newRow("nbsp runs") << QStringLiteral("<div>two&nbsp;words a &nbsp; &nbsp;b&nbsp;</div>")
                                   << QStringLiteral("<div>two words a &nbsp; &nbsp;b&nbsp;</div>");
        QTest::newRow("list at the end") << QStringLiteral("<div>x</div><ul><li>one</li><li>two</li></ul>")
                                         << QStringLiteral("<div>x</div><ul><li>one</li><li>two</li></ul>");
        QTest::newRow("numbered list") << QStringLiteral("<ol><li>a</li><li><b>b</b></li></ol><div>c</div>")
                                       << QStringLiteral("<ol><li>a</li><li><b>b</b></li></ol><div>c</div>");
        // An image with no width is fitted while reading: 600 pixels wide becomes 480. The next
        // row gives a width of 100, which is kept.
        QTest::newRow("image") << QStringLiteral("<div>see <img src=\"%1\"></div>").arg(image)
                               << QStringLiteral("<div>see <img src=\"cid:x-image/png\" width=\"480\" alt=\"\"></div>");
        QTest::newRow("sized image") << QStringLiteral("<div><img src=\"%1\" width=\"100\" alt=\"\"></div>").arg(image)
                                     << QStringLiteral("<div><img src=\"cid:x-image/png\" width=\"100\" alt=\"\"></div>");
        QTest::newRow("link with &") << QStringLiteral("<div><a href=\"https://h/?a=1&amp;b=2\">a &amp; b</a></div>")
                                     << QStringLiteral("<div><a href=\"https://h/?a=1&amp;b=2\">a &amp; b</a></div>");
        // Size, colours and font family are dropped. Bold given as a style comes back as <b>, and
        // the <p> becomes a <div>.
        QTest::newRow("styled paste") << QStringLiteral("<p style=\"font-size:30pt;color:red;background:yellow;font-family:serif\">"
                                                        "<span style=\"font-weight:bold\">big</span> <i>it</i></p>")
                                      << QStringLiteral("<div><b>big</b> <i>it</i></div>");
    }

    void roundTrip()
    {
        QFETCH(QString, html);
        QFETCH(QString, once);
        // Data URLs carry the image bytes inside the HTML, so the second reading has the images
        // too. With cidSource it would find only names, which is why that one serves just for the
        // fixed text below.
        const QString first = Rich::html(Rich::from(html), Rich::dataURL);
        QCOMPARE(Rich::html(Rich::from(first), Rich::dataURL), first);
        QCOMPARE(Rich::html(Rich::from(html), cidSource), once);
    }

    void readBack()
    {
        const RichText list = Rich::from(QStringLiteral("<ul><li>one</li><li>two</li></ul>"));
        QCOMPARE(list.string(), QStringLiteral("\t•\tone\n\t•\ttwo"));
        const QTextBlockFormat item = list.document().begin().blockFormat();
        QCOMPARE(Rich::listKind(item), Rich::ListKind::bullet);
        // The marker's two tabs need these two stops: the first puts the bullet at 10, the second
        // puts the text at 28, so items line up whatever the width of the marker.
        QCOMPARE(item.tabPositions().size(), 2);
        QCOMPARE(item.tabPositions().at(0).position, 10.0);
        QCOMPARE(item.tabPositions().at(1).position, 28.0);
        QCOMPARE(Rich::from(QStringLiteral("<div>a&nbsp;b</div>")).string(), QStringLiteral("a b"));

        // Fonts, colours and backgrounds become the house style; bold stays.
        const RichText styled = Rich::from(QStringLiteral("<span style=\"font-size:30pt;color:red;background:yellow;"
                                                          "font-family:serif;font-weight:bold\">x</span>"));
        // The first fragment of the first block, which holds the "x" with the format that reading
        // gave it.
        const QTextCharFormat format = styled.document().begin().begin().fragment().charFormat();
        QCOMPARE(format.font().pointSizeF(), Rich::baseSize());
        QVERIFY(format.font().bold());
        QVERIFY(!format.hasProperty(QTextFormat::BackgroundBrush));
        QVERIFY(format.foreground().color() != QColor(Qt::red));
        // No colour of its own at all: the editor's, which follows light and dark.
        QVERIFY(!format.hasProperty(QTextFormat::ForegroundBrush));
    }

    // Stored HTML is written by other processes too: it may show its own inline images
    // and the user's signature images, and load nothing else.
    void loadsNoOutsideResource()
    {
        // Lies in the test's home but not in the signatures folder. It is 8 pixels wide and the
        // signature image 9, so the widths show which of them was loaded.
        const QString outside = m_home.filePath(QStringLiteral("secret.png"));
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png(8, 8));
        file.close();
        const QString signature = Rich::signatureFile(png(9, 9, Qt::green), QStringLiteral("image/png"), QStringLiteral("me@x"));
        // Five sources: the outside file as URL and as bare path, a web address, the signature
        // file, and a path that begins with the signatures folder but climbs out through "..".
        // Passing all values to one arg() call fills the places in one go, so a percent sign in a
        // path is not taken for a place.
        const QString html = QStringLiteral("<div><img src=\"%1\"><img src=\"%2\"><img src=\"http://127.0.0.1:9/t.png\">"
                                            "<img src=\"%3\"><img src=\"%4/../secret.png\"></div>")
                                 .arg(QUrl::fromLocalFile(outside).toString(), outside,
                                      QUrl::fromLocalFile(signature).toString(), QUrl::fromLocalFile(Rich::signaturesFolder()).toString());
        QStringList types;
        // Called for each image that is written. An image that was not loaded never gets here, so
        // the list must hold the signature alone.
        Rich::html(Rich::from(html), [&](const QByteArray &data, const QString &type) {
            types.append(type + QLatin1Char(' ') + QString::number(QImage::fromData(data).width()));
            return QString();
        });
        QCOMPARE(types, QStringList{QStringLiteral("image/png 9")});
    }

    void resized_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("type");
        // Scaled to the limit of 400 with its proportions kept: 1000 by 500 becomes 400 by 200,
        // and it remains a JPEG. The PNG below the limit is not enlarged.
        QTest::newRow("wide JPEG") << jpeg(1000, 500) << 400 << 200 << QStringLiteral("image/jpeg");
        QTest::newRow("small PNG kept") << png(200, 100) << 200 << 100 << QStringLiteral("image/png");
        QTest::newRow("no image") << QByteArray("nope") << 0 << 0 << QString();
    }

    void resized()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, type);
        const std::optional<Rich::Image> out = Rich::resized(input, 400);
        QCOMPARE(bool(out), !type.isEmpty());
        // Without a result there is nothing more to compare, and out must not be dereferenced.
        if (!out)
            return;
        QCOMPARE(out->type, type);
        const QImage image = QImage::fromData(out->data);
        QCOMPARE(image.size(), QSize(width, height));
    }

    void fitting()
    {
        Builder b;
        b.image(png(1200, 600)).image(png(300, 30)).image(png(1000, 10), 50);
        RichText text = b.done();
        std::unique_ptr<QTextDocument> doc = text.copy();
        // Works on the document in place. 1200 by 600 is cut to 480 by 240, and 300 by 30 gets its
        // natural size. The image with a width of 50 keeps it, and its height stays 0, meaning not
        // set.
        Rich::fitImages(*doc);
        QList<QSizeF> sizes;
        for (auto it = doc->begin().begin(); !it.atEnd(); ++it) {
            const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
            // Qt joins neighbouring images of equal format into one fragment with one character
            // per image, so the length is the number of images.
            for (int n = 0; n < it.fragment().length(); ++n)
                sizes.append(QSizeF(f.width(), f.height()));
        }
        QCOMPARE(sizes, (QList<QSizeF>{{480, 240}, {300, 30}, {50, 0}}));
    }

    void signatureFiles()
    {
        const QByteArray bytes = png(5, 5);
        const QString path = Rich::signatureFile(bytes, QStringLiteral("image/png"), QStringLiteral("a/b@x"));
        // The slash in the account name becomes "_", so the name stays one folder and does not
        // open another below it.
        QVERIFY(path.startsWith(Rich::signaturesFolder() + QStringLiteral("/a_b@x/")));
        QVERIFY(QRegularExpression(QStringLiteral("/[0-9a-f]{24}\\.png$")).match(path).hasMatch());
        // The same bytes for the same account give the same path, so a repeated call adds no
        // second file.
        QCOMPARE(Rich::signatureFile(bytes, QStringLiteral("image/png"), QStringLiteral("a/b@x")), path);
        // The ending follows the type passed in, not the data: these are PNG bytes, and the file
        // still ends in .jpg.
        QVERIFY(Rich::signatureFile(bytes, QStringLiteral("image/jpeg"), QStringLiteral("a")).endsWith(QStringLiteral(".jpg")));
        // A file cut short is written again rather than kept for good.
        QFile cut(path);
        QVERIFY(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cut.write(bytes.left(10));
        cut.close();
        Rich::signatureFile(bytes, QStringLiteral("image/png"), QStringLiteral("a/b@x"));
        QVERIFY(cut.open(QIODevice::ReadOnly));
        QCOMPARE(cut.readAll(), bytes);
    }

    // The scale is held between 0.85 and 1.4 and multiplied by the base size of 14.5: 0.5 gives
    // 14.5 * 0.85 = 12.325, and 2.0 gives 14.5 * 1.4 = 20.3.
    void textScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("size");
        QTest::newRow("small") << 0.5 << 12.325;
        QTest::newRow("default") << 1.0 << 14.5;
        QTest::newRow("large") << 2.0 << 20.3;
    }

    void textScale()
    {
        QFETCH(double, scale);
        QFETCH(double, size);
        Rich::setTextScale(scale);
        QCOMPARE(Rich::plain(QStringLiteral("x")).document().begin().begin().fragment().charFormat().font().pointSizeF(), size);
        // The scale holds for the whole process, so it goes back to 1.0 for the tests that follow.
        Rich::setTextScale(1.0);
    }

    // Two inline images through the MIME writer and reader: the HTML's cid: sources are
    // the Content-IDs of the two related parts.
    void htmlPartsThroughMIME()
    {
        Draft d;
        d.from = QStringLiteral("me@x.org");
        d.to = QStringLiteral("you@y.org");
        d.subject = QStringLiteral("Pictures");
        RichText rich = Builder().add(QStringLiteral("one ")).image(png(40, 20)).add(QStringLiteral(" two ")).image(jpeg(30, 30)).done();
        // The body has to be the plain text of the same document. htmlParts() uses the rich text
        // only while the two agree, as formattedAndSaved() shows.
        d.body = rich.string();
        d.rich = rich;
        d.quote = QStringLiteral("> <hey>\n> there");
        const Draft::HtmlParts parts = d.htmlParts();
        QCOMPARE(parts.inlines.size(), 2);
        QVERIFY(parts.html.startsWith(QStringLiteral("<div dir=\"ltr\" style=\"font-family:")));
        // The quote is plain text, so its markup characters are escaped and its line breaks become
        // <br>.
        QVERIFY(parts.html.contains(QStringLiteral("<br><div class=\"gmail_quote\" style=\"color:#666\">&gt; &lt;hey&gt;<br>&gt; there</div></div>")));
        const QRegularExpression cid(QStringLiteral("^img[12]\\.[0-9A-F]{8}@tidewick$"));
        for (const auto &image : parts.inlines)
            QVERIFY2(cid.match(image.cid).hasMatch(), qPrintable(image.cid));
        QCOMPARE(parts.inlines.at(1).type, QStringLiteral("image/jpeg"));
        // Each call makes new content IDs. The HTML and the images of one message therefore have
        // to come from the same call, as they do below.
        QVERIFY(d.htmlParts().inlines.at(0).cid != parts.inlines.at(0).cid);

        MIME::Message m;
        m.from = d.from;
        m.to = d.to;
        m.subject = d.subject;
        m.body = d.outgoing();
        m.html = parts.html;
        for (const auto &image : parts.inlines)
            m.inlines.append({image.cid, image.type, image.data});
        const QByteArray raw = MIME::message(m);
        const ParsedMail parsed = MIMEParse::parse(raw);
        QVERIFY(parsed.html);
        QStringList sources;
        const QRegularExpression src(QStringLiteral("src=\"cid:([^\"]*)\""));
        for (auto it = src.globalMatch(*parsed.html); it.hasNext();)
            sources.append(it.next().captured(1));
        QCOMPARE(sources.size(), 2);
        // The header puts the ID in angle brackets, while the HTML source has it bare after
        // "cid:".
        for (const QString &c : sources)
            QVERIFY2(raw.contains(QByteArray("Content-ID: <") + c.toLatin1() + ">"), qPrintable(c));
        // Images shown inside the text must not be listed as attachments as well.
        QVERIFY(parsed.attachments.isEmpty());
    }

    void formattedAndSaved()
    {
        Draft d;
        RichText rich = Builder().bold(QStringLiteral("Hi")).image(png(30, 10)).done();
        d.rich = rich;
        d.body = rich.string();
        QVERIFY(d.htmlParts().html.contains(QStringLiteral("<b>Hi</b>")));
        // Saved and reopened with its image.
        const Draft back = SavedDraft(d).draft(std::nullopt, std::nullopt);
        // The way through SavedDraft must keep the formatted text as well as the plain one, image
        // included.
        QVERIFY(back.rich);
        QCOMPARE(back.body, d.body);
        QCOMPARE(back.htmlParts().inlines.size(), 1);
        // Plain text set elsewhere wins over the stale copy.
        d.body = QStringLiteral("Changed");
        // The body no longer matches the text of d.rich, so the HTML is built from "Changed"
        // alone. Bold and images of the older text must not be sent with it.
        const Draft::HtmlParts plain = d.htmlParts();
        QVERIFY(!plain.html.contains(QStringLiteral("<b>")));
        QVERIFY(plain.inlines.isEmpty());
    }

    void swapSignature()
    {
        Draft d;
        QTextCharFormat bold = Rich::attributes();
        bold.setFontWeight(QFont::Bold);
        // The bold H stands outside the signature block, so it shows whether the swap replaces
        // just the end of the document or rebuilds all of it from plain text.
        d.rich = Builder().add(QStringLiteral("H"), bold).add(QStringLiteral("i\n\n-- \nA")).done();
        d.body = d.rich->string();
        d.swapSignature(QStringLiteral("A"), QStringLiteral("B"), Builder().bold(QStringLiteral("B")).done());
        QCOMPARE(d.body, QStringLiteral("Hi\n\n-- \nB"));
        QVERIFY(d.richInStep());
        QCOMPARE(Rich::html(*d.rich), QStringLiteral("<div><b>H</b>i</div><div><br></div><div>--&nbsp;</div><div><b>B</b></div>"));
        // Edited away from the block: untouched, rich included.
        d.body = QStringLiteral("Hi\n\n-- \nB edited");
        d.rich = Rich::plain(d.body);
        // The block is found only if the body ends with exactly the old signature. "B edited" is
        // not "B", so the user's change is left alone.
        d.swapSignature(QStringLiteral("B"), QStringLiteral("C"), Rich::plain(QStringLiteral("C")));
        QCOMPARE(d.body, QStringLiteral("Hi\n\n-- \nB edited"));
        // A blank new signature removes the block.
        d.body = QStringLiteral("Hi\n\n-- \nB");
        // A draft without rich text is handled too. Removing the block takes the empty line and
        // the "-- " line with it, so just "Hi" remains.
        d.rich.reset();
        d.swapSignature(QStringLiteral("B"), QString(), RichText());
        QCOMPARE(d.body, QStringLiteral("Hi"));
    }

private:
    // Lives as long as the test object and deletes the folder with all its files at the end.
    QTemporaryDir m_home;
};

// A GUI application is needed here, because text documents work with fonts.
QTEST_MAIN(TestRich)
#include "tst_rich.moc"
