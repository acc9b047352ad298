#pragma once

#include "rich/Rich.h"
#include "rich/RichText.h"

#include <QList>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QUrl>

#include <functional>
#include <memory>

class QMimeData;
class QTextDocument;

// The formatting commands of the rich-text editor over a document and its selection:
// bold, italic, underline, lists, links, insertion and the clean paste. The editor view
// hands it the document it shows and keeps the selection in step; each command is one
// undo step of that document. Main thread only.
class RichTextView {
public:
    // Over a document of its own (empty, house style).
    RichTextView();
    // Over a document that someone else owns and outlives this object.
    explicit RichTextView(QTextDocument *document);

    QTextDocument *document() const { return m_document; }
    QString string() const;

    // The selection: anchor and position (characters); position is the caret.
    void select(int location, int length);
    void setSelection(int anchor, int position);
    int selectionStart() const { return m_cursor.selectionStart(); }
    int selectionEnd() const { return m_cursor.selectionEnd(); }
    int caret() const { return m_cursor.position(); }

    // What the next typed characters get, and its paragraph format.
    QTextCharFormat typingAttributes() const { return m_typing; }
    void setTypingAttributes(const QTextCharFormat &format) { m_typing = format; }

    // Masks of the font traits toggled by `toggle`.
    static constexpr int italicTrait = 1;
    static constexpr int boldTrait = 2;
    void toggle(int trait);
    void toggleUnderline();
    void toggleList(bool ordered);
    // Links the range, or with an empty range inserts the address as linked text.
    void setLink(const QUrl &url, int location, int length);
    // Replaces the selection with the text (images fitted); the caret ends after it.
    void insert(const RichText &text);
    // Pastes the clipboard's contents over the selection in house style; images inline
    // (at most 480 points wide), HTML through the safe reader, so a pasted page can
    // load nothing. False when there was nothing to paste.
    bool readSelection(const QMimeData *data);
    // The drop rule: all-image files go inline; any other file hands the whole list to
    // `onFiles`. False when the drop had no files and is left to the text control.
    bool dropFiles(const QList<QUrl> &files);

    std::function<void()> onLink;
    std::function<void(const QList<QUrl> &files)> onFiles;

    // The link address a user typed: "" none; "://" or "mailto:" as it is; with "@" and
    // no "/" a mail address; anything else a web address.
    static std::optional<QUrl> url(const QString &text);
    static bool isImageFile(const QUrl &file);
    // A typed word that is a link by its pattern: a web address with its scheme or
    // "www.", or a mail address.
    static std::optional<QUrl> detectedLink(const QString &word);
    // Links the word that ends at `position` when it is one (automatic link detection,
    // after a space or a line break is typed); joins the typing's undo step.
    void linkWordBefore(int position);

private:
    void replaceSelection(const QTextCursor &range, const std::function<void(QTextCursor &)> &edit);

    std::unique_ptr<QTextDocument> m_own;
    QTextDocument *m_document;
    QTextCursor m_cursor;
    QTextCharFormat m_typing;
};
