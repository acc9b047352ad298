/*
 * Follows one formatted letter through HTML, a saved draft and a MIME message, comparing what
 * comes out with exact expected text. makeR builds the letter around the resized PNG; richChecks
 * keeps it as r and copies it into the draft d, whose parts fill the outgoing message that is then
 * parsed back. The plain-text override comes last on d because it changes the body. List, link and
 * signature checks use objects of their own, while the closing editor checks share one view and
 * depend on their order. A failed check ends the process, so later steps build on earlier ones
 * having passed.
 */
#include "selfcheck/RichChecks.h"

#include "gmail/MIME.h"
#include "model/Draft.h"
#include "model/MIMEParse.h"
#include "model/SavedDraft.h"
#include "rich/Rich.h"
#include "rich/RichTextView.h"
#include "selfcheck/SelfCheck.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImage>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QUuid>

namespace SelfCheck {

namespace {

const QString host = QStringLiteral("tidewick.test");

// Puts the type it is handed into the address, so the expected "cid:x-image/png" also proves that
// the image's type reaches the callback.
QString cidSource(const QByteArray &, const QString &type)
{
    return QStringLiteral("cid:x-") + type;
}

// Family and size are the same for all text of the checks and just the weight varies, so bold is
// the one font difference the expected HTML has to show.
QFont bodyFont(bool bold = false)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(14);
    font.setBold(bold);
    return font;
}

// The seven runs of the shared rich text: greeting, link, a two-item list, the
// signature image and a signature block.
RichText makeR(const Rich::Image &signature)
{
    // The cursor edits this document in place; ownership passes to the returned RichText in the
    // last line.
    std::unique_ptr<QTextDocument> document = RichText().copy();
    QTextCursor c(document.get());
    const QTextCharFormat body = Rich::attributes(bodyFont());
    c.setBlockFormat(Rich::paragraphStyle());
    c.insertText(QStringLiteral("Hi "), body);
    c.insertText(QStringLiteral("there"), Rich::attributes(bodyFont(true)));
    c.insertText(QStringLiteral(" & "), body);
    // A copy, so the anchor stays off body, which the blocks after the link use again.
    QTextCharFormat link = body;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://") + host);
    c.insertText(QStringLiteral("site"), link);
    // The markers are ordinary characters in the text and the list kind sits in the block format,
    // so a list line needs both. string() therefore shows the tabs and bullet, while the HTML is
    // expected without them.
    const QTextBlockFormat list = Rich::listStyle(Rich::ListKind::bullet);
    c.insertBlock(list, body);
    c.insertText(QStringLiteral("\t•\tone"), body);
    c.insertBlock(list, body);
    c.insertText(QStringLiteral("\t•\ttwo"), body);
    // The format is given explicitly because a new block otherwise inherits the one before it, and
    // the image would become a third list item.
    c.insertBlock(Rich::paragraphStyle(), body);
    const RichText image = Rich::attachment(signature.data, QStringLiteral("image/png"));
    RichText::insert(c, image.document());
    c.insertBlock(Rich::paragraphStyle(), body);
    c.insertText(QStringLiteral("-- "), body);
    c.insertBlock(Rich::paragraphStyle(), body);
    c.insertText(QStringLiteral("Perrin"), body);
    return RichText(std::move(document));
}

// Walks blocks and their fragments in document order; an image is a fragment whose character
// format is an image format. Gives nullopt when the text holds none.
std::optional<QTextImageFormat> firstImage(const QTextDocument &text)
{
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                return it.fragment().charFormat().toImageFormat();
    return std::nullopt;
}

QTextCharFormat formatAt(const QTextDocument &text, int position)
{
    // QTextCursor takes a non-const document even for reading; nothing is changed through it here.
    QTextCursor c(const_cast<QTextDocument *>(&text));
    c.setPosition(position + 1); // the format of the character before
    return c.charFormat();
}

} // namespace

