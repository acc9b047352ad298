/*
 * Fetches the files attached to a mail and decides what becomes of them: a picture in the strip, a
 * preview in the window, the desktop's program, a copy in Downloads, or a refusal. The strip's
 * run() gets the local file, tries a preview when asked, and otherwise goes to open(), which
 * checks for runnable files before it asks the desktop. Fetched files, thumbnails and previewed
 * paths sit in process-wide tables; two image providers serve QML from the last two. The strip can
 * be destroyed during a fetch, so its coroutines check a QPointer before touching its members
 * again.
 */
#include "views/reader/AttachmentFiles.h"

#include "mailbox/Mailbox.h"
#include "model/MIMEParse.h"
#include "platform/Failure.h"
#include "platform/Paths.h"
#include "rich/MessageBody.h"
#include "system/Paper.h"
#include "views/reader/Reader.h"

#include <QCoroProcess>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDesktopServices>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLocale>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUuid>

namespace AttachmentFiles {

namespace {

// Fetched files for the rest of the process; only added to or overwritten.
QHash<QString, QUrl> &urls()
{
    static QHash<QString, QUrl> table;
    return table;
}

// Throws when the reader has no source, so callers need no null check; the strip's coroutines
// catch it just like a failed fetch.
BodySource &source()
{
    BodySource *source = Reader::shared().source();
    if (!source)
        throw TextFailure(QStringLiteral("Attachments can't be fetched here."));
    return *source;
}

} // namespace

// Identifies a file across mails and accounts, for the table of fetched files and for the
// thumbnails: account "a", message "m1" and id "2" give "a/m1/2".
QString key(const Attachment &file)
{
    return file.account + QLatin1Char('/') + file.message + QLatin1Char('/') + file.id;
}

// An entry whose file has since been deleted from disk counts as not cached, so the next local()
// fetches it again and overwrites the entry.
std::optional<QUrl> cached(const Attachment &file)
{
    const auto found = urls().constFind(key(file));
    if (found == urls().constEnd() || !QFileInfo::exists(found->toLocalFile()))
        return std::nullopt;
    return *found;
}

// Takes the attachment by value because the coroutine can outlive the caller's own copy while it
// waits. Calls for one file that overlap each fetch it, and the result that comes last stays in
// the table. A failed fetch throws out of the co_await and leaves the table as it was.
QCoro::Task<QUrl> local(Attachment file)
{
    if (const std::optional<QUrl> url = cached(file))
        co_return *url;
    const QUrl url = co_await source().file(file, std::nullopt);
    urls().insert(key(file), url);
    co_return url;
}

namespace {

// Whether the file's type, by its name or by its content, is or inherits one of `kinds`;
// with `macros`, an Office type with macros counts too (each says so in its name).
bool isKind(const QFileInfo &info, const QStringList &kinds, bool macros = false)
{
    const QMimeDatabase database;
    // By name and by content: a launcher renamed to .txt is still found by its content.
    for (const QMimeType &type : {database.mimeTypeForFile(info, QMimeDatabase::MatchExtension),
                                  database.mimeTypeForFile(info, QMimeDatabase::MatchContent)}) {
        if (macros && type.name().contains(QLatin1String("macroenabled"), Qt::CaseInsensitive))
            return true;
        for (const QString &kind : kinds)
            if (type.inherits(kind))
                return true;
    }
    return false;
}

} // namespace

// One sign is enough: the executable permission, a suffix from the Windows list, or a type from
// the desktop's database. Both run() and open() ask this before a file is shown or handed on.
bool runnable(const QString &path)
{
    const QFileInfo info(path);
    if (info.isExecutable())
        return true;
    // The desktop's own notion of what runs rather than shows: the types of programs and
    // scripts (most inherit application/x-executable), launchers and links, Java Web Start,
    // packages and disk images (opening one installs or mounts it), and Office files with
    // macros.
    static const QStringList kinds{
        QStringLiteral("application/x-executable"),       QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-shellscript"),      QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-ms-dos-executable"), QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/x-msi"),              QStringLiteral("application/x-ms-shortcut"),
        QStringLiteral("application/x-mswinurl"),         QStringLiteral("application/x-bat"),
        QStringLiteral("text/vbscript"),                  QStringLiteral("text/x-ms-regedit"),
        QStringLiteral("application/javascript"),         QStringLiteral("text/javascript"),
        QStringLiteral("application/x-perl"),             QStringLiteral("application/x-ruby"),
        QStringLiteral("text/x-python"),                  QStringLiteral("text/x-python3"),
        QStringLiteral("application/x-csh"),              QStringLiteral("text/x-csh"),
        QStringLiteral("application/x-java-archive"),     QStringLiteral("application/x-java-jnlp-file"),
        QStringLiteral("application/x-raw-disk-image"),   QStringLiteral("application/x-apple-diskimage"),
        QStringLiteral("application/x-vhd-disk"),         QStringLiteral("application/x-vhdx-disk"),
        QStringLiteral("application/x-vmdk-disk"),        QStringLiteral("application/x-qemu-disk"),
        QStringLiteral("application/vnd.squashfs"),       QStringLiteral("application/vnd.snap"),
        QStringLiteral("application/vnd.appimage"),       QStringLiteral("application/x-appimage"),
        QStringLiteral("application/vnd.flatpak"),        QStringLiteral("application/vnd.flatpak.ref"),
        QStringLiteral("application/vnd.flatpak.repo"),   QStringLiteral("application/vnd.debian.binary-package"),
        QStringLiteral("application/x-deb"),              QStringLiteral("application/x-rpm"),
    };
    // Windows' own runnable kinds that the type database has no type for; a Windows
    // layer installed here would run them.
    static const QStringList windows{
        QStringLiteral("hta"),  QStringLiteral("lnk"),  QStringLiteral("ps1"),  QStringLiteral("psm1"), QStringLiteral("cmd"),
        QStringLiteral("scr"),  QStringLiteral("vbe"),  QStringLiteral("jse"),  QStringLiteral("wsf"),  QStringLiteral("wsh"),
        QStringLiteral("cpl"),  QStringLiteral("com"),  QStringLiteral("pif"),  QStringLiteral("msix"), QStringLiteral("appx"),
        QStringLiteral("msp"),  QStringLiteral("mst"),  QStringLiteral("scf"),  QStringLiteral("inf"),  QStringLiteral("appref-ms"),
        QStringLiteral("application"), QStringLiteral("settingcontent-ms"),
    };
    // suffix() is what follows the last dot, so "invoice.pdf.LNK" is judged as "lnk". The list is
    // looked up first, which spares reading the content when the name already decides.
    return windows.contains(info.suffix().toLower()) || isKind(info, kinds, true);
}

