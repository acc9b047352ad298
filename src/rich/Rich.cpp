/*
 * Turns HTML or plain strings into text documents of one fixed look, and writes such documents
 * back as a small set of HTML elements. from() imports, rewrites Qt's lists as marker text and
 * ends in normalize(), which renames images, drops those without bytes, resets formats and fits
 * sizes; html() relies on the list property and the tab-framed markers that result. Image bytes
 * sit both in the document's resources and in a table for the whole process, and imageData() looks
 * in both. The text scale is shared too: it is read when a font is built, so a document keeps its
 * old size until it is normalized again.
 */
#include "rich/Rich.h"

#include "platform/Paths.h"
#include "platform/SafeFile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <QUrl>

#include <cmath>
#include <functional>

namespace Rich {

namespace {

// Kept as it was given: baseSize() applies the limits, while textScale() returns the raw value.
double g_scale = 1.0;

// The bytes behind every image name this process made: an editor shows decoded images,
// and the bytes sent stay the ones the user gave (JPEG stays JPEG).
QHash<QString, QByteArray> &imageBytes()
{
    // Nothing here takes an entry out, so a name still leads to its bytes after the document it
    // was added to is gone.
    static QHash<QString, QByteArray> bytes;
    return bytes;
}

constexpr double lineSpacing = 3.0; // points between lines, the house style
constexpr double firstTab = 10.0;   // where a list marker starts
constexpr double itemTab = 28.0;    // where an item's text starts, and its wrapped lines

const QChar imageChar(QChar::ObjectReplacementCharacter);
const QChar lineSeparator(QChar::LineSeparator);

// The ampersand goes first; replaced later, it would hit the entities just written and turn an
// escaped "<" into "&amp;lt;". Quotes are covered as well because the result is also placed inside
// double-quoted attributes.
QString escape(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"))
        .replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return out;
}

// Demi-bold and heavier count as bold, so a weight between normal and bold comes out as one of the
// two.
bool isBold(const QTextCharFormat &format)
{
    return format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() >= QFont::DemiBold;
}

bool isItalic(const QTextCharFormat &format)
{
    return format.hasProperty(QTextFormat::FontItalic) && format.fontItalic();
}

bool isUnderlined(const QTextCharFormat &format)
{
    return format.fontUnderline() || format.underlineStyle() != QTextCharFormat::NoUnderline;
}

// Empty both for plain text and for an anchor without an address, and runs() writes no link in
// either case.
QString linkOf(const QTextCharFormat &format)
{
    return format.isAnchor() ? format.anchorHref() : QString();
}

// Halves away from zero, as the width attribute is written.
qint64 rounded(double value)
{
    return static_cast<qint64>(std::round(value));
}

// One run of text: escaped, spaces kept visible where HTML would fold them.
QString textRun(QString text, bool endsContent)
{
    // Here the run has no image format, so a replacement character has no picture behind it and is
    // left out.
    text.remove(imageChar);
    QString out;
    // HTML drops a space at the end of a paragraph, so that one becomes a no-break space. It is
    // cut off before escaping and added after, or its ampersand would be escaped too.
    if (endsContent && text.endsWith(QLatin1Char(' '))) {
        text.chop(1);
        out = escape(text) + QLatin1String("&nbsp;");
    } else {
        out = escape(text);
    }
    // Pairs are replaced from left to right: three spaces become space, no-break space, space, so
    // no two plain spaces stand together. This has to follow escape(), as does the line break
    // below.
    out.replace(QLatin1String("  "), QLatin1String(" &nbsp;"));
    out.replace(lineSeparator, QLatin1String("<br>"));
    return out;
}

// Gives nothing for an image without readable bytes, and an empty src when no source function was
// passed. Only the width is written, so the reader's program works out the height from the
// picture's proportions.
QString imageElement(const QTextDocument &text, const QTextImageFormat &format, const ImageSource &source)
{
    const std::optional<Image> image = imageData(text, format.name());
    if (!image)
        return {};
    QString out = QLatin1String("<img src=\"") + escape(source ? source(image->data, image->type) : QString()) + QLatin1Char('"');
    if (format.width() > 0)
        out += QLatin1String(" width=\"") + QString::number(rounded(format.width())) + QLatin1Char('"');
    return out + QLatin1String(" alt=\"\">");
}

// The HTML of one paragraph's content from `start` to `end` (positions in the block).
QString runs(const QTextDocument &text, const QTextBlock &block, int start, int end, const ImageSource &source)
{
    QString out;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // Fragment positions count from the start of the document, `start` and `end` from the
        // start of the block. A fragment at 120 with length 5, in a block at 100, covers 20 to 25;
        // clipping to `start` cuts a list marker off even when it shares a fragment with the
        // item's text.
        const int from = std::max(fragment.position() - block.position(), start);
        const int to = std::min(fragment.position() - block.position() + fragment.length(), end);
        if (from >= to)
            continue;
        const QTextCharFormat format = fragment.charFormat();
        if (format.isImageFormat()) {
            // Equal images can share one fragment: one element per character.
            for (int n = from; n < to; ++n)
                out += imageElement(text, format.toImageFormat(), source);
            continue;
        }
        // Only the piece that reaches `end` may have its last space protected; a space before
        // another run is not at the end of the paragraph.
        QString piece = textRun(block.text().mid(from, to - from), to == end);
        if (isBold(format))
            piece = QLatin1String("<b>") + piece + QLatin1String("</b>");
        if (isItalic(format))
            piece = QLatin1String("<i>") + piece + QLatin1String("</i>");
        // A link takes the place of an underline: an underlined link is written as a link alone.
        // Bold is the innermost element, then italic, then the link or underline.
        const QString link = linkOf(format);
        if (!link.isEmpty())
            piece = QLatin1String("<a href=\"") + escape(link) + QLatin1String("\">") + piece + QLatin1String("</a>");
        else if (isUnderlined(format))
            piece = QLatin1String("<u>") + piece + QLatin1String("</u>");
        out += piece;
    }
    return out;
}

QString typeOfName(const QString &type)
{
    if (type == QLatin1String("image/jpeg"))
        return QStringLiteral(".jpg");
    if (type == QLatin1String("image/gif"))
        return QStringLiteral(".gif");
    return QStringLiteral(".png");
}

// Empty bytes mean the writer failed, and the callers test for that. A negative quality leaves the
// format's default in force.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return bytes;
}

