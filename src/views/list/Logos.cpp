#include "views/list/Logos.h"

#include "prefs/Prefs.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"

#include <QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrlQuery>

#include <memory>

namespace Logos {

namespace {

// The service answers 128-pixel icons; anything narrower is its blank placeholder.
constexpr int narrowest = 32;

// Loaded images are read by the image provider, which may run on the scene graph's
// loader thread.
QMutex memoryLock;
QHash<QString, QImage> memory;
QSet<QString> misses;
// Domains whose request got no answer at all (no network): asked again after a minute,
// not on every avatar that scrolls by meanwhile.
QHash<QString, QDeadlineTimer> resting;
constexpr int restMs = 60'000;

// Domains whose file the logos folder was found without. A scrolling list asks for the
// same few domains on every row it reuses (and each lookup a scroll cancels is asked
// again): they are answered from here, not by a probe of the disk each time. Anything
// that changes the folder (a logo written, another process, the folder going) forgets them.
QSet<QString> notOnDisk;
QString watchedFolder;

QNetworkAccessManager &network()
{
    static QNetworkAccessManager *manager = new QNetworkAccessManager;
    return *manager;
}

void keep(const QString &domain, const QImage &image)
{
    QMutexLocker lock(&memoryLock);
    memory.insert(domain, image);
}

QFileSystemWatcher &watcher()
{
    static QFileSystemWatcher *watching = [] {
        auto *made = new QFileSystemWatcher;
        QObject::connect(made, &QFileSystemWatcher::directoryChanged, made, [made](const QString &path) {
            notOnDisk.clear();
            if (path == watchedFolder && !QFileInfo(path).isDir()) { // gone: made and watched again on the next lookup
                made->removePath(path);
                watchedFolder.clear();
            }
        });
        return made;
    }();
    return *watching;
}

void unwatch()
{
    notOnDisk.clear();
    if (!watchedFolder.isEmpty())
        watcher().removePath(watchedFolder);
    watchedFolder.clear();
}

// Whether the disk may hold the file of this (plain) domain in the logos folder `logos`.
// The folder is made and watched once; while it is watched, a domain probed in vain
// answers "no" from memory.
bool mayBeOnDisk(const QString &logos, const QString &name)
{
    if (logos != watchedFolder) {
        unwatch(); // another data folder (a test's): nothing is known about it
        QDir().mkpath(logos);
        if (watcher().addPath(logos))
            watchedFolder = logos;
    }
    return watchedFolder.isEmpty() || !notOnDisk.contains(name);
}

// Where the logos are kept; folder() also makes it.
QString logosPath()
{
    return QDir(Paths::dataDir()).filePath(QStringLiteral("logos"));
}

enum class Answer { logo, none, unanswered };

} // namespace

std::optional<QString> domain(const QString &address)
{
    const QStringList pieces = address.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    const QString host = pieces.last().toLower();
    if (!host.contains(QLatin1Char('.')))
        return std::nullopt;
    const QStringList labels = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    static const QSet<QString> second{QStringLiteral("co"),  QStringLiteral("com"), QStringLiteral("org"),
                                      QStringLiteral("net"), QStringLiteral("ac"),  QStringLiteral("gov")};
    const qsizetype n = labels.size();
    const bool country = n >= 3 && labels[n - 1].size() == 2 && second.contains(labels[n - 2]);
    const qsizetype keep = country ? 3 : 2;
    return labels.mid(qMax<qsizetype>(0, n - keep)).join(QLatin1Char('.'));
}

const QSet<QString> &personal()
{
    static const QSet<QString> domains{
        QStringLiteral("gmail.com"),   QStringLiteral("googlemail.com"), QStringLiteral("icloud.com"),
        QStringLiteral("me.com"),      QStringLiteral("mac.com"),        QStringLiteral("outlook.com"),
        QStringLiteral("hotmail.com"), QStringLiteral("live.com"),       QStringLiteral("yahoo.com"),
        QStringLiteral("aol.com"),     QStringLiteral("proton.me"),      QStringLiteral("protonmail.com"),
        QStringLiteral("hey.com"),     QStringLiteral("fastmail.com"),
    };
    return domains;
}

std::optional<QString> plain(const QString &domain)
{
    const QByteArray ace = QUrl::toAce(domain);
    if (ace.isEmpty() || ace.size() > 253)
        return std::nullopt;
    static const QRegularExpression shape(QStringLiteral("^[a-z0-9-]+(\\.[a-z0-9-]+)+$"));
    const QString text = QString::fromLatin1(ace).toLower();
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    return text;
}

QString folder()
{
    const QString path = logosPath();
    QDir().mkpath(path);
    return path;
}

QUrl endpoint()
{
    const QUrl stored(Defaults::standard().string(QStringLiteral("faviconEndpoint")).value_or(QString()),
                      QUrl::StrictMode);
    if (stored.isValid() && (stored.scheme() == QLatin1String("https") || stored.scheme() == QLatin1String("http"))
        && !stored.host().isEmpty())
        return stored;
    return QUrl(QStringLiteral("https://t1.gstatic.com"));
}

QUrl request(const QString &domain)
{
    QUrl url = endpoint();
    url.setPath(QStringLiteral("/faviconV2"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client"), QStringLiteral("SOCIAL"));
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("FAVICON"));
    query.addQueryItem(QStringLiteral("fallback_opts"), QStringLiteral("TYPE,SIZE,URL"));
    query.addQueryItem(QStringLiteral("size"), QStringLiteral("128"));
    query.addQueryItem(QStringLiteral("url"), QStringLiteral("https://") + domain);
    url.setQuery(query);
    return url;
}

QCoro::Task<std::optional<QImage>> image(QString address, Async::CancelToken token)
{
    if (!Prefs::shared().senderLogos())
        co_return std::nullopt;
    const std::optional<QString> found = domain(address);
    if (!found || personal().contains(*found) || found->endsWith(QStringLiteral(".edu")))
        co_return std::nullopt;
    co_return co_await imageOfDomain(*found, token);
}

QCoro::Task<std::optional<QImage>> imageOfDomain(QString wanted, Async::CancelToken token)
{
    const std::optional<QString> name = plain(wanted);
    if (!name || misses.contains(*name) || token.isCancelled())
        co_return std::nullopt;
    if (const auto rest = resting.constFind(*name); rest != resting.constEnd() && !rest->hasExpired())
        co_return std::nullopt;
    if (std::optional<QImage> held = loaded(*name))
        co_return held;
    const QString logos = logosPath();
    const QString file = QDir(logos).filePath(*name + QStringLiteral(".png"));
    if (mayBeOnDisk(logos, *name)) {
        if (QImage stored(file); !stored.isNull()) {
            keep(*name, stored);
            co_return stored;
        }
        if (watchedFolder == logos)
            notOnDisk.insert(*name);
    }

    std::unique_ptr<QNetworkReply> reply(network().get(QNetworkRequest(request(*name))));
    QNetworkReply *raw = reply.get();
    const int listener = token.onCancel([raw] { raw->abort(); });
    co_await qCoro(raw).waitForFinished();
    token.removeCallback(listener);

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    Answer answer = Answer::none;
    QImage logo;
    const QByteArray body = raw->readAll();
    if (raw->error() == QNetworkReply::OperationCanceledError)
        answer = Answer::unanswered; // the avatar went away: ask again when one comes back
    else if (!status.isValid()) {
        answer = Answer::unanswered; // no server answered: ask again in a while
        resting.insert(*name, QDeadlineTimer(restMs));
    }
    else if (const int code = status.toInt(); code == 408 || code == 429 || code >= 500)
        answer = Answer::unanswered; // the service is busy, not the domain without a logo
    else if (code == 200 && logo.loadFromData(body) && logo.width() >= narrowest)
        answer = Answer::logo;

    switch (answer) {
    case Answer::unanswered:
        co_return std::nullopt;
    case Answer::none:
        misses.insert(*name);
        co_return std::nullopt;
    case Answer::logo:
        break;
    }
    QDir().mkpath(logos); // the folder may have gone since the lookup began
    // A cache: a logo that doesn't fit is fetched again another time.
    SafeFile::replace(file, body);
    keep(*name, logo);
    co_return logo;
}

std::optional<QImage> loaded(const QString &domain)
{
    QMutexLocker lock(&memoryLock);
    const auto found = memory.constFind(domain);
    if (found == memory.constEnd())
        return std::nullopt;
    return *found;
}

bool missing(const QString &domain)
{
    return misses.contains(domain);
}

void forget()
{
    QMutexLocker lock(&memoryLock);
    memory.clear();
    misses.clear();
    resting.clear();
    unwatch();
}

} // namespace Logos