// Inheritance makes this wider than the list: other formats based on XML count as well, and so
// does a page named .txt whose content is HTML.
bool webDocument(const QString &path)
{
    static const QStringList kinds{QStringLiteral("text/html"), QStringLiteral("application/xml"),
                                   QStringLiteral("application/xhtml+xml"), QStringLiteral("image/svg+xml"),
                                   QStringLiteral("application/x-mimearchive")};
    return isKind(QFileInfo(path), kinds);
}

// The random folder name means that copies of files with the same name don't meet, and
// QFile::copy, which refuses to overwrite, finds the place free. The file keeps its name, so that
// programs still recognise its type. Returns none when a folder can't be made private or the copy
// fails.
std::optional<QString> privateCopy(const QString &path)
{
    const QString root = QDir(Paths::cacheDir()).filePath(QStringLiteral("Opened"));
    const QString folder = QDir(root).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!Paths::makePrivate(root) || !Paths::makePrivate(folder))
        return std::nullopt;
    const QString copy = QDir(folder).filePath(QFileInfo(path).fileName());
    if (!QFile::copy(path, copy))
        return std::nullopt;
    Paths::makeFilePrivate(copy);
    return copy;
}

QString unhandled(const QString &name)
{
    return QStringLiteral("No program on this computer opens “%1”. Save it to Downloads to keep it.").arg(name);
}