QImage decoded(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture, so a photo taken sideways has its upright
    // width and height when fitImages() and resized() measure it.
    reader.setAutoTransform(true);
    return reader.read();
}

// Removes images whose bytes cannot be read (a remote or local source, a broken file):
// they would show as a gap and send nothing.
void dropUnreadableImages(QTextDocument &text)
{
    QList<int> positions;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat() && !imageData(text, format.toImageFormat().name()))
                for (int n = 0; n < fragment.length(); ++n)
                    positions.append(fragment.position() + n);
        }
    QTextCursor cursor(&text);
    // Goes from the last position to the first: with images at 4 and 9, removing 4 first would
    // move the other one to 8.
    for (auto it = positions.crbegin(); it != positions.crend(); ++it) {
        cursor.setPosition(*it);
        cursor.setPosition(*it + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

// Rewrites the format of every image in the text that `change` changes (it returns false
// to leave one alone); the changes are gathered first, since editing moves the fragments.
void rewriteImages(QTextDocument &text, const std::function<bool(QTextImageFormat &)> &change)
{
    struct Change {
        int position;
        int length;
        QTextImageFormat format;
    };
    QList<Change> changes;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            if (change(format))
                changes.append({fragment.position(), fragment.length(), format});
        }
    QTextCursor cursor(&text);
    // A new format leaves the length of the text alone, so the gathered positions stay right
    // whatever the order.
    for (const Change &c : changes) {
        cursor.setPosition(c.position);
        cursor.setPosition(c.position + c.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(c.format);
    }
}

// Gives every readable image its bytes under a name of our own, so nothing ever asks for
// the source it came with again.
void ownImages(QTextDocument &text)
{
    rewriteImages(text, [&](QTextImageFormat &format) {
        // Lets normalize() run again on the same document without renaming. A name with this
        // prefix but no bytes behind it is left here and removed by dropUnreadableImages().
        if (format.name().startsWith(QLatin1String("tidewick-image:")))
            return false;
        const std::optional<Image> image = imageData(text, format.name());
        if (!image)
            return false;
        // The bytes come from sniff(): PNG, JPEG and GIF data are unchanged, other readable
        // formats have already become PNG.
        format.setName(addImage(text, image->data).name());
        return true;
    });
}

} // namespace

void setTextScale(double scale)
{
    g_scale = scale;
}

double textScale()
{
    return g_scale;
}

// The limits are 14.5 × 0.85 = 12.325 and 14.5 × 1.4 = 20.3; a scale of 1.2 gives 17.4. NaN is
// tested by name because it fails every comparison and would pass through std::min() as it is.
double baseSize()
{
    const double s = g_scale;
    if (std::isnan(s) || s < 0.85)
        return 12.325;
    return 14.5 * std::min(s, 1.4);
}

QFont baseFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(baseSize());
    return font;
}

