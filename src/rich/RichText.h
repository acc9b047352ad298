#pragma once

#include <QString>
#include <QTextDocument>

#include <memory>

// A document that loads no resource of its own accord: only images whose bytes were
// added to it, data: URLs and files under the data folder's signatures/ folder. HTML
// from drafts, templates and signatures can be written by other processes, so it must
// never read a local file or reach the network.
class SafeDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

    // The bytes of an image source this document may load, or none.
    static std::optional<QByteArray> allowedBytes(const QUrl &name);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

// A rich text value: a document with the bytes of its inline images. Copies share one
// document, which is never changed once made; `document()` of a fresh copy is the one
// to edit. A document fragment alone would lose the images, whose bytes live in the
// document's resources.
class RichText {
public:
    RichText();
    // Takes ownership of a document (made for this value; nobody else holds it).
    explicit RichText(std::unique_ptr<QTextDocument> document);

    // The plain string: paragraphs joined by "\n", line separators (U+2028) and image
    // characters (U+FFFC) kept.
    QString string() const;
    bool isEmpty() const;
    const QTextDocument &document() const { return *m_document; }

    // A new document holding this text and its image bytes, for editing.
    std::unique_ptr<QTextDocument> copy() const;
    // Copies text, formats and image bytes of `from` into `to` at the cursor.
    static void insert(QTextCursor &cursor, const QTextDocument &from);
    // The plain string of a document, as `string()` reads it.
    static QString stringOf(const QTextDocument &document);
    // Text without any formatting at all.
    static RichText unformatted(const QString &text);

private:
    std::shared_ptr<const QTextDocument> m_document;
};
