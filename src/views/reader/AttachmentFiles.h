#pragma once

#include "model/Attachment.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QQmlParserStatus>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The one place that fetches an attachment to a local file, through the reader's source
// (the sync engine): each attachment at most once per process while its file exists.
// Main thread.
namespace AttachmentFiles {

// The attachment's key: account, message and id.
QString key(const Attachment &file);
// The local file, fetched on first use. Throws the fetch's failure; nothing is kept then.
QCoro::Task<QUrl> local(Attachment file);
// The local file when it was fetched and still exists; never fetches.
std::optional<QUrl> cached(const Attachment &file);
// Whether the desktop would run the file rather than show it: a program, script or
// launcher, a package or disk image, an Office file with macros (by its type, whatever
// its name says, or by its exec bit).
bool runnable(const QString &path);
// Whether a browser would show the file as a page of its own (HTML, XML, SVG).
bool webDocument(const QString &path);
// A copy of the file alone in a new private folder below the cache; none when it can't
// be made.
std::optional<QString> privateCopy(const QString &path);
// What the user is told when such a file is not opened.
QString refusal(const QString &name);
// What the user is told when no program on the desktop takes the file.
QString unhandled(const QString &name);
// The user's Downloads folder.
QString downloads();
// A thumbnail is made for images and PDF files below 5,000,000 bytes.
bool wantsThumbnail(const Attachment &file);
// The first page of a PDF or the image, scaled to cover `size` and cropped.
QImage thumbnail(const QString &path, const QString &mime, const QSize &size);
// The desktop's program for the file's type, or for a type it is a kind of, as the name of
// its desktop entry: empty when there is none, absent when the desktop can't be asked.
QCoro::Task<std::optional<QString>> handler(QString path);
// Opens the file in its default application unless it is runnable or no program takes its
// type, a web document through its private copy; the sentence for the user when it is not
// opened.
QCoro::Task<std::optional<QString>> open(QUrl url, QString name);
// How the window shows the file itself: "pdf", "image", "text", "message", or empty when
// it can't (another program has to).
QString shownHere(const QString &path);
// What the preview of a file shown here holds: its kind, name and file, and by kind the
// pages' sizes, the text, or the message's lines and body.
QVariantMap previewOf(const QString &path, const QString &name);

Attachment fromVariant(const QVariant &value);

} // namespace AttachmentFiles

// The attachment strip's state: the files, the one whose action runs, the last failure
// and the thumbnails made so far (served under image://attachment/<key>).
class AttachmentStrip : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QVariantList files READ files WRITE setFiles NOTIFY filesChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY filesChanged)
    Q_PROPERTY(QString busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    // The file the latest open could not hand over (Save is offered for it), or empty.
    Q_PROPERTY(QString unopened READ unopened NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap thumbs READ thumbs NOTIFY stateChanged)
    // The file shown in the window's own preview (AttachmentFiles::previewOf), or empty.
    Q_PROPERTY(QVariantMap preview READ preview NOTIFY previewChanged)

public:
    explicit AttachmentStrip(QObject *parent = nullptr);

    QVariantList files() const { return m_files; }
    void setFiles(const QVariantList &files);
    QString countLine() const;
    QString busy() const { return m_busy; }
    QString error() const { return m_error; }
    QString unopened() const { return m_unopened; }
    QVariantMap thumbs() const { return m_thumbs; }
    QVariantMap preview() const { return m_preview; }

    Q_INVOKABLE QString sizeText(qint64 bytes) const;
    Q_INVOKABLE QString symbol(int index) const;
    // Click and "Preview": fetch, then show it here when the window can, else as open().
    Q_INVOKABLE void showPreview(int index);
    Q_INVOKABLE void closePreview();
    // "Open in Default App": fetch, then open unless the desktop would run it or has no
    // program for it.
    Q_INVOKABLE void open(int index);
    // A fresh copy under a free name in Downloads, then shown in the file manager.
    Q_INVOKABLE void save(int index);
    // Drags the file out (fetched first when needed).
    Q_INVOKABLE void drag(int index);

    void classBegin() override {}
    void componentComplete() override;

    // The latest thumbnails by attachment key (the image provider reads them).
    static QHash<QString, QImage> &images();

signals:
    void filesChanged();
    void stateChanged();
    void previewChanged();
    // An open or save ended (tests).
    void finished(const QString &id, const QUrl &url);

private:
    enum class Action { Preview, Open, Save };
    QCoro::Task<> run(Attachment file, Action action);
    QCoro::Task<> makeThumbnail(Attachment file);
    QCoro::Task<> dragFetched(Attachment file);

    QVariantList m_files;
    QString m_busy;
    QString m_error;
    QString m_unopened;
    QVariantMap m_thumbs;
    QVariantMap m_preview;
};