QTextCharFormat attributes(const QFont &font)
{
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    // The text colour is the editor's own, which follows the appearance: a colour set here
    // would stay black on a dark card.
    format.clearForeground();
    return format;
}

QTextCharFormat attributes()
{
    return attributes(baseFont());
}

QTextBlockFormat paragraphStyle()
{
    QTextBlockFormat format;
    format.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    return format;
}

// The margin sets the paragraph at 28 and the negative indent pulls only its first line back to 0,
// which leaves room for the marker while wrapped lines stay under the item's text. Call it for
// bullet or decimal only, since ListKind::none would be marked as a bullet as well.
QTextBlockFormat listStyle(ListKind kind)
{
    QTextBlockFormat format = paragraphStyle();
    format.setTabPositions({QTextOption::Tab(firstTab, QTextOption::LeftTab), QTextOption::Tab(itemTab, QTextOption::LeftTab)});
    format.setLeftMargin(itemTab);
    format.setTextIndent(-itemTab);
    format.setProperty(listProperty, kind == ListKind::decimal ? QStringLiteral("decimal") : QStringLiteral("bullet"));
    return format;
}

ListKind listKind(const QTextBlockFormat &format)
{
    if (!format.hasProperty(listProperty))
        return ListKind::none;
    return format.stringProperty(listProperty).contains(QLatin1String("decimal")) ? ListKind::decimal : ListKind::bullet;
}

QString marker(ListKind kind, int number)
{
    return kind == ListKind::decimal ? QString::number(number) + QLatin1Char('.') : QStringLiteral("•");
}

QString html(const RichText &text, const ImageSource &image)
{
    return html(text.document(), image);
}

QString html(const QTextDocument &text, const ImageSource &image)
{
    // An empty document gives an empty string rather than one empty paragraph, so callers can test
    // the result for emptiness.
    if (text.isEmpty())
        return {};
    QString out;
    // The list element that is open at the moment. Neighbouring items of one kind share it; a
    // plain paragraph or an item of the other kind closes it first.
    ListKind open = ListKind::none;
    auto close = [&] {
        if (open != ListKind::none)
            out += open == ListKind::decimal ? QLatin1String("</ol>") : QLatin1String("</ul>");
        open = ListKind::none;
    };
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        // A final line break ends the paragraph before it; it starts no empty one.
        if (!block.next().isValid() && block.length() <= 1 && block.previous().isValid())
            break;
        const QString content = block.text();
        int start = 0;
        const int end = content.size();
        const ListKind kind = listKind(block.blockFormat());
        if (kind != ListKind::none) {
            if (open != kind) {
                close();
                out += kind == ListKind::decimal ? QLatin1String("<ol>") : QLatin1String("<ul>");
                open = kind;
            }
            // Skips the marker text, since the list element draws its own. For tab, "1.", tab,
            // "Milk" the second tab is at 3, so the content starts at 4. An item without both tabs
            // is written whole.
            if (end >= 2 && content.at(0) == QLatin1Char('\t')) {
                const qsizetype tab = content.indexOf(QLatin1Char('\t'), 1);
                if (tab > 0)
                    start = int(tab) + 1;
            }
            out += QLatin1String("<li>") + runs(text, block, start, end, image) + QLatin1String("</li>");
        } else {
            close();
            const QString inner = runs(text, block, start, end, image);
            // An empty paragraph gets a line break inside, because an empty block has no height
            // and the blank line would vanish.
            out += QLatin1String("<div>") + (inner.isEmpty() ? QStringLiteral("<br>") : inner) + QLatin1String("</div>");
        }
    }
    // Needed when the document ends in a list, also when the loop stopped at the final empty
    // paragraph.
    close();
    return out;
}

