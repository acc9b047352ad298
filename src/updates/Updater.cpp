#include "updates/Updater.h"

#include "BuildInfo.h"
#include "updates/FeedParameters.h"
#include "updates/UpdateFeed.h"
#include "updates/UpdateSignature.h"
#include "platform/Failure.h"
#include "platform/SafeFile.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTimer>
#include <QUrlQuery>

namespace {

constexpr auto dailyCheck = std::chrono::hours(24);
constexpr qint64 largestDownload = 512ll * 1024 * 1024; // no release comes near this

} // namespace

Updater::Updater(Config config, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_network(new QNetworkAccessManager(this))
{
}

void Updater::start()
{
    if (m_started)
        return;
    m_started = true;
    emit canCheckChanged();
    auto *timer = new QTimer(this);
    timer->setInterval(dailyCheck);
    connect(timer, &QTimer::timeout, this, [this] {
        if (automaticallyChecks() && canCheck())
            check(false);
    });
    timer->start();
}

QDateTime Updater::lastChecked() const
{
    return QSettings(m_config.settingsFile, QSettings::IniFormat).value(QStringLiteral("lastChecked")).toDateTime();
}

bool Updater::automaticallyChecks() const
{
    return QSettings(m_config.settingsFile, QSettings::IniFormat).value(QStringLiteral("automaticallyChecks"), true).toBool();
}

void Updater::setAutomaticallyChecks(bool on)
{
    QSettings(m_config.settingsFile, QSettings::IniFormat).setValue(QStringLiteral("automaticallyChecks"), on);
}

bool Updater::automaticallyDownloads() const
{
    return QSettings(m_config.settingsFile, QSettings::IniFormat).value(QStringLiteral("automaticallyDownloads"), false).toBool();
}

void Updater::setAutomaticallyDownloads(bool on)
{
    QSettings(m_config.settingsFile, QSettings::IniFormat).setValue(QStringLiteral("automaticallyDownloads"), on);
}

QList<std::pair<QString, QString>> Updater::feedParameters()
{
    return {{QStringLiteral("osVersion"), FeedParameters::osVersion()}};
}

void Updater::setChecking(bool checking)
{
    m_checking = checking;
    emit canCheckChanged();
}

QCoro::Task<QByteArray> Updater::fetch(QUrl url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(60000);
    std::unique_ptr<QNetworkReply> reply(m_network->get(request));
    connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [raw = reply.get()](qint64 received, qint64) {
        if (received > largestDownload)
            raw->abort();
    });
    co_await qCoro(reply.get()).waitForFinished();
    if (reply->error() != QNetworkReply::NoError)
        throw TextFailure(reply->errorString());
    co_return reply->readAll();
}

QCoro::Task<> Updater::check(bool userInitiated)
{
    if (!canCheck())
        co_return;
    setChecking(true);
    QString message;
    try {
        QUrl feed = m_config.feed;
        QUrlQuery query(feed);
        for (const auto &[key, value] : feedParameters())
            query.addQueryItem(key, value);
        feed.setQuery(query);
        const std::optional<UpdateFeed::Release> release = UpdateFeed::parse(co_await fetch(feed));
        QSettings(m_config.settingsFile, QSettings::IniFormat).setValue(QStringLiteral("lastChecked"), QDateTime::currentDateTimeUtc());
        emit lastCheckedChanged();
        if (!release)
            throw TextFailure(QStringLiteral("The update feed could not be read."));
        if (UpdateFeed::compareVersions(release->version, QString::fromLatin1(BuildInfo::version)) <= 0) {
            message = QStringLiteral("Tidewick %1 is the newest version.").arg(QString::fromLatin1(BuildInfo::version));
        } else if (!userInitiated && !automaticallyDownloads()) {
            message = QStringLiteral("Tidewick %1 is available.").arg(release->version);
        } else {
            const QByteArray file = co_await fetch(release->url);
            // Only the last path segment names the file, so the feed cannot aim elsewhere.
            QString name = QFileInfo(release->url.path()).fileName();
            if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
                name = QStringLiteral("tidewick-%1").arg(release->version);
            // The signature covers the version and the name with the bytes: an older signed
            // release under a newer version number fails here.
            if (!UpdateSignature::verify(UpdateSignature::statement(release->version, name, file), release->signature,
                                         m_config.publicKey))
                throw TextFailure(QStringLiteral("The downloaded update is not signed by Tidewick's release key and was discarded."));
            QDir().mkpath(m_config.downloadFolder);
            const QString saved = QDir(m_config.downloadFolder).filePath(name);
            if (const std::optional<QString> error = SafeFile::replace(saved, file))
                throw TextFailure(QStringLiteral("The update could not be saved: ") + *error);
            message = QStringLiteral("Tidewick %1 was downloaded and verified: %2").arg(release->version, saved);
        }
    } catch (...) {
        message = QStringLiteral("Checking for updates failed: ") + describe(std::current_exception());
    }
    setChecking(false);
    emit finished(message, userInitiated);
}
