/*
 * Applies editing commands to a text document through one cursor, which holds the selection, and
 * one character format for text still to be typed. A command reads the selection, works out a
 * format change or new content, and makes it inside an edit block, so that its parts are undone
 * together. Paste and drop first turn their data into a RichText and then go through insert, which
 * replaces the selection and leaves the caret behind the new text.
 */
#include "rich/RichTextView.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace {

// DemiBold and heavier count as bold; a format that doesn't set the property lacks the trait. The
// trait is compared whole, not as a bit, so anything but boldTrait is read as italic.
bool fragmentHas(const QTextCharFormat &format, int trait)
{
    if (trait == RichTextView::boldTrait)
        return format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() >= QFont::DemiBold;
    return format.hasProperty(QTextFormat::FontItalic) && format.fontItalic();
}

// Writes a value for off as well: a merge leaves unset properties alone, so clearing the property
// would not make bold text normal again.
void setTrait(QTextCharFormat &format, int trait, bool on)
{
    if (trait == RichTextView::boldTrait)
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
    else
        format.setFontItalic(on);
}

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Relies on the order in which the members are declared: the owned document, the pointer taken
// from it, then the cursor on that pointer.
RichTextView::RichTextView() : m_own(RichText().copy()), m_document(m_own.get()), m_cursor(m_document)
{
    m_typing = Rich::attributes();
}

RichTextView::RichTextView(QTextDocument *document) : m_document(document), m_cursor(document)
{
    m_typing = Rich::attributes();
}

QString RichTextView::string() const
{
    return RichText::stringOf(*m_document);
}

void RichTextView::select(int location, int length)
{
    setSelection(location, location + length);
}

// Clamps positions instead of refusing them. characterCount() includes the closing paragraph
// separator, so "abc" counts 4 and allows 0 to 3, and an empty document allows only 0.
void RichTextView::setSelection(int anchor, int position)
{
    const int end = m_document->characterCount() - 1;
    m_cursor.setPosition(std::clamp(anchor, 0, end));
    m_cursor.setPosition(std::clamp(position, 0, end), QTextCursor::KeepAnchor);
}

// Edits through a copy of the cursor, so callers set the selection or caret themselves afterwards.
void RichTextView::replaceSelection(const QTextCursor &range, const std::function<void(QTextCursor &)> &edit)
{
    QTextCursor cursor(range);
    cursor.beginEditBlock(); // one undo step
    edit(cursor);
    cursor.endEditBlock();
}

// With a selection, the trait goes off only if all the selected text has it. A half-bold selection
// thus becomes bold first and normal on the next call.
void RichTextView::toggle(int trait)
{
    if (!m_cursor.hasSelection()) {
        setTrait(m_typing, trait, !fragmentHas(m_typing, trait));
        return;
    }
    const int start = m_cursor.selectionStart();
    const int end = m_cursor.selectionEnd();
    bool all = true;
    for (QTextBlock block = m_document->findBlock(start); block.isValid() && block.position() < end; block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Ranges are half-open: with 5 to 8 selected, a fragment covering 0 to 5 merely
            // touches the selection and is skipped. Images have no say in the verdict.
            if (f.position() + f.length() <= start || f.position() >= end || f.charFormat().isImageFormat())
                continue;
            all = all && fragmentHas(f.charFormat(), trait);
        }
    QTextCharFormat change;
    setTrait(change, trait, !all);
    replaceSelection(m_cursor, [&](QTextCursor &c) { c.mergeCharFormat(change); });
    setSelection(start, end);
}

// Unlike in toggle, the first selected character alone decides for the whole range.
void RichTextView::toggleUnderline()
{
    if (!m_cursor.hasSelection()) {
        m_typing.setFontUnderline(!m_typing.fontUnderline());
        return;
    }
    const int start = m_cursor.selectionStart();
    const int end = m_cursor.selectionEnd();
    QTextCursor first(m_document);
    first.setPosition(start + 1); // the format of the character before the cursor
    const bool underlined = first.charFormat().fontUnderline();
    QTextCharFormat change;
    change.setFontUnderline(!underlined);
    replaceSelection(m_cursor, [&](QTextCursor &c) { c.mergeCharFormat(change); });
    setSelection(start, end);
}