RichText from(const QString &source)
{
    auto document = std::make_unique<SafeDocument>();
    if (source.isEmpty())
        return RichText(std::move(document));
    document->setHtml(source);
    // Lists come in as QTextLists with markers drawn by Qt: turn them into marker text.
    struct Item {
        QTextBlock block;
        ListKind kind;
        int number;
    };
    // The numbers are read while the lists are still whole; taking one item out would renumber
    // those after it.
    QList<Item> items;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        if (QTextList *list = block.textList()) {
            const QTextListFormat::Style style = list->format().style();
            // Only plain decimal lists stay numbered; lettered and roman ones become bullets.
            // itemNumber() counts from 0, hence the 1 added below.
            const bool numbered = style == QTextListFormat::ListDecimal;
            items.append({block, numbered ? ListKind::decimal : ListKind::bullet, list->itemNumber(block) + 1});
        }
    for (const Item &item : std::as_const(items)) {
        // The list is looked up again for each block instead of being stored, because Qt deletes a
        // list once its last item has left.
        if (QTextList *list = item.block.textList())
            list->remove(item.block);
        QTextCursor at(item.block);
        QTextBlockFormat format = item.block.blockFormat();
        format.setObjectIndex(-1);
        // Nested items all end up at one depth; their margin comes from listStyle(), which
        // normalize() applies.
        format.setIndent(0);
        // This property is the only thing that tells normalize() and html() that the block is a
        // list paragraph, so it must be set before normalize() runs.
        format.setProperty(listProperty, item.kind == ListKind::decimal ? QStringLiteral("decimal") : QStringLiteral("bullet"));
        at.setBlockFormat(format);
        at.insertText(QLatin1Char('\t') + marker(item.kind, item.number) + QLatin1Char('\t'), item.block.charFormat());
    }
    // No-break spaces read as spaces; one final line break goes.
    {
        // The raw text still holds the no-break spaces, and each is replaced by exactly one
        // character, so offsets found in this snapshot stay valid during the edits.
        const QString all = document->toRawText();
        QTextCursor cursor(document.get());
        for (qsizetype at = all.indexOf(QChar::Nbsp); at >= 0; at = all.indexOf(QChar::Nbsp, at + 1)) {
            cursor.setPosition(int(at));
            cursor.setPosition(int(at) + 1, QTextCursor::KeepAnchor);
            // charFormat() describes the character before the cursor, which is now the selected
            // one, so the new space looks like the one it replaces.
            const QTextCharFormat format = cursor.charFormat();
            cursor.insertText(QStringLiteral(" "), format);
        }
    }
    // Takes away one empty paragraph at most: "a" followed by two empty ones keeps the first of
    // them. An empty list item at the end stays, because it already holds its marker.
    QTextBlock last = document->lastBlock();
    if (last.length() <= 1 && last.previous().isValid()) {
        QTextCursor cursor(last);
        cursor.deletePreviousChar();
    }
    normalize(*document);
    return RichText(std::move(document));
}