QString refusal(const QString &name)
{
    return QStringLiteral("“%1” is a program or script, so Tidewick won't open it. Save it to Downloads if you "
                          "trust the sender.")
        .arg(name);
}

// QStandardPaths gives an empty path when it can't tell the Downloads folder; the home folder
// takes its place.
QString downloads()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::HomeLocation) : folder;
}

// Decided from what the mail claims, before anything is fetched, since a yes makes the strip fetch
// the file without a click; hence the size limit just under 5 MB. A PDF is also taken by its name,
// for mails that send it under a general type.
bool wantsThumbnail(const Attachment &file)
{
    const bool image = file.mime.startsWith(QLatin1String("image/"));
    const bool pdf = file.mime == QLatin1String("application/pdf") || file.name.toLower().endsWith(QLatin1String(".pdf"));
    return (image || pdf) && file.size <= 4'999'999;
}

// Fills `size` completely and crops what sticks out: pictures around their middle, PDF pages from
// their top. A null image means no thumbnail, and the strip then keeps its symbol.
QImage thumbnail(const QString &path, const QString &mime, const QSize &size)
{
    QImage image;
    if (mime.startsWith(QLatin1String("image/"))) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        // Scaling while decoding avoids holding the full picture in memory where the format
        // supports it. A 4000×3000 photo for a 136×136 tile is read at 181×136. When the size
        // isn't known beforehand, the picture is read in full and scaled further down.
        if (full.isValid())
            reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatioByExpanding));
        image = reader.read();
    } else {
        image = Paper::module().pdfCover(path, size);
        if (image.isNull())
            return {};
        // The page's top, where its heading is (its middle is often blank), edged so a
        // white page stands out from the tile.
        image = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // The page comes transparent where nothing is printed: it is laid on white paper.
        QImage paper(size, QImage::Format_ARGB32_Premultiplied);
        paper.fill(Qt::white);
        QPainter painter(&paper);
        // Cut evenly left and right but from y = 0, which keeps the top of the page.
        painter.drawImage(0, 0, image, (image.width() - size.width()) / 2, 0, size.width(), size.height());
        // For the strip's 136-pixel thumbnails this gives 136 / 34 = 4; widths below 34 still get
        // a line of 1.
        const qreal edge = std::max(1, size.width() / 34); // a logical pixel of the 34-point tile
        painter.setPen(QPen(QColor(0, 0, 0, 70), edge));
        // A pen draws centred on its path, so the rectangle is moved inwards by half the line, 2
        // for an edge of 4; otherwise the outer half would fall off the image.
        painter.drawRect(QRectF(paper.rect()).adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2));
        return paper;
    }
    if (image.isNull())
        return {};
    image = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // The picture now covers the tile in both directions, so the offsets aren't negative: 181×136
    // loses 22 columns at the left and 23 at the right.
    return image.copy((image.width() - size.width()) / 2, (image.height() - size.height()) / 2, size.width(), size.height());
}

// Finds the desktop entry of the default program for a file. There are three outcomes: an entry
// name, an empty string when no program is set for the type or its ancestors, and none when the
// desktop couldn't be asked. open() treats the last two differently, so they must stay apart.
QCoro::Task<std::optional<QString>> handler(QString path)
{
    // The file's own type, by its content and name, never the type the mail claims; then
    // the types it is a kind of, as the desktop falls back to them (a C source is text).
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    QStringList types{type.name()};
    types += type.allAncestors();
    // From the exact type to the more general ones; the first that has a program wins.
    for (const QString &each : types) {
        QProcess query;
        // With no input to read, the tool can't sit waiting for some.
        query.setStandardInputFile(QProcess::nullDevice());
        query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), each});
        if (!co_await qCoro(query).waitForStarted())
            co_return std::nullopt;
        co_await qCoro(query).waitForFinished(std::chrono::milliseconds(30000));
        // Still running after 30 seconds: it is killed and given a second to end, so that the
        // QProcess isn't destroyed around a live process. The desktop then counts as not asked.
        if (query.state() != QProcess::NotRunning) {
            query.kill();
            query.waitForFinished(1000);
            co_return std::nullopt;
        }
        if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
            co_return std::nullopt;
        const QString entry = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
        // Empty output with exit code 0 means no default for this type, so the next ancestor is
        // tried.
        if (!entry.isEmpty())
            co_return entry;
    }
    co_return QString();
}

