#pragma once

#include "rich/RichText.h"

#include <QByteArray>
#include <QFont>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <functional>
#include <optional>

class QTextCursor;
class QTextDocument;

// Everything rich text goes through: the house style of editable text, the small HTML
// dialect of outgoing mail, saved drafts, signatures and templates, and inline images.
// No state beyond the text size pushed by the settings; main thread only.
namespace Rich {

// An image as the outside sees it: bytes and one of "image/png", "image/jpeg", "image/gif".
struct Image {
    QByteArray data;
    QString type;
};

// The block property that marks a list paragraph: "bullet" or "decimal". Markers are
// text ("\t•\t", "\t1.\t"), so no QTextList draws its own.
inline constexpr int listProperty = QTextFormat::UserProperty + 1;
enum class ListKind { none, bullet, decimal };

// The text-size factor the house style follows (the settings keep it up to date).
void setTextScale(double scale);
double textScale();
// 14.5 points times the factor, held within 12.325 and 20.3.
double baseSize();
QFont baseFont();

// The editor's character format for a font: the font and the text colour.
QTextCharFormat attributes(const QFont &font);
QTextCharFormat attributes();
// The plain paragraph format: line spacing 3 points.
QTextBlockFormat paragraphStyle();
// A list paragraph: tab stops at 10 and 28 points, wrapped lines indented 28.
QTextBlockFormat listStyle(ListKind kind);
ListKind listKind(const QTextBlockFormat &format);
// "•" or "n." for the item numbered n.
QString marker(ListKind kind, int number);

// Rich text to e-mail HTML; `image` gives the source of each readable image in order.
using ImageSource = std::function<QString(const QByteArray &data, const QString &type)>;
QString html(const QTextDocument &text, const ImageSource &image = {});
QString html(const RichText &text, const ImageSource &image = {});
// HTML to house-style rich text; never fails (bad HTML gives what the importer made of it).
RichText from(const QString &html);
// House style over a whole document: base font keeping bold and italic, list or plain
// paragraphs, no background, the text colour, images fitted to 480 points.
void normalize(QTextDocument &text);
// Gives unsized images a width of at most `maxWidth` points, keeping their proportions.
void fitImages(QTextDocument &text, double maxWidth = 480);
// The string in house style.
RichText plain(const QString &text);
// Without leading and trailing white space and line breaks.
RichText trimmed(const RichText &text);

// The bytes and type of an image in a document (by its format name), or none.
std::optional<Image> imageData(const QTextDocument &text, const QString &name);
// The type of image bytes by their first bytes; other readable images become PNG.
std::optional<Image> sniff(const QByteArray &data);
// Redrawn at most `maxWidth` pixels wide; JPEG stays JPEG (quality 85), others become PNG.
std::optional<Image> resized(const QByteArray &data, int maxWidth);
// One fitted inline image.
RichText attachment(const QByteArray &data, const QString &type);
// Adds image bytes to a document under a name of their own and returns the format of
// one image character showing them (unsized).
QTextImageFormat addImage(QTextDocument &text, const QByteArray &data);
// Where an account's signature image lives: the data folder's signatures/<account>/,
// named by the first 12 bytes of the bytes' SHA-256; written (atomically) when missing
// or when what is there does not hold those bytes.
QString signatureFile(const QByteArray &data, const QString &type, const QString &account);
// The signatures folder, where image sources of stored HTML may point.
QString signaturesFolder();

// A data: URL of the bytes (standard Base64, no line breaks).
QString dataURL(const QByteArray &data, const QString &type);

} // namespace Rich