void normalize(QTextDocument &text)
{
    // The order matters: images get their bytes and names first, and what still has no bytes then
    // goes, before any formats are rebuilt.
    ownImages(text);
    dropUnreadableImages(text);
    const QFont base = baseFont();
    QTextCursor cursor(&text);
    // The edit block belongs to the document, so the changes made through the other cursors below
    // join it and form one undo step.
    cursor.beginEditBlock();
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        const ListKind kind = listKind(block.blockFormat());
        QTextCursor at(block);
        // Replaces the whole block format, so alignment, margins and background from the source
        // disappear; only the kind of list carries over.
        at.setBlockFormat(kind == ListKind::none ? paragraphStyle() : listStyle(kind));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat old = fragment.charFormat();
            // An image keeps its format, with name and width. Text starts from an empty one and
            // gets back only bold, italic, underline and link, which is how foreign fonts, sizes
            // and colours fall away.
            QTextCharFormat format = old.isImageFormat() ? QTextCharFormat(old.toImageFormat()) : QTextCharFormat();
            if (!old.isImageFormat()) {
                QFont font = base;
                font.setBold(isBold(old));
                font.setItalic(isItalic(old));
                format.setFont(font, QTextCharFormat::FontPropertiesAll);
                // No colour of its own: the editor's text colour, which follows the appearance.
                if (isUnderlined(old))
                    format.setFontUnderline(true);
                if (old.isAnchor()) {
                    format.setAnchor(true);
                    format.setAnchorHref(old.anchorHref());
                }
            }
            QTextCursor run(&text);
            run.setPosition(fragment.position());
            run.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            run.setCharFormat(format);
        }
        // The format an empty paragraph would type with.
        QTextCharFormat blockChar;
        blockChar.setFont(base, QTextCharFormat::FontPropertiesAll);
        at.setBlockCharFormat(blockChar);
    }
    cursor.endEditBlock();
    fitImages(text, 480);
}

void fitImages(QTextDocument &text, double maxWidth)
{
    rewriteImages(text, [&](QTextImageFormat &format) {
        // A width that is already set, by the HTML or by an earlier call, is left as it is.
        if (format.width() != 0)
            return false;
        const std::optional<Image> image = imageData(text, format.name());
        if (!image)
            return false;
        const QImage picture = decoded(image->data);
        if (picture.isNull())
            return false;
        const double width = std::max(1, picture.width());
        // Pictures are only made smaller: with a limit of 480, one of 1200 by 900 becomes 480 by
        // 360, and one 300 wide stays at 300.
        const double w = std::min(maxWidth, double(picture.width()));
        format.setWidth(w);
        format.setHeight(w * picture.height() / width);
        return true;
    });
}

RichText plain(const QString &string)
{
    auto document = std::make_unique<SafeDocument>();
    document->setDefaultFont(baseFont());
    QTextCursor cursor(document.get());
    cursor.setBlockFormat(paragraphStyle());
    cursor.setBlockCharFormat(attributes());
    // An empty string still splits into one empty line, so the result has one styled paragraph.
    // "a" with a line break after it gives two.
    const QStringList lines = string.split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (n > 0)
            cursor.insertBlock(paragraphStyle(), attributes());
        cursor.insertText(lines.at(n), attributes());
    }
    return RichText(std::move(document));
}