// Returns none when the file was handed over, otherwise the sentence to show the user. The
// runnable check comes first, so a refused file reaches neither the desktop's query nor its
// opener.
QCoro::Task<std::optional<QString>> open(QUrl url, QString name)
{
    const QString path = url.toLocalFile();
    if (runnable(path))
        co_return refusal(name);
    // The desktop's opener reports success once it has started, whether or not a program
    // takes the file: ask first. A desktop that can't be asked is left to try.
    if (const std::optional<QString> program = co_await handler(path); program && program->isEmpty())
        co_return unhandled(name);
    if (webDocument(path)) {
        // The browser takes a local page's folder as its origin: the page gets a folder of
        // its own, holding nothing else.
        const std::optional<QString> copy = privateCopy(path);
        if (!copy)
            co_return QStringLiteral("Couldn't open \u201c%1\u201d.").arg(name);
        QDesktopServices::openUrl(QUrl::fromLocalFile(*copy));
        co_return std::nullopt;
    }
    // The original is opened in place here; only web documents need a copy in a folder of their
    // own.
    if (!QDesktopServices::openUrl(url))
        co_return unhandled(name);
    co_return std::nullopt;
}

// Names the kind of preview the window can draw, or nothing. The order matters because the types
// overlap: messages and HTML pages can also count as plain text, and SVG has an image type, so the
// narrower tests come before those for images and text.
QString shownHere(const QString &path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    if (type.inherits(QStringLiteral("message/rfc822")))
        return QStringLiteral("message");
    if (type.inherits(QStringLiteral("application/pdf")))
        return QStringLiteral("pdf");
    if (webDocument(path)) // pages and drawings are the browser's
        return {};
    // An image type alone isn't enough: Qt must have a reader that accepts this very file.
    if (type.name().startsWith(QLatin1String("image/")) && QImageReader(path).canRead())
        return QStringLiteral("image");
    if (type.inherits(QStringLiteral("text/plain")))
        return QStringLiteral("text");
    return {};
}

namespace {

// The first `limit` bytes of a file, and whether there was more.
std::pair<QByteArray, bool> head(const QString &path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // One byte beyond the limit tells whether the file goes on, without asking for its size: for a
    // limit of 2,000,000, getting 2,000,001 bytes means more, and the extra one is cut off again.
    // A file that can't be opened gives no bytes and false.
    QByteArray bytes = file.read(limit + 1);
    const bool more = bytes.size() > limit;
    bytes.truncate(limit);
    return {bytes, more};
}

} // namespace

// Builds the map the preview reads, with "kind" saying which other entries to expect. An empty map
// means that the window can't show the file, and run() then hands it to open() instead.
QVariantMap previewOf(const QString &path, const QString &name)
{
    const QString kind = shownHere(path);
    QVariantMap preview{{QStringLiteral("kind"), kind},
                        {QStringLiteral("name"), name},
                        {QStringLiteral("url"), QUrl::fromLocalFile(path)}};
    if (kind == QLatin1String("pdf")) {
        QVariantList pages;
        for (const QSizeF &page : Paper::module().pdfPages(path))
            pages.append(page);
        if (pages.isEmpty())
            return {}; // not a PDF the module reads
        preview.insert(QStringLiteral("pages"), pages);
    } else if (kind == QLatin1String("image")) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        // Shown turned as its camera says, so its size is turned too.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        // size() is the stored size, before any turning. The Rotate90 bit is also set in the
        // 270-degree turn and the mirrored quarter turns, so they all swap the sides: 4000×3000
        // becomes 3000×4000.
        preview.insert(QStringLiteral("size"), turned ? reader.size().transposed() : reader.size());
    } else if (kind == QLatin1String("text")) {
        const auto [bytes, more] = head(path, 2'000'000);
        QStringDecoder decode(QStringDecoder::Utf8);
        // The cut after 2,000,000 bytes can split a UTF-8 character. The decoder holds back an
        // unfinished sequence at the end, so no replacement sign appears before the "…".
        preview.insert(QStringLiteral("text"), QString(decode(bytes)) + (more ? QStringLiteral("\n…") : QString()));
    } else if (kind == QLatin1String("message")) {
        // A longer message is parsed from its first 50,000,000 bytes, with no sign that the rest
        // is left out.
        const auto [bytes, more] = head(path, 50'000'000);
        const ParsedMail mail = MIMEParse::parse(bytes);
        // A header the message lacks becomes an empty string, so the entries below exist in either
        // case.
        const auto line = [&](const char *header) { return mail.header(QString::fromLatin1(header)).value_or(QString()); };
        QStringList files;
        for (const ParsedMail::Part &part : mail.attachments)
            files.append(part.name);
        preview.insert(QStringLiteral("subject"), line("subject"));
        preview.insert(QStringLiteral("from"), line("from"));
        preview.insert(QStringLiteral("to"), line("to"));
        preview.insert(QStringLiteral("date"), line("date"));
        preview.insert(QStringLiteral("files"), files);
        // Nothing of an attached message reaches the network.
        preview.insert(QStringLiteral("html"), MessageBody::stripTrackers(mail.shownHtml()).html);
    } else {
        return {};
    }
    return preview;
}

