#include "views/reader/AttachmentFiles.h"

#include "mailbox/Mailbox.h"
#include "platform/Failure.h"
#include "platform/Paths.h"
#include "system/Paper.h"
#include "views/reader/Reader.h"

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
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QStandardPaths>
#include <QUuid>

namespace AttachmentFiles {

namespace {

// Fetched files for the rest of the process; only added to or overwritten.
QHash<QString, QUrl> &urls()
{
    static QHash<QString, QUrl> table;
    return table;
}

BodySource &source()
{
    BodySource *source = Reader::shared().source();
    if (!source)
        throw TextFailure(QStringLiteral("Attachments can't be fetched here."));
    return *source;
}

} // namespace

QString key(const Attachment &file)
{
    return file.account + QLatin1Char('/') + file.message + QLatin1Char('/') + file.id;
}

std::optional<QUrl> cached(const Attachment &file)
{
    const auto found = urls().constFind(key(file));
    if (found == urls().constEnd() || !QFileInfo::exists(found->toLocalFile()))
        return std::nullopt;
    return *found;
}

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
    return windows.contains(info.suffix().toLower()) || isKind(info, kinds, true);
}

bool webDocument(const QString &path)
{
    static const QStringList kinds{QStringLiteral("text/html"), QStringLiteral("application/xml"),
                                   QStringLiteral("application/xhtml+xml"), QStringLiteral("image/svg+xml"),
                                   QStringLiteral("application/x-mimearchive")};
    return isKind(QFileInfo(path), kinds);
}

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

QString downloads()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::HomeLocation) : folder;
}

bool wantsThumbnail(const Attachment &file)
{
    const bool image = file.mime.startsWith(QLatin1String("image/"));
    const bool pdf = file.mime == QLatin1String("application/pdf") || file.name.toLower().endsWith(QLatin1String(".pdf"));
    return (image || pdf) && file.size <= 4'999'999;
}

QImage thumbnail(const QString &path, const QString &mime, const QSize &size)
{
    QImage image;
    if (mime.startsWith(QLatin1String("image/"))) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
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
        painter.drawImage(0, 0, image, (image.width() - size.width()) / 2, 0, size.width(), size.height());
        const qreal edge = std::max(1, size.width() / 34); // a logical pixel of the 34-point tile
        painter.setPen(QPen(QColor(0, 0, 0, 70), edge));
        painter.drawRect(QRectF(paper.rect()).adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2));
        return paper;
    }
    if (image.isNull())
        return {};
    image = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image.copy((image.width() - size.width()) / 2, (image.height() - size.height()) / 2, size.width(), size.height());
}

std::optional<QString> open(const QUrl &url, const QString &name)
{
    const QString path = url.toLocalFile();
    if (runnable(path))
        return refusal(name);
    if (webDocument(path)) {
        // The browser takes a local page's folder as its origin: the page gets a folder of
        // its own, holding nothing else.
        const std::optional<QString> copy = privateCopy(path);
        if (!copy)
            return QStringLiteral("Couldn't open \u201c%1\u201d.").arg(name);
        QDesktopServices::openUrl(QUrl::fromLocalFile(*copy));
        return std::nullopt;
    }
    if (!QDesktopServices::openUrl(url))
        return unhandled(name);
    return std::nullopt;
}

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

// Shows the saved file selected in the file manager; nothing when there is none.
void reveal(const QUrl &url)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{url.toString()} << QString();
    QDBusConnection::sessionBus().asyncCall(call);
}

} // namespace

AttachmentStrip::AttachmentStrip(QObject *parent) : QObject(parent) {}

QHash<QString, QImage> &AttachmentStrip::images()
{
    static QHash<QString, QImage> table;
    return table;
}

void AttachmentStrip::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this); engine && !engine->imageProvider(QStringLiteral("attachment")))
        engine->addImageProvider(QStringLiteral("attachment"), new Thumbs);
}

void AttachmentStrip::setFiles(const QVariantList &files)
{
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
        if (AttachmentFiles::wantsThumbnail(file))
            makeThumbnail(file);
    }
}

QString AttachmentStrip::countLine() const
{
    const qsizetype n = m_files.size();
    return QString::number(n) + (n == 1 ? QStringLiteral(" attachment") : QStringLiteral(" attachments"));
}

QString AttachmentStrip::sizeText(qint64 bytes) const
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString AttachmentStrip::symbol(int index) const
{
    return index >= 0 && index < m_files.size() ? AttachmentFiles::fromVariant(m_files.at(index)).symbol() : QString();
}

void AttachmentStrip::open(int index)
{
    if (index >= 0 && index < m_files.size())
        run(AttachmentFiles::fromVariant(m_files.at(index)), false);
}

void AttachmentStrip::save(int index)
{
    if (index >= 0 && index < m_files.size())
        run(AttachmentFiles::fromVariant(m_files.at(index)), true);
}

QCoro::Task<> AttachmentStrip::run(Attachment file, bool save)
{
    QPointer<AttachmentStrip> self(this);
    m_busy = file.id;
    m_error.clear();
    emit stateChanged();
    QUrl url;
    QString error;
    QString failed;
    try {
        if (save) {
            // Always a fresh copy, under a name free in Downloads.
            BodySource *source = Reader::shared().source();
            if (!source)
                throw TextFailure(QStringLiteral("Attachments can't be fetched here."));
            url = co_await source->file(file, QUrl::fromLocalFile(AttachmentFiles::downloads()));
            reveal(url);
        } else {
            url = co_await AttachmentFiles::local(file);
            if (const std::optional<QString> refused = AttachmentFiles::open(url, file.name)) {
                error = *refused;
                failed = file.id;
            }
        }
    } catch (...) {
        error = describe(std::current_exception());
    }
    if (!self)
        co_return;
    if (m_busy == file.id)
        m_busy.clear();
    m_error = error;
    m_unopened = failed;
    emit stateChanged();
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
    const QImage image = AttachmentFiles::thumbnail(url.toLocalFile(), file.mime, QSize(68, 68) * 2);
    if (image.isNull())
        co_return;
    const QString key = AttachmentFiles::key(file);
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
    auto *data = new QMimeData;
    data->setUrls({url});
    QDrag *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}