void richChecks()
{
    // Source image: 800 × 200, as PNG.
    QByteArray source;
    {
        QImage image(800, 200, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QBuffer buffer(&source);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // 800 × 200 fitted to a width of 400 is a factor of one half, so the height must come out as
    // 100.
    const std::optional<Rich::Image> p = Rich::resized(source, 400);
    const QString resizedName = QStringLiteral("signature image: resized to 400 px wide, aspect kept, PNG");
    if (!p) {
        // check ends the process on a false verdict; the return makes plain that p is not read
        // below when it is empty.
        check(resizedName, false);
        return;
    }
    const QImage pImage = QImage::fromData(p->data);
    check(resizedName, pImage.width() == 400 && pImage.height() == 100 && p->type == QStringLiteral("image/png"));

    const RichText r = makeR(*p);
    const QString l = QStringLiteral("https://") + host;

    // The space that ends the "-- " line has to be written as a non-breaking one, since HTML drops
    // an ordinary space at the end of a block and the signature separator would lose it.
    check(QStringLiteral("rich: HTML with bold, an escaped &, a link, a list without its markers, a sized image and the \"-- \" line kept"),
          Rich::html(r, cidSource)
              == QStringLiteral("<div>Hi <b>there</b> &amp; <a href=\"") + l
                  + QStringLiteral("\">site</a></div><ul><li>one</li><li>two</li></ul><div><img src=\"cid:x-image/png\" width=\"400\" "
                                   "alt=\"\"></div><div>--&nbsp;</div><div>Perrin</div>"));

    {
        // The image is written into the HTML itself as a data URL, so reading back needs no
        // separate image part.
        const RichText r2 = Rich::from(Rich::html(r, Rich::dataURL));
        const QTextDocument &d2 = r2.document();
        const std::optional<QTextImageFormat> image = firstImage(d2);
        // Positions count from 0 in "Hi there & site", whose line break is at 15: 4 is the h of
        // the bold "there", 12 the i of the linked "site", and 17 falls in the first list line,
        // which starts at 16.
        check(QStringLiteral("rich: HTML reads back to the same text, bold, link, list and image"),
              r2.string() == r.string() && formatAt(d2, 4).font().bold() && formatAt(d2, 12).isAnchor() && image
                  && image->width() == 400 && Rich::listKind(d2.findBlock(17).blockFormat()) != Rich::ListKind::none);
    }

    {
        RichTextView v1;
        QTextCursor(v1.document()).insertText(QStringLiteral("one\ntwo\n"), Rich::attributes(bodyFont()));
        // Seven characters cover "one", the line break and "two", but not the final line break, so
        // the empty last line must stay without a marker.
        v1.select(0, 7);
        v1.toggleList(false);
        const QString s1 = v1.string();
        // The length is read again before each selection because markers change it: 14 characters
        // with bullets, 16 with numbers. One less leaves the final line break out.
        v1.select(0, int(v1.string().size()) - 1);
        v1.toggleList(true);
        const QString s2 = v1.string();
        v1.select(0, int(v1.string().size()) - 1);
        // The same command on lines that already have that kind of list takes the markers away; on
        // the bulleted lines above it switched the kind instead.
        v1.toggleList(true);
        const QString s3 = v1.string();
        // An empty selection at the very end puts the cursor on the last line, which has no
        // characters, and the marker must still appear there.
        v1.select(int(v1.string().size()), 0);
        v1.toggleList(false);
        // Declared before the view that works on it, so it outlives that view.
        QTextDocument empty;
        RichTextView v0(&empty);
        v0.toggleList(false);
        check(QStringLiteral("rich: list buttons add, switch and remove markers; empty editor and last line work"),
              s1 == QStringLiteral("\t•\tone\n\t•\ttwo\n") && s2 == QStringLiteral("\t1.\tone\n\t2.\ttwo\n")
                  && s3 == QStringLiteral("one\ntwo\n") && v1.string().endsWith(QStringLiteral("\t•\t"))
                  && v0.string() == QStringLiteral("\t•\t"));
    }

    Draft d;
    d.from = QStringLiteral("perrin@tidewick.test");
    d.to = QStringLiteral("corvin@elsewhere.test");
    d.subject = QStringLiteral("Hi");
    // The body has to equal the text of the formatted copy, or the draft falls back to plain text,
    // as the "Changed by AI" check below shows.
    d.body = r.string();
    // The angle brackets must reach the plain part as they are and the HTML part escaped; both are
    // looked for after parsing.
    d.quote = QStringLiteral("On Mon, Corvin wrote:\n> <hey>");
    d.rich = r;
    {
        const SavedDraft s(d);
        const Draft back = s.draft(std::nullopt, std::nullopt);
        check(QStringLiteral("rich: a closed draft keeps its formatting"), s.html && back.rich && back.rich->string() == r.string());
    }

    // The outgoing message: structure, read-back and cid: references.
    const Draft::HtmlParts parts = d.htmlParts();
    MIME::Message m;
    m.from = d.from;
    m.to = d.to;
    m.cc = d.cc;
    m.bcc = d.bcc;
    m.subject = d.subject;
    m.body = d.outgoing();
    m.html = parts.html;
    // The cid in each inline image is the one the HTML refers to, so both have to come from the
    // same htmlParts call.
    for (const Draft::InlineImage &image : parts.inlines)
        m.inlines.append({image.cid, image.type, image.data});
    m.attachments.append({QStringLiteral("notes.txt"), QByteArray("n")});
    // A fixed boundary makes the nested ones (B2-rel, B2-alt) and the closing line predictable
    // enough to compare.
    m.boundary = QStringLiteral("B2");
    const QByteArray raw = MIME::message(m);
    const QString text = QString::fromUtf8(raw);
    {
        const QStringList markers{QStringLiteral("multipart/mixed; boundary=\"B2\""),
                                  QStringLiteral("multipart/related; boundary=\"B2-rel\""),
                                  QStringLiteral("multipart/alternative; boundary=\"B2-alt\""),
                                  QStringLiteral("text/plain"),
                                  QStringLiteral("text/html"),
                                  QStringLiteral("Content-ID: <"),
                                  QStringLiteral("filename=\"notes.txt\"")};
        // Starting at -1 makes a missing first marker fail too, since indexOf then gives -1, which
        // is not greater. Once ordered is false it stays false, whatever later markers yield.
        qsizetype last = -1;
        bool ordered = true;
        for (const QString &marker : markers) {
            const qsizetype at = text.indexOf(marker);
            ordered = ordered && at > last;
            last = at;
        }
        check(QStringLiteral("mime: mixed ⊃ related ⊃ alternative (text, HTML), then the inline image, then the file"),
              ordered && parts.inlines.size() == 1 && text.endsWith(QStringLiteral("--B2--\r\n")));
    }
    const ParsedMail parsed = MIMEParse::parse(raw);
    {
        QStringList names;
        for (const auto &a : parsed.attachments)
            names.append(a.name);
        // The inline image must not turn up among the attachments, so the names are compared as a
        // whole list.
        check(QStringLiteral("mime: parses back to text, HTML (quote escaped) and only the real attachment"),
              parsed.text && parsed.text->startsWith(QStringLiteral("Hi there & site")) && parsed.text->contains(QStringLiteral("> <hey>"))
                  && parsed.html && parsed.html->contains(QStringLiteral("<b>there</b>"))
                  && parsed.html->contains(QStringLiteral("&gt; &lt;hey&gt;")) && names == QStringList{QStringLiteral("notes.txt")});
    }
    {
        const QStringList pieces = parsed.html.value_or(QString()).split(QStringLiteral("src=\"cid:"));
        QStringList ids;
        // Piece 0 is the HTML before the first reference; each later piece starts with an id that
        // runs up to the closing quote.
        for (qsizetype n = 1; n < pieces.size(); ++n) {
            const qsizetype quote = pieces.at(n).indexOf(QLatin1Char('"'));
            ids.append(quote < 0 ? pieces.at(n) : pieces.at(n).left(quote));
        }
        // The size test comes first, so first() is not reached on an empty list.
        check(QStringLiteral("mime: every cid: in the HTML has its image part"),
              ids.size() == 1 && text.contains(QStringLiteral("Content-ID: <") + ids.first() + QLatin1Char('>')));
    }

    // d.rich still holds the old letter, so body and formatted copy now disagree and the body must
    // win, in the text as well as in the HTML.
    d.body = QStringLiteral("Changed by AI");
    check(QStringLiteral("rich: plain text set from elsewhere wins over a stale formatted copy"),
          d.formatted().string() == QStringLiteral("Changed by AI") && !d.htmlParts().html.contains(QStringLiteral("<b>")));

    {
        // The draft starts with no formatted copy. The swap must replace the name after "-- " in
        // the body and also create a formatted text that reads the same and carries the new
        // signature in bold.
        Draft e;
        e.from = QStringLiteral("a");
        e.body = QStringLiteral("Hi\n\n-- \nPerrin");
        std::unique_ptr<QTextDocument> signature = RichText().copy();
        QTextCursor(signature.get()).insertText(QStringLiteral("Perrin Acme"), Rich::attributes(bodyFont(true)));
        e.swapSignature(QStringLiteral("Perrin"), QStringLiteral("Perrin Acme"), RichText(std::move(signature)));
        check(QStringLiteral("rich: changing From swaps the formatted signature too"),
              e.body == QStringLiteral("Hi\n\n-- \nPerrin Acme") && e.rich && e.rich->string() == e.body
                  && Rich::html(e.formatted()).endsWith(QStringLiteral("<div><b>Perrin Acme</b></div>")));
    }

    {
        const auto web = RichTextView::url(host);
        const auto mail = RichTextView::url(QStringLiteral("corvin@elsewhere.test"));
        // A bare host gets https, an address with an @ gets mailto, and empty input gives no link
        // at all.
        check(QStringLiteral("rich: links typed without a scheme"),
              web && web->toString() == QStringLiteral("https://") + host && mail
                  && mail->toString() == QStringLiteral("mailto:corvin@elsewhere.test") && !RichTextView::url(QString()));
    }

    // Shared by the next three blocks: the list check must leave "one" and "two" as plain lines
    // again, because the bold and underline check selects by position.
    RichTextView v2;
    {
        QTextCursor c(v2.document());
        RichText::insert(c, Rich::plain(QStringLiteral("one\ntwo")).document());
    }
    {
        v2.select(0, 7);
        v2.toggleList(true);
        const QString s1 = v2.string();
        const QString h1 = Rich::html(*v2.document());
        // With markers the text is longer than the 7 characters selected before, so the whole
        // current length is taken.
        v2.select(0, int(v2.string().size()));
        v2.toggleList(true);
        check(QStringLiteral("editor: numbered list on, as <ol>, and off again"),
              s1 == QStringLiteral("\t1.\tone\n\t2.\ttwo") && h1 == QStringLiteral("<ol><li>one</li><li>two</li></ol>")
                  && v2.string() == QStringLiteral("one\ntwo"));
    }
    {
        v2.select(0, 3);
        v2.toggle(RichTextView::boldTrait);
        // The line break is character 3, so "two" starts at 4.
        v2.select(4, 3);
        v2.toggleUnderline();
        check(QStringLiteral("editor: bold and underline on the selection"),
              Rich::html(*v2.document()) == QStringLiteral("<div><b>one</b></div><div><u>two</u></div>"));
    }
    {
        // A clipboard of the check's own: a screenshot as image data.
        QMimeData clipboard;
        QImage screenshot = QImage::fromData(p->data);
        if (!screenshot.isNull())
            clipboard.setImageData(screenshot);
        // The cursor goes to the end with nothing selected, so the paste adds to the text instead
        // of replacing the underlined word.
        v2.select(int(v2.string().size()), 0);
        const bool pasted = v2.readSelection(&clipboard);
        // The pasted image is 400 wide, below the limit of 480, so it must keep its width and not
        // be enlarged.
        Rich::fitImages(*v2.document(), 480);
        QStringList types;
        // The callback runs for the image being written and notes its type; one entry in the list
        // means one image was sent, and as PNG.
        const QString html = Rich::html(*v2.document(), [&types](const QByteArray &, const QString &type) {
            types.append(type);
            return QStringLiteral("cid:p");
        });
        check(QStringLiteral("editor: a pasted screenshot goes inline, drawn at most 480 wide, sent as PNG"),
              pasted && types == QStringList{QStringLiteral("image/png")} && html.contains(QStringLiteral("<img src=\"cid:p\" width=\"400\"")));
    }
}

} // namespace SelfCheck