// A list paragraph has a list block format and also carries its marker as real text between two
// tabs. Changing the kind therefore strips the old marker before writing a new one; asking for the
// kind already there removes the list.
void RichTextView::toggleList(bool ordered)
{
    const Rich::ListKind wanted = ordered ? Rich::ListKind::decimal : Rich::ListKind::bullet;
    const int start = m_cursor.selectionStart();
    const int end = m_cursor.selectionEnd();
    QTextBlock first = m_document->findBlock(start);
    // A selection ending at the very start of a paragraph leaves that paragraph out. With
    // paragraphs "ab" and "cd" and 0 to 3 selected, looking up position 2 ends the range at "ab".
    const QTextBlock last = m_document->findBlock(end > start ? end - 1 : end);
    // Mode from the first paragraph; at the empty end of a text, from the one before.
    bool remove = false;
    if (!m_document->isEmpty()) {
        QTextBlock probe = first;
        if (start == m_document->characterCount() - 1 && probe.length() <= 1 && probe.previous().isValid())
            probe = probe.previous();
        remove = Rich::listKind(probe.blockFormat()) == wanted;
    }
    QList<QTextBlock> blocks;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        blocks.append(block);
        if (block == last)
            break;
    }
    const QTextBlockFormat style = remove ? Rich::paragraphStyle() : Rich::listStyle(wanted);
    QTextCursor edit(m_document);
    edit.beginEditBlock(); // one undo step
    // Goes backwards so that an edit doesn't shift the paragraphs still to be done. Numbers come
    // from the index: the first selected paragraph gets 1, whatever stands before it.
    for (qsizetype n = blocks.size() - 1; n >= 0; --n) {
        const QTextBlock block = blocks.at(n);
        const QString text = block.text();
        QTextCursor at(block);
        if (Rich::listKind(block.blockFormat()) != Rich::ListKind::none && text.size() > 1 && text.at(0) == QLatin1Char('\t')) {
            // The second tab ends the marker. In "\tX\tabc" it is at 2, so 3 characters go and
            // "abc" stays.
            const qsizetype tab = text.indexOf(QLatin1Char('\t'), 1);
            if (tab > 0) {
                at.setPosition(block.position() + int(tab) + 1, QTextCursor::KeepAnchor);
                at.removeSelectedText();
            }
        }
        at.setBlockFormat(style);
        if (!remove) {
            QTextCharFormat format = m_typing;
            // The new marker looks like the paragraph's first character, read after the old marker
            // is gone. Empty paragraphs and those starting with an image use the typing format.
            if (block.length() > 1) {
                QTextCursor firstChar(block);
                firstChar.movePosition(QTextCursor::NextCharacter);
                format = firstChar.charFormat();
                if (format.isImageFormat())
                    format = m_typing;
            }
            at.setPosition(block.position());
            at.insertText(QLatin1Char('\t') + Rich::marker(wanted, int(n) + 1) + QLatin1Char('\t'), format);
        }
    }
    edit.endEditBlock();
    const QTextBlock lastBlock = blocks.constLast();
    // Leaves the caret before the last paragraph's separator, with nothing selected: "abc" at
    // position 10 has length 4, so the caret lands at 13.
    m_cursor.setPosition(lastBlock.position() + lastBlock.length() - 1);
}

void RichTextView::setLink(const QUrl &url, int location, int length)
{
    if (length == 0) {
        QString text = url.toString(QUrl::FullyEncoded);
        if (url.scheme() == QLatin1String("mailto"))
            text = text.mid(7);
        QTextCharFormat format = m_typing;
        format.setAnchor(true);
        format.setAnchorHref(url.toString(QUrl::FullyEncoded));
        QTextCursor at(m_document);
        at.setPosition(location);
        replaceSelection(at, [&](QTextCursor &c) { c.insertText(text, format); });
        m_cursor.setPosition(location + int(text.size()));
        return;
    }
    QTextCharFormat change;
    change.setAnchor(true);
    change.setAnchorHref(url.toString(QUrl::FullyEncoded));
    QTextCursor range(m_document);
    range.setPosition(location);
    range.setPosition(location + length, QTextCursor::KeepAnchor);
    replaceSelection(range, [&](QTextCursor &c) { c.mergeCharFormat(change); });
    select(location, length);
}

void RichTextView::insert(const RichText &text)
{
    // Fitting the images changes the document, and the one inside a RichText is shared by its
    // copies, so a fresh copy is needed.
    std::unique_ptr<QTextDocument> copy = text.copy();
    Rich::fitImages(*copy);
    const int before = m_document->characterCount();
    const int start = m_cursor.selectionStart();
    const int removed = m_cursor.selectionEnd() - start;
    replaceSelection(m_cursor, [&](QTextCursor &c) {
        c.removeSelectedText();
        RichText::insert(c, *copy);
    });
    // Growth plus the removed length is the length inserted. Replacing 3 characters at 2 with 5
    // grows the count by 2, so the caret goes to 2 + 2 + 3 = 7.
    m_cursor.setPosition(start + (m_document->characterCount() - before) + removed);
}

