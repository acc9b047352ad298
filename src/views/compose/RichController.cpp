/*
 * Connects a QML text area with the formatting commands that work on its document. Each command
 * first copies the view's selection in through commands(), changes the document, and copies the
 * selection back with pushSelection(). Changes to the document arrive in contentsChange, which
 * applies remembered typing styles, links and image sizes and then reports the edit. Two flags,
 * m_loading and m_applying, keep the controller's own changes from being treated as the user's.
 */
#include "views/compose/RichController.h"

#include "model/Address.h"
#include "rich/Rich.h"
#include "rich/SpellHighlighter.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

RichController::RichController(QObject *parent) : QObject(parent) {}

void RichController::setLinking(bool linking)
{
    if (m_linking == linking)
        return;
    m_linking = linking;
    emit linkingChanged();
}

void RichController::setLinkText(const QString &text)
{
    if (m_linkText == text)
        return;
    m_linkText = text;
    emit linkTextChanged();
}

QTextDocument *RichController::document() const
{
    if (!m_view)
        return nullptr;
    // Asked of the view on each call instead of being stored; the result is null when the item has
    // no such property.
    auto *quick = m_view->property("textDocument").value<QQuickTextDocument *>();
    return quick ? quick->textDocument() : nullptr;
}

void RichController::attach(QQuickItem *textArea)
{
    if (m_view == textArea)
        return;
    m_view = textArea;
    // The old commands belong to the previous document, so they go before the new one is looked
    // up. Attaching null thus leaves the controller without commands.
    m_commands.reset();
    if (QTextDocument *doc = document()) {
        m_commands = std::make_unique<RichTextView>(doc);
        m_commands->onLink = [this] { beginLink(); };
        m_commands->onFiles = [this](const QList<QUrl> &files) { emit filesDropped(files); };
        doc->setDefaultFont(Rich::baseFont());
        m_spelling = std::make_unique<SpellHighlighter>(doc);
        connect(doc, &QTextDocument::contentsChange, this, &RichController::contentsChange);
    }
    emit viewChanged();
}

RichTextView *RichController::commands()
{
    if (!m_view || !m_commands || !document())
        return nullptr;
    const int start = m_view->property("selectionStart").toInt();
    const int end = m_view->property("selectionEnd").toInt();
    const int caret = m_view->property("cursorPosition").toInt();
    // The view gives start and end in ascending order, so only the caret tells the direction. A
    // selection from 3 to 8 with the caret at 3 was made backwards and is passed on as 8, 3.
    if (caret == start && end != start)
        m_commands->setSelection(end, start);
    else
        m_commands->setSelection(start, end);
    return m_commands.get();
}

void RichController::pushSelection()
{
    if (!m_view || !m_commands)
        return;
    const int start = m_commands->selectionStart();
    const int end = m_commands->selectionEnd();
    if (start == end)
        m_view->setProperty("cursorPosition", m_commands->caret());
    else
        QMetaObject::invokeMethod(m_view, "select", Q_ARG(int, start), Q_ARG(int, end));
}

void RichController::showImages()
{
    QTextDocument *doc = document();
    if (!doc)
        return;
    // The text control draws decoded images; the bytes stay known by name (Rich).
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QUrl name(format.toImageFormat().name());
            const QVariant resource = doc->resource(QTextDocument::ImageResource, name);
            // Only resources still held as bytes are decoded. Images done earlier are passed over,
            // so this can run after every insertion.
            if (resource.userType() == QMetaType::QByteArray)
                doc->addResource(QTextDocument::ImageResource, name, QImage::fromData(resource.toByteArray()));
        }
}

