#include "views/reader/BodyCoordinator.h"

#include "views/reader/BodyProfile.h"
#include "system/WebEngine.h"
#include "rich/MessageBody.h"

#include <QGuiApplication>
#include <QDesktopServices>

#include <algorithm>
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
    connect(&m_reports, &BodyReports::measured, this, &BodyCoordinator::fit);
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
    const QString key = MessageBody::key(m_dark, m_blockRemote, m_scale);
    if (m_shownHtml && key == m_shown && m_html == *m_shownHtml)
        return;
    m_shown = key;
    m_shownHtml = m_html;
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
    m_cssHeight = 0;
    m_fits = 0;
    const double zoom = MessageBody::zoom(m_scale);
    const bool zoomed = zoom != m_zoom;
    m_zoom = zoom;
    BodyProfile *profile = BodyProfile::shared();
    if (m_url.isValid())
        profile->withdraw(m_url);
    m_url = profile->publish(MessageBody::document(m_html, m_dark, m_blockRemote), m_blockRemote);
    emit loaded();
    if (zoomed)
        emit zoomChanged();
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

namespace {
// A number the page's script sent, or 0 for anything else.
double cssNumber(const QVariant &value)
{
    const int type = value.typeId();
    if (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::Float)
        return 0;
    const double number = value.toDouble();
    return std::isfinite(number) && number > 0 ? number : 0;
}
} // namespace

void BodyCoordinator::report(const QVariant &cssHeight)
{
    const double value = cssNumber(cssHeight);
    if (!(value > 0))
        return;
    m_cssHeight = value;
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

double BodyCoordinator::laidOutWidth(double viewWidth) const
{
    return viewWidth / MessageBody::zoom(m_scale);
}

void BodyCoordinator::fit(const QVariant &cssNeed, const QVariant &cssLaidOut)
{
    const double need = cssNumber(cssNeed), laidOut = cssNumber(cssLaidOut);
    if (!(need > 0) || !(laidOut > 0) || m_fits >= maxFits)
        return;
    const double full = MessageBody::zoom(m_scale);
    // A pixel over is the page's own rounding.
    const double want = need <= laidOut + 1 ? full : std::clamp(full * laidOut / need, full * minFit, full);
    if (std::abs(want - m_zoom) < 0.005)
        return;
    ++m_fits;
    m_zoom = want;
    emit zoomChanged();
    // The page reports its height again once it is laid out at the new zoom; until then
    // the last height is the best guess, at the new scale.
    if (m_cssHeight > 0)
        apply(m_cssHeight * m_zoom + 16);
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