// Turns an entry of the QML file list into an Attachment. Keys that are absent give empty strings
// and a size of 0, not an error.
Attachment fromVariant(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    Attachment file;
    file.name = map.value(QStringLiteral("name")).toString();
    file.mime = map.value(QStringLiteral("mime")).toString();
    file.size = map.value(QStringLiteral("size")).toLongLong();
    file.id = map.value(QStringLiteral("id")).toString();
    file.message = map.value(QStringLiteral("message")).toString();
    file.account = map.value(QStringLiteral("account")).toString();
    return file;
}

} // namespace AttachmentFiles

namespace {

// Serves the strip's thumbnails from the shared table. The key is percent-encoded in the address,
// so a "#" of its own can't be taken for the one before the counter: "a%2Fm1%2F2#3" leads to
// "a/m1/2". An unknown key gives a null image.
class Thumbs : public QQuickImageProvider {
public:
    Thumbs() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString &id, QSize *size, const QSize &) override
    {
        // The id is the key with a counter after "#" so that a new picture reloads.
        const QImage image = AttachmentStrip::images().value(QUrl::fromPercentEncoding(id.section(QLatin1Char('#'), 0, 0).toUtf8()));
        if (size)
            *size = image.size();
        return image;
    }
};

// Files shown in a preview: only their pages are drawn.
QSet<QString> &previewed()
{
    static QSet<QString> paths;
    return paths;
}

// The pages of a previewed PDF, as image://attachmentpage/<page>/<file>, drawn at the
// width asked for.
class Pages : public QQuickImageProvider {
public:
    Pages() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString &id, QSize *size, const QSize &requested) override
    {
        // The slashes of the path are encoded, so the first plain one ends the page number:
        // "2/%2Ftmp%2Fa.pdf" is 2 and "/tmp/a.pdf".
        const QString path = QUrl::fromPercentEncoding(id.section(QLatin1Char('/'), 1).toUtf8());
        QImage page;
        // A path that run() hasn't entered gives a null image. Without a requested width the page
        // is drawn 800 wide.
        if (previewed().contains(path))
            page = Paper::module().pdfPage(path, id.section(QLatin1Char('/'), 0, 0).toInt(), requested.width() > 0 ? requested.width() : 800);
        if (size)
            *size = page.size();
        return page;
    }
};

// Shows the saved file selected in the file manager; nothing when there is none.
void reveal(const QUrl &url)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of addresses and a startup id, which stays empty here. The call is
    // sent without waiting, so a missing or slow file manager doesn't hold up the window.
    call << QStringList{url.toString()} << QString();
    QDBusConnection::sessionBus().asyncCall(call);
}

} // namespace

AttachmentStrip::AttachmentStrip(QObject *parent) : QObject(parent) {}

