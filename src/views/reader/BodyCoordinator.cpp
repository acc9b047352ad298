#include "views/reader/BodyCoordinator.h"

#include "views/reader/BodyProfile.h"
#include "system/WebEngine.h"
#include "rich/MessageBody.h"

#include <QGuiApplication>
#include <QDesktopServices>

#include <cmath>

namespace {
std::function<void(const QUrl &)> &composer()
{
    static std::function<void(const QUrl &)> one;
    return one;
}
} // namespace

BodyCoordinator::BodyCoordinator(QObject *parent)
    : QObject(parent)
{
    // The web module before the web view beside this coordinator: the module registers our
    // scheme, which the engine takes only before its first view. A process without windows
    // shows no view.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        WebEngine::module();
    connect(&m_reports, &BodyReports::reported, this, &BodyCoordinator::report);
    connect(&m_reports, &BodyReports::counted, this, &BodyCoordinator::countImages);
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietMs);
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        if (std::abs(std::min(m_latest, maxHeight) - m_height) > 1 || (m_latest > maxHeight) != capped())
            apply(m_latest);
    });
}

BodyCoordinator::~BodyCoordinator()
{
    if (m_url.isValid())
        BodyProfile::shared()->withdraw(m_url);
}

void BodyCoordinator::setHtml(const QString &html)
{
    if (html == m_html)
        return;
    m_html = html;
    emit inputChanged();
    scheduleUpdate();
}

void BodyCoordinator::setBlockRemote(bool block)
{
    if (block == m_blockRemote)
        return;
    m_blockRemote = block;
    emit inputChanged();
    scheduleUpdate();
}

void BodyCoordinator::setScale(double scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    emit inputChanged();
    scheduleUpdate();
}

void BodyCoordinator::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit inputChanged();
    scheduleUpdate();
}

void BodyCoordinator::componentComplete()
{
    m_complete = true;
    update();
}

// Inputs usually change together (a new message, a new appearance); one load follows.
void BodyCoordinator::scheduleUpdate()
{
    if (!m_complete || m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &BodyCoordinator::update, Qt::QueuedConnection);
}

void BodyCoordinator::update()
{
    m_pending = false;
    const QString key = MessageBody::key(m_html, m_dark, m_blockRemote, m_scale);
    if (key == m_shown)
        return;
    m_shown = key;
    m_updates = 0;
    m_quiet.stop();
    // The new document's height is unknown until it reports; keeping the old one would
    // swallow a report of the same value, and whoever sizes by it would never hear.
    m_height = 0;
    m_contentHeight = 0;
    m_latest = 0;
    if (m_imagesMissing) {
        m_imagesMissing = false;
        emit imagesChanged();
    }
    m_zoom = MessageBody::zoom(m_scale);
    BodyProfile *profile = BodyProfile::shared();
    if (m_url.isValid())
        profile->withdraw(m_url);
    m_url = profile->publish(MessageBody::document(m_html, m_dark, m_blockRemote), m_blockRemote);
    emit loaded();
    emit heightChanged();
}

void BodyCoordinator::countImages(const QVariant &loaded, const QVariant &remote)
{
    // Counts from a page that held its images back say nothing about the network.
    const bool missing = !m_blockRemote && remote.toInt() > 0 && loaded.toInt() == 0;
    if (missing == m_imagesMissing)
        return;
    m_imagesMissing = missing;
    emit imagesChanged();
}

void BodyCoordinator::report(const QVariant &cssHeight)
{
    const int type = cssHeight.typeId();
    if (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::Float)
        return;
    const double value = cssHeight.toDouble();
    if (!(value > 0))
        return;
    const double full = value * m_zoom + 16;
    if (m_updates >= maxUpdates) {
        // Past the free changes the page still settles: the last height wins once the
        // reports stop, so images that arrive one by one do not leave the body cut.
        m_latest = full;
        m_quiet.start();
        return;
    }
    if (std::abs(std::min(full, maxHeight) - m_height) <= 1 && (full > maxHeight) == capped()) {
        m_contentHeight = full;
        return;
    }
    ++m_updates;
    apply(full);
}

void BodyCoordinator::apply(double full)
{
    m_contentHeight = full;
    m_height = std::min(full, maxHeight);
    emit heightChanged();
}

BodyCoordinator::Route BodyCoordinator::route(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return Route::Browser;
    if (scheme == QLatin1String("mailto"))
        return Route::Composer;
    return Route::Refused;
}

void BodyCoordinator::setComposer(std::function<void(const QUrl &)> fn)
{
    composer() = std::move(fn);
}

bool BodyCoordinator::allowNavigation(const QUrl &url, bool linkClicked)
{
    if (linkClicked && !url.isEmpty()) {
        openLink(url);
        return false;
    }
    if (url.scheme() == QLatin1String("about"))
        return true;
    return url.isValid() && url == m_url;
}

void BodyCoordinator::openLink(const QUrl &url)
{
    switch (route(url)) {
    case Route::Browser:
        QDesktopServices::openUrl(url);
        return;
    case Route::Composer:
        if (composer()) {
            composer()(url);
            return;
        }
        break;
    case Route::Refused:
        break;
    }
    emit refused(url);
}