void RichController::show(const QString &text, const QVariant &rich)
{
    QTextDocument *doc = document();
    // Equal plain text leaves the document, its caret and its undo history alone, even when the
    // formatting passed in differs.
    if (!doc || plainText() == text)
        return;
    // The rich text is used only if it says the same as the plain text; otherwise the plain text
    // wins and is shown unformatted.
    const RichText shown = rich.canConvert<RichText>() && rich.value<RichText>().string() == text ? rich.value<RichText>() : Rich::plain(text);
    // Without this flag, contentsChange would report the loading as an edit by the user.
    m_loading = true;
    // Switching undo off empties its history, so the user cannot undo back to the text that was
    // there before loading.
    doc->setUndoRedoEnabled(false);
    doc->clear();
    QTextCursor cursor(doc);
    RichText::insert(cursor, shown.document());
    doc->setUndoRedoEnabled(true);
    showImages();
    m_loading = false;
}

void RichController::loadHtml(const QString &html)
{
    const RichText rich = Rich::from(html);
    show(rich.string(), QVariant::fromValue(rich));
}

void RichController::contentsChange(int position, int, int added)
{
    if (m_loading || m_applying)
        return;
    QTextDocument *doc = document();
    // Spell marks redraw the text without changing it: no edit, nothing to report.
    if (doc->revision() == m_revision)
        return;
    m_revision = doc->revision();
    // With a style chosen at 5, one character typed there is formatted from 5 to 6 and m_typingAt
    // moves to 6, so the next character typed continues the style.
    if (m_typing && added > 0 && position == m_typingAt) {
        // The typed characters take the attributes chosen at this caret.
        m_applying = true;
        QTextCursor c(doc);
        c.setPosition(position);
        c.setPosition(position + added, QTextCursor::KeepAnchor);
        // Joins the formatting to the typing, so one undo step takes back both.
        c.joinPreviousEditBlock();
        c.mergeCharFormat(*m_typing);
        c.endEditBlock();
        m_applying = false;
        m_typingAt = position + added;
    } else if (added > 0 || position != m_typingAt) {
        // Text coming in or being removed elsewhere ends the chosen style; a removal that starts
        // exactly at m_typingAt keeps it.
        m_typing.reset();
    }
    m_applying = true;
    // A typed space or line break ends a word that may be a link.
    if (added == 1 && m_commands) {
        const QChar typed = doc->characterAt(position);
        if (typed.isSpace() || typed == QChar::ParagraphSeparator)
            m_commands->linkWordBefore(position);
    }
    // Images that came in at full size are drawn at most 480 points wide.
    Rich::fitImages(*doc, 480);
    m_applying = false;
    // Recorded again because the steps above may have raised the revision. Otherwise the next
    // redraw of spell marks would look like an edit.
    m_revision = doc->revision();
    // Reported after the control has finished its own edit.
    QTimer::singleShot(0, this, [this] { emit edited(richText(), plainText()); });
}

// A style toggle: on a selection it changes the selected text; at the caret it changes
// what is typed next, remembered until the caret moves.
void RichController::toggleStyle(const std::function<void(RichTextView *)> &apply)
{
    RichTextView *view = commands();
    if (!view)
        return;
    const bool caretOnly = view->selectionStart() == view->selectionEnd();
    if (caretOnly) {
        QTextCursor at(document());
        at.setPosition(view->caret());
        // Starting from the remembered style lets toggles add up: bold and then italic at the same
        // caret gives both, although the text around the caret has neither.
        view->setTypingAttributes(m_typing ? *m_typing : at.charFormat());
    }
    apply(view);
    if (caretOnly) {
        // Nothing in the document has changed yet; contentsChange applies this style when text
        // arrives at exactly this position.
        m_typing = view->typingAttributes();
        m_typingAt = view->caret();
    }
    pushSelection();
}

void RichController::toggleBold()
{
    toggleStyle([](RichTextView *view) { view->toggle(RichTextView::boldTrait); });
}

void RichController::toggleItalic()
{
    toggleStyle([](RichTextView *view) { view->toggle(RichTextView::italicTrait); });
}

void RichController::toggleUnderline()
{
    toggleStyle([](RichTextView *view) { view->toggleUnderline(); });
}