// One table for all strips, because the image provider belongs to the engine and has no strip to
// ask; it finds a picture by its key alone.
QHash<QString, QImage> &AttachmentStrip::images()
{
    static QHash<QString, QImage> table;
    return table;
}

// Registers the image providers once per engine: a second strip finds them in place. The engine
// takes ownership, so they aren't deleted here. An object without a QML engine registers nothing.
void AttachmentStrip::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this); engine && !engine->imageProvider(QStringLiteral("attachment")))
        engine->addImageProvider(QStringLiteral("attachment"), new Thumbs);
    if (QQmlEngine *engine = qmlEngine(this); engine && !engine->imageProvider(QStringLiteral("attachmentpage")))
        engine->addImageProvider(QStringLiteral("attachmentpage"), new Pages);
}

void AttachmentStrip::setFiles(const QVariantList &files)
{
    // Setting an equal list again keeps the thumbnails and starts no new fetches.
    if (files == m_files)
        return;
    m_files = files;
    m_thumbs.clear();
    m_unopened.clear();
    emit filesChanged();
    emit stateChanged();
    if (Mailbox::shared().demo())
        return; // sample mail has no files to fetch
    for (const QVariant &value : m_files) {
        const Attachment file = AttachmentFiles::fromVariant(value);
        // Each thumbnail is made by a coroutine of its own; the returned task is dropped and the
        // work goes on without it.
        if (AttachmentFiles::wantsThumbnail(file))
            makeThumbnail(file);
    }
}

QString AttachmentStrip::countLine() const
{
    const qsizetype n = m_files.size();
    return QString::number(n) + (n == 1 ? QStringLiteral(" attachment") : QStringLiteral(" attachments"));
}

// SI units count in thousands: 1,500,000 bytes read as 1.5 MB, with the locale's decimal sign.
QString AttachmentStrip::sizeText(qint64 bytes) const
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString AttachmentStrip::symbol(int index) const
{
    return index >= 0 && index < m_files.size() ? AttachmentFiles::fromVariant(m_files.at(index)).symbol() : QString();
}

// A file the window can't show is opened as open() would do it. An index outside the list is
// ignored.
void AttachmentStrip::showPreview(int index)
{
    if (index >= 0 && index < m_files.size())
        run(AttachmentFiles::fromVariant(m_files.at(index)), Action::Preview);
}

void AttachmentStrip::closePreview()
{
    if (m_preview.isEmpty())
        return;
    m_preview.clear();
    emit previewChanged();
}

void AttachmentStrip::open(int index)
{
    if (index >= 0 && index < m_files.size())
        run(AttachmentFiles::fromVariant(m_files.at(index)), Action::Open);
}

void AttachmentStrip::save(int index)
{
    if (index >= 0 && index < m_files.size())
        run(AttachmentFiles::fromVariant(m_files.at(index)), Action::Save);
}

