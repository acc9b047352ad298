/*
 * Holds rich text as a document behind a shared pointer and decides where such a document may take
 * its images from. When Qt asks for an image, loadResource() answers with Base64 data or a file
 * from the signatures folder, and with nothing otherwise. copy() builds a separate document
 * through insert(), which brings the image bytes over before the text; code that wants to edit
 * should work on such a copy.
 */
#include "rich/RichText.h"

#include "rich/Rich.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QUrl>

std::optional<QByteArray> SafeDocument::allowedBytes(const QUrl &name)
{
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
        // data:[<type>][;base64],<data>; only images in Base64 are ever written here.
        const QString text = name.toString(QUrl::FullyEncoded);
        const qsizetype comma = text.indexOf(QLatin1Char(','));
        if (comma < 0)
            return std::nullopt;
        const QString head = text.left(comma);
        // The declared type is not looked at; Rich::sniff() later goes by the bytes.
        if (!head.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
            return std::nullopt;
        // The address was taken in its encoded form, so escapes such as "%3D" for "=" must be
        // undone before the Base64 is read.
        const QByteArray raw = QByteArray::fromPercentEncoding(text.mid(comma + 1).toLatin1());
        auto decoded = QByteArray::fromBase64Encoding(raw);
        if (!decoded)
            return std::nullopt;
        return *decoded;
    }
    if (!name.isLocalFile())
        return std::nullopt;
    // Only a file that really lies inside the signatures folder (links resolved).
    const QString folder = QFileInfo(Rich::signaturesFolder()).canonicalFilePath();
    // The canonical path has links and ".." resolved, and is empty when the file does not exist.
    const QString path = QFileInfo(name.toLocalFile()).canonicalFilePath();
    // The added slash keeps out a neighbour such as "signatures-old", which also starts with the
    // folder's name.
    if (folder.isEmpty() || path.isEmpty() || !path.startsWith(folder + QLatin1Char('/')))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QVariant SafeDocument::loadResource(int type, const QUrl &name)
{
    if (type != QTextDocument::ImageResource)
        return {};
    const std::optional<QByteArray> bytes = allowedBytes(name);
    if (!bytes)
        return {};
    // Stored so that the next request finds it without loading again, and as raw bytes so that
    // Rich::imageData() gets the original format.
    addResource(type, name, *bytes);
    return *bytes;
}

RichText::RichText() : m_document(std::make_shared<SafeDocument>()) {}

RichText::RichText(std::unique_ptr<QTextDocument> document) : m_document(std::move(document)) {}

QString RichText::stringOf(const QTextDocument &document)
{
    QString text = document.toRawText();
    // One character for one, so offsets in the string remain document positions; Rich::trimmed()
    // depends on that.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

QString RichText::string() const
{
    return stringOf(*m_document);
}

bool RichText::isEmpty() const
{
    return m_document->isEmpty();
}

void RichText::insert(QTextCursor &cursor, const QTextDocument &from)
{
    QTextDocument *to = cursor.document();
    // Image bytes first, so the text never shows an image it cannot draw.
    for (QTextBlock block = from.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            const QVariant bytes = from.resource(QTextDocument::ImageResource, QUrl(name));
            if (bytes.isValid())
                to->addResource(QTextDocument::ImageResource, QUrl(name), bytes);
        }
    if (from.isEmpty())
        return;
    // A fragment of the whole document keeps the first block's format only when it is
    // inserted into an empty block; set it ourselves so list paragraphs stay lists.
    const QTextBlockFormat first = from.begin().blockFormat();
    // Has to be read before the insertion, which moves the cursor and fills the block.
    const bool atBlockStart = cursor.atBlockStart() && cursor.block().length() <= 1;
    cursor.insertFragment(QTextDocumentFragment(&from));
    if (atBlockStart) {
        QTextCursor head(cursor);
        head.setPosition(cursor.position());
        // the block the fragment began in
        QTextBlock block = to->findBlock(cursor.position());
        // The cursor now stands in the last inserted block: for three blocks, two steps back lead
        // to the first.
        for (int n = from.blockCount() - 1; n > 0 && block.isValid(); --n)
            block = block.previous();
        if (block.isValid()) {
            QTextCursor c(block);
            c.setBlockFormat(first);
        }
    }
}

std::unique_ptr<QTextDocument> RichText::copy() const
{
    auto document = std::make_unique<SafeDocument>();
    document->setDefaultFont(m_document->defaultFont());
    // Undo is off while the copy is filled, or the first undo would empty it.
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document.get());
    insert(cursor, *m_document);
    document->setUndoRedoEnabled(true);
    return document;
}

// Sets no font or paragraph style, unlike Rich::plain().
RichText RichText::unformatted(const QString &text)
{
    auto document = std::make_unique<SafeDocument>();
    document->setPlainText(text);
    return RichText(std::move(document));
}