// The first kind on offer wins: image, HTML, then plain text. An image that can't be read ends the
// paste without trying the others.
bool RichTextView::readSelection(const QMimeData *data)
{
    if (!data)
        return false;
    RichText pasted;
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull())
            return false;
        pasted = Rich::attachment(pngOf(image), QStringLiteral("image/png"));
    } else if (data->hasHtml()) {
        pasted = Rich::from(data->html()); // normalised; loads nothing
    } else if (data->hasText()) {
        std::unique_ptr<QTextDocument> document = RichText().copy();
        QTextCursor c(document.get());
        const QStringList lines = data->text().split(QLatin1Char('\n'));
        // The new document already has one paragraph, so blocks are added from the second line on:
        // "a\n\nb" gives three paragraphs, the middle one empty.
        for (qsizetype n = 0; n < lines.size(); ++n) {
            if (n > 0)
                c.insertBlock(Rich::paragraphStyle(), m_typing);
            c.insertText(lines.at(n), m_typing);
        }
        pasted = RichText(std::move(document));
    } else {
        return false;
    }
    if (pasted.isEmpty())
        return false;
    insert(pasted);
    return true;
}

bool RichTextView::isImageFile(const QUrl &file)
{
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(file.fileName());
    return !types.isEmpty() && types.first().name().startsWith(QLatin1String("image/"));
}

bool RichTextView::dropFiles(const QList<QUrl> &files)
{
    QList<QUrl> local;
    for (const QUrl &file : files)
        if (file.isLocalFile())
            local.append(file);
    if (local.isEmpty())
        return false;
    // One file that isn't an image sends the whole local list to the handler. The drop counts as
    // taken even when no handler is set.
    if (!std::all_of(local.begin(), local.end(), isImageFile)) {
        if (onFiles)
            onFiles(local);
        return true;
    }
    for (const QUrl &file : local) {
        QFile in(file.toLocalFile());
        if (!in.open(QIODevice::ReadOnly))
            continue;
        // The check so far went by name; here the bytes decide, and unrecognised files are passed
        // over. The first image replaces the selection and later ones follow it, because insert
        // moves the caret.
        const std::optional<Rich::Image> image = Rich::sniff(in.readAll());
        if (image)
            insert(Rich::attachment(image->data, image->type));
    }
    return true;
}

std::optional<QUrl> RichTextView::url(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QString address = text;
    if (!(text.contains(QLatin1String("://")) || text.startsWith(QLatin1String("mailto:")))) {
        if (text.contains(QLatin1Char('@')) && !text.contains(QLatin1Char('/')))
            address = QLatin1String("mailto:") + text;
        else
            address = QLatin1String("https://") + text;
    }
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> RichTextView::detectedLink(const QString &word)
{
    static const QRegularExpression web(QStringLiteral("^(https?://|www\\.)[^\\s<>\"]+[^\\s<>\".,;:!?)']$"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression mail(QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,}$"));
    if (web.match(word).hasMatch()) {
        const QUrl url(word.startsWith(QLatin1String("www."), Qt::CaseInsensitive) ? QLatin1String("https://") + word : word,
                       QUrl::StrictMode);
        return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
    }
    if (mail.match(word).hasMatch())
        return QUrl(QLatin1String("mailto:") + word);
    return std::nullopt;
}

void RichTextView::linkWordBefore(int position)
{
    const QTextBlock block = m_document->findBlock(position);
    const int end = position - block.position();
    const QString text = block.text().left(end);
    qsizetype start = end;
    while (start > 0 && !text.at(start - 1).isSpace() && text.at(start - 1) != QChar::ObjectReplacementCharacter)
        --start;
    if (start == end)
        return;
    const std::optional<QUrl> link = detectedLink(text.mid(start));
    if (!link)
        return;
    QTextCursor word(m_document);
    word.setPosition(block.position() + int(start));
    word.setPosition(position, QTextCursor::KeepAnchor);
    // The format is that of the word's last character; a link already there keeps its address.
    if (word.charFormat().isAnchor())
        return;
    QTextCharFormat change;
    change.setAnchor(true);
    change.setAnchorHref(link->toString(QUrl::FullyEncoded));
    word.joinPreviousEditBlock();
    word.mergeCharFormat(change);
    word.endEditBlock();
}
