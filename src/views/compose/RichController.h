#pragma once

#include "rich/RichText.h"
#include "rich/RichTextView.h"
#include "rich/SpellHighlighter.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTextCharFormat>
#include <QUrl>

#include <functional>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(RichText)

// The handle of one rich-text editor, made by the view that hosts it and shared with the
// format bar, the templates button and the HTML field. It runs the editor's commands on
// the text control's document (each command one undo step), holds the link dialogue's
// state and reports every edit. Without an editor every command does nothing.
class RichController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool linking READ linking WRITE setLinking NOTIFY linkingChanged)
    Q_PROPERTY(QString linkText READ linkText WRITE setLinkText NOTIFY linkTextChanged)
    Q_PROPERTY(QQuickItem *view READ view NOTIFY viewChanged)

public:
    explicit RichController(QObject *parent = nullptr);

    bool linking() const { return m_linking; }
    void setLinking(bool linking);
    QString linkText() const { return m_linkText; }
    void setLinkText(const QString &text);
    QQuickItem *view() const { return m_view; }

    // The editor's text control (a TextArea); set by RichEditor.
    Q_INVOKABLE void attach(QQuickItem *textArea);
    // Shows `text`, formatted by `rich` when its string equals it; a no-op when the
    // control already shows that string, so the host's echo never undoes typing.
    Q_INVOKABLE void show(const QString &text, const QVariant &rich);
    // Shows stored HTML (read safely, in house style).
    Q_INVOKABLE void loadHtml(const QString &html);

    Q_INVOKABLE void toggleBold();
    Q_INVOKABLE void toggleItalic();
    Q_INVOKABLE void toggleUnderline();
    Q_INVOKABLE void toggleList(bool ordered);
    Q_INVOKABLE void beginLink();
    Q_INVOKABLE void applyLink();
    Q_INVOKABLE void focus(bool atStart);
    Q_INVOKABLE void insert(const QVariant &rich);
    // Pastes the clipboard cleaned up (house style, no outside resources).
    Q_INVOKABLE bool paste();
    // The drop rule; false leaves the drop to the text control.
    Q_INVOKABLE bool drop(const QList<QUrl> &files);
    // Picks up an image file for the HTML field: at most 400 pixels wide; with an
    // account, also stored as that account's signature image.
    Q_INVOKABLE bool insertImageFile(const QUrl &file, const QString &account);

    // The whole text now, images with their bytes.
    RichText text() const;
    Q_INVOKABLE QVariant richText() const { return QVariant::fromValue(text()); }
    Q_INVOKABLE QString plainText() const;
    // The text as stored HTML: images as data: URLs, or (with an account) as files of its
    // signature folder.
    Q_INVOKABLE QString html(const QString &imageAccount) const;
    // The link address a user typed (see RichTextView::url).
    static std::optional<QUrl> url(const QString &text) { return RichTextView::url(text); }

signals:
    void linkingChanged();
    void linkTextChanged();
    void viewChanged();
    // After every edit, with the whole text (a RichText).
    void edited(const QVariant &rich, const QString &plain);
    // Files dropped that are not all images.
    void filesDropped(const QList<QUrl> &files);

private:
    QTextDocument *document() const;
    // The command object over the control's document, its selection read from the control.
    RichTextView *commands();
    void pushSelection();
    void toggleStyle(const std::function<void(RichTextView *)> &apply);
    void showImages();
    void contentsChange(int position, int removed, int added);

    QPointer<QQuickItem> m_view;
    std::unique_ptr<RichTextView> m_commands;
    std::unique_ptr<SpellHighlighter> m_spelling;
    bool m_linking = false;
    QString m_linkText;
    int m_linkStart = 0;
    int m_linkLength = 0;
    // Typing attributes set by a command without a selection; applied to what is typed
    // next at that caret.
    std::optional<QTextCharFormat> m_typing;
    int m_typingAt = -1;
    bool m_applying = false;
    bool m_loading = false;
    int m_revision = -1;
};