void RichController::toggleList(bool ordered)
{
    RichTextView *view = commands();
    if (!view)
        return;
    view->toggleList(ordered);
    pushSelection();
}

void RichController::beginLink()
{
    RichTextView *view = commands();
    if (!view)
        return;
    // The range is kept as numbers because the address is entered later; applyLink uses this range
    // and not the selection of that moment.
    m_linkStart = view->selectionStart();
    m_linkLength = view->selectionEnd() - view->selectionStart();
    QString address;
    if (m_linkLength > 0) {
        QTextCursor at(document());
        // A cursor reports the format of the character before it, so one past the start reads the
        // first selected character.
        at.setPosition(m_linkStart + 1);
        if (at.charFormat().isAnchor())
            address = at.charFormat().anchorHref();
    }
    setLinkText(address);
    setLinking(true);
}

void RichController::applyLink()
{
    setLinking(false);
    const std::optional<QUrl> link = url(Address::trimmed(m_linkText));
    RichTextView *view = commands();
    // The character count includes the final paragraph separator, so "Hello" counts 6 and its last
    // caret position is 5. If the text has become too short for the stored range, no link is set.
    if (view && link && m_linkStart + m_linkLength <= document()->characterCount() - 1) {
        view->setLink(*link, m_linkStart, m_linkLength);
        pushSelection();
    }
    focus(false);
}

void RichController::focus(bool atStart)
{
    QPointer<RichController> self(this);
    // Waits for the event loop, by which time the view may be gone, so it is checked inside the
    // timer.
    QTimer::singleShot(0, this, [self, atStart] {
        if (!self || !self->m_view)
            return;
        self->m_view->forceActiveFocus();
        if (atStart)
            self->m_view->setProperty("cursorPosition", 0);
    });
}

void RichController::insert(const QVariant &rich)
{
    RichTextView *view = commands();
    if (!view || !rich.canConvert<RichText>())
        return;
    view->insert(rich.value<RichText>());
    showImages();
    pushSelection();
    focus(false);
}

bool RichController::paste()
{
    RichTextView *view = commands();
    if (!view)
        return false;
    const bool pasted = view->readSelection(QGuiApplication::clipboard()->mimeData());
    // Pasted images may still be plain bytes and need decoding before they can be drawn.
    showImages();
    pushSelection();
    return pasted;
}

bool RichController::drop(const QList<QUrl> &files)
{
    RichTextView *view = commands();
    if (!view)
        return false;
    const bool handled = view->dropFiles(files);
    showImages();
    pushSelection();
    return handled;
}

bool RichController::insertImageFile(const QUrl &file, const QString &account)
{
    QFile in(file.toLocalFile());
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // Data that cannot be read as an image ends here with false, before anything is written or
    // inserted.
    const std::optional<Rich::Image> image = Rich::resized(in.readAll(), 400);
    if (!image)
        return false;
    if (!account.isEmpty())
        Rich::signatureFile(image->data, image->type, account);
    insert(QVariant::fromValue(Rich::attachment(image->data, image->type)));
    return true;
}

RichText RichController::text() const
{
    QTextDocument *doc = document();
    if (!doc)
        return RichText();
    // Copies into a new document, so later edits in the view do not reach the returned text.
    std::unique_ptr<QTextDocument> copy = RichText().copy();
    QTextCursor cursor(copy.get());
    RichText::insert(cursor, *doc);
    return RichText(std::move(copy));
}

QString RichController::plainText() const
{
    QTextDocument *doc = document();
    return doc ? RichText::stringOf(*doc) : QString();
}

QString RichController::html(const QString &imageAccount) const
{
    return Rich::html(text(), [&imageAccount](const QByteArray &data, const QString &type) {
        // Without an account the image data is embedded in the HTML; with one, the HTML refers to
        // a local signature file.
        if (imageAccount.isEmpty())
            return Rich::dataURL(data, type);
        return QUrl::fromLocalFile(Rich::signatureFile(data, type, imageAccount)).toString(QUrl::FullyEncoded);
    });
}