// Carries out a preview, an open or a save and reports through the strip's state. Failures of the
// fetch arrive as exceptions and refusals as returned text; both end up in m_error, so nothing is
// thrown to the callers, which drop the task.
QCoro::Task<> AttachmentStrip::run(Attachment file, Action action)
{
    QPointer<AttachmentStrip> self(this);
    m_busy = file.id;
    m_error.clear();
    emit stateChanged();
    QUrl url;
    QString error;
    QString failed;
    QVariantMap preview;
    try {
        if (action == Action::Save) {
            // Always a fresh copy, under a name free in Downloads.
            BodySource *source = Reader::shared().source();
            if (!source)
                throw TextFailure(QStringLiteral("Attachments can't be fetched here."));
            // Asks the source directly instead of local(), and leaves the table alone: the user
            // may move or delete the saved copy, and previews shouldn't depend on it.
            url = co_await source->file(file, QUrl::fromLocalFile(AttachmentFiles::downloads()));
            reveal(url);
        } else {
            url = co_await AttachmentFiles::local(file);
            // What the window shows itself it shows; what runs never opens, not even here.
            if (action == Action::Preview && !AttachmentFiles::runnable(url.toLocalFile()))
                preview = AttachmentFiles::previewOf(url.toLocalFile(), file.name);
            // Empty for a plain open, for a runnable file, which open() then refuses, and for a
            // kind without a preview.
            if (preview.isEmpty()) {
                if (const std::optional<QString> refused = co_await AttachmentFiles::open(url, file.name)) {
                    error = *refused;
                    failed = file.id;
                }
            }
        }
    } catch (...) {
        error = describe(std::current_exception());
    }
    // The strip may have gone during a wait. A saved or opened file stays so; just the report is
    // dropped.
    if (!self)
        co_return;
    // Another file's action may have started meanwhile and put its id here; that one is still
    // busy.
    if (m_busy == file.id)
        m_busy.clear();
    m_error = error;
    // Set only when opening was refused or failed with a message, not when the fetch threw;
    // otherwise this clears the former mark.
    m_unopened = failed;
    emit stateChanged();
    if (!preview.isEmpty()) {
        preview.insert(QStringLiteral("id"), file.id);
        if (preview.value(QStringLiteral("kind")) == QLatin1String("pdf")) {
            // Must come before previewChanged: the view can ask for pages at once, and Pages draws
            // nothing for a path not yet in the set.
            previewed().insert(url.toLocalFile());
            preview.insert(QStringLiteral("pageSource"), QStringLiteral("image://attachmentpage/%1/")
                                                               + QString::fromLatin1(QUrl::toPercentEncoding(url.toLocalFile())));
        }
        m_preview = preview;
        emit previewChanged();
    }
    // Emitted after failures too; the address is empty when the fetch itself failed.
    emit finished(file.id, url);
}

QCoro::Task<> AttachmentStrip::makeThumbnail(Attachment file)
{
    QPointer<AttachmentStrip> self(this);
    QUrl url;
    try {
        url = co_await AttachmentFiles::local(file);
    } catch (...) {
        co_return; // the symbol stays
    }
    if (!self)
        co_return;
    // Twice the 68-pixel square, so 136×136.
    const QImage image = AttachmentFiles::thumbnail(url.toLocalFile(), file.mime, QSize(68, 68) * 2);
    if (image.isNull())
        co_return;
    const QString key = AttachmentFiles::key(file);
    // The picture goes into the table before stateChanged, since views then request it by the new
    // address. The counter makes that address differ from the last, or QML's image cache could
    // answer with the old picture.
    images().insert(key, image);
    static int counter = 0;
    m_thumbs.insert(file.id, QStringLiteral("image://attachment/") + QString::fromLatin1(QUrl::toPercentEncoding(key))
                                 + QStringLiteral("#") + QString::number(++counter));
    emit stateChanged();
}

void AttachmentStrip::drag(int index)
{
    if (index < 0 || index >= m_files.size())
        return;
    dragFetched(AttachmentFiles::fromVariant(m_files.at(index)));
}

// Starts a drag with the local file. A cached file is dragged at once; otherwise the strip shows
// as busy during the fetch, and a failure ends in m_error without a drag.
QCoro::Task<> AttachmentStrip::dragFetched(Attachment file)
{
    QPointer<AttachmentStrip> self(this);
    QUrl url;
    if (const std::optional<QUrl> cached = AttachmentFiles::cached(file)) {
        url = *cached;
    } else {
        m_busy = file.id;
        m_error.clear();
        emit stateChanged();
        try {
            url = co_await AttachmentFiles::local(file);
        } catch (...) {
            if (self) {
                m_busy.clear();
                m_error = describe(std::current_exception());
                emit stateChanged();
            }
            co_return;
        }
        if (!self)
            co_return;
        m_busy.clear();
        emit stateChanged();
        // The drag goes on only while the button is still held.
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            co_return;
    }
    // setMimeData passes the data to the drag, which has the strip as its parent, so neither is
    // deleted here.
    auto *data = new QMimeData;
    data->setUrls({url});
    QDrag *drag = new QDrag(this);
    drag->setMimeData(data);
    // Only copying is offered, so that a drop target isn't invited to move the cached file away.
    // exec() returns when the drag has ended.
    drag->exec(Qt::CopyAction);
}