RichText trimmed(const RichText &text)
{
    const QString string = text.string();
    qsizetype start = 0;
    qsizetype end = string.size();
    auto white = [](QChar c) { return !c.isSurrogate() && (c.isSpace() || c == QChar::LineSeparator); };
    while (start < end && white(string.at(start)))
        ++start;
    while (end > start && white(string.at(end - 1)))
        --end;
    // Offsets in the string equal positions in the document, and an image counts as one character
    // that is not white. The end is cut first, so `start` still fits; if everything is white, the
    // second cut empties the copy.
    std::unique_ptr<QTextDocument> document = text.copy();
    QTextCursor cursor(document.get());
    cursor.setPosition(int(end));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setPosition(0);
    cursor.setPosition(int(start), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    return RichText(std::move(document));
}

// The three known formats are told by their first bytes alone and returned untouched, without
// decoding. Code that needs the pixels has to check the decoding itself, as fitImages() and
// resized() do.
std::optional<Image> sniff(const QByteArray &data)
{
    if (data.startsWith("\x89PNG"))
        return Image{data, QStringLiteral("image/png")};
    if (data.startsWith("\xFF\xD8"))
        return Image{data, QStringLiteral("image/jpeg")};
    if (data.startsWith("GIF8"))
        return Image{data, QStringLiteral("image/gif")};
    const QImage image = decoded(data);
    if (image.isNull())
        return std::nullopt;
    const QByteArray png = encoded(image, "png");
    if (png.isEmpty())
        return std::nullopt;
    return Image{png, QStringLiteral("image/png")};
}

std::optional<Image> imageData(const QTextDocument &text, const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    // On a SafeDocument this call may load the image, within the limits of
    // SafeDocument::allowedBytes().
    const QVariant resource = text.resource(QTextDocument::ImageResource, QUrl(name));
    if (resource.userType() == QMetaType::QByteArray)
        return sniff(resource.toByteArray());
    // Comes before the decoded picture below, because encoding that one again would turn a JPEG
    // into a PNG.
    if (const auto known = imageBytes().constFind(name); known != imageBytes().constEnd())
        return sniff(*known);
    if (resource.userType() == QMetaType::QImage) {
        const QByteArray png = encoded(resource.value<QImage>(), "png");
        if (png.isEmpty())
            return std::nullopt;
        return Image{png, QStringLiteral("image/png")};
    }
    return std::nullopt;
}

std::optional<Image> resized(const QByteArray &data, int maxWidth)
{
    const QImage image = decoded(data);
    if (image.isNull() || image.width() == 0)
        return std::nullopt;
    const int w = std::max(1, std::min(maxWidth, image.width()));
    // The product is taken in 64 bits so large pictures cannot overflow it. 4000 by 3000 at 1000
    // wide gives 750; a 5000 by 2 strip at 480 would give 0 and is held at 1.
    const int h = std::max(1, int(qint64(w) * image.height() / image.width()));
    QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, which would show through the transparent parts of the
    // picture.
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter before the canvas is converted or encoded.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, w, h), image);
    }
    if (data.startsWith("\xFF\xD8")) {
        // JPEG has no transparency, so the alpha channel is dropped before writing.
        const QByteArray jpeg = encoded(canvas.convertToFormat(QImage::Format_RGB32), "jpeg", 85);
        if (jpeg.isEmpty())
            return std::nullopt;
        return Image{jpeg, QStringLiteral("image/jpeg")};
    }
    const QByteArray png = encoded(canvas, "png");
    if (png.isEmpty())
        return std::nullopt;
    return Image{png, QStringLiteral("image/png")};
}

QTextImageFormat addImage(QTextDocument &text, const QByteArray &data)
{
    // Named by content, so one picture added twice is stored once.
    const QString name = QLatin1String("tidewick-image:")
        + QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().left(32));
    text.addResource(QTextDocument::ImageResource, QUrl(name), data);
    // This second copy lets imageData() find the original bytes when the document holds only a
    // decoded picture under the name.
    imageBytes().insert(name, data);
    QTextImageFormat format;
    format.setName(name);
    return format;
}

RichText attachment(const QByteArray &data, const QString &)
{
    auto document = std::make_unique<SafeDocument>();
    document->setDefaultFont(baseFont());
    QTextCursor cursor(document.get());
    cursor.insertImage(addImage(*document, data));
    // The image has to be in the text by now, since fitImages() finds its work by walking the
    // fragments.
    fitImages(*document, 480);
    return RichText(std::move(document));
}

QString signaturesFolder()
{
    return Paths::dataDir() + QStringLiteral("/signatures");
}

QString signatureFile(const QByteArray &data, const QString &type, const QString &account)
{
    // Naming by content means a changed picture gets a new file and an unchanged one is reused.
    // Twelve bytes make 24 hex characters.
    const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256).left(12);
    // A slash in the account would add a folder level, so "a/b" becomes "a_b".
    const QString folder = signaturesFolder() + QLatin1Char('/') + QString(account).replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(digest.toHex()) + typeOfName(type);
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        // A file cut short (or changed) no longer holds its name's bytes: write it again.
        if (QCryptographicHash::hash(existing.readAll(), QCryptographicHash::Sha256).left(12) == digest)
            return path;
        existing.close();
    }
    QDir().mkpath(folder);
    // A file that could not be written is not left cut short: the next use writes it again.
    SafeFile::replace(path, data);
    // Returned whether or not the write succeeded, so the path alone does not prove that the file
    // is there.
    return path;
}

// The part before the comma ends in ";base64", the one form of data address that
// SafeDocument::allowedBytes() accepts.
QString dataURL(const QByteArray &data, const QString &type)
{
    return QLatin1String("data:") + type + QLatin1String(";base64,") + QString::fromLatin1(data.toBase64());
}

} // namespace Rich
