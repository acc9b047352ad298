#include "views/reader/BodySpan.h"

#include "views/reader/WheelRelay.h"

#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <utility>

BodySpan::BodySpan(QQuickItem *parent)
    : QQuickItem(parent)
{
    m_report.setSingleShot(true);
    connect(&m_report, &QTimer::timeout, this, [this] {
        if (m_stage != Stage::Scrolling)
            return;
        // Where the page went is unknown; the view goes where it was asked to be.
        m_replacing = false;
        m_now = m_target;
        emit placed();
        finish();
    });
}

BodySpan::~BodySpan()
{
    // The window outlives the bodies it shows: its hooks go with each.
    unhook();
}

void BodySpan::unhook()
{
    for (const auto &hook : std::as_const(m_hooks))
        disconnect(hook);
    m_hooks.clear();
}

BodySpan::Window BodySpan::place(double from, double to, double height, double zoom, Window now)
{
    if (height <= 0)
        return {0, 0};
    const double viewport = to - from;
    const double span = std::min(height, std::ceil(viewport + 2 * margin));
    if (span >= height)
        return {0, height};
    // A pixel of slack at the ends: the page's own rounding may stop it a little short.
    const bool atTop = now.top <= 1;
    const bool atEnd = now.top + now.span >= height - 1;
    const bool missed = to <= 0 || from >= height;
    const bool within = (atTop || from >= now.top + guard) && (atEnd || to <= now.top + now.span - guard);
    if (now.span == span && now.top + now.span <= height + 1 && (missed || within))
        return now;
    const double top = std::clamp(from - (span - viewport) / 2, 0.0, height - span);
    return {std::round(top / zoom) * zoom, span};
}

void BodySpan::setScroller(QQuickItem *scroller)
{
    if (scroller == m_scroller)
        return;
    m_scroller = scroller;
    emit scrollerChanged();
    follow();
}

void BodySpan::setCapped(bool capped)
{
    if (capped == m_capped)
        return;
    m_capped = capped;
    emit placed();
    follow();
}

void BodySpan::setZoom(double zoom)
{
    if (!(zoom > 0) || zoom == m_zoom)
        return;
    m_zoom = zoom;
    emit placed();
}

void BodySpan::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemSceneChange) {
        unhook();
        m_window = data.window;
        if (m_window) {
            // Every frame: the conversation may have scrolled or been laid out anew.
            m_hooks << connect(m_window, &QQuickWindow::afterAnimating, this, &BodySpan::follow);
            // The counts are kept on the render thread, which may outlive this item's
            // last frame; they hold on to their own storage.
            const std::shared_ptr<Frames> frames = m_frames;
            m_hooks << connect(m_window, &QQuickWindow::afterSynchronizing, m_window, [frames] { ++frames->synced; },
                               Qt::DirectConnection);
            m_hooks << connect(m_window, &QQuickWindow::frameSwapped, m_window,
                               [frames] { frames->swapped.store(frames->synced.load()); }, Qt::DirectConnection);
            m_hooks << connect(m_window, &QQuickWindow::frameSwapped, this, &BodySpan::framed, Qt::QueuedConnection);
        }
    }
    QQuickItem::itemChange(change, data);
}

void BodySpan::geometryChange(const QRectF &now, const QRectF &before)
{
    QQuickItem::geometryChange(now, before);
    if (now.height() != before.height())
        follow();
}

void BodySpan::follow()
{
    const double height = this->height();
    QQuickItem *scroller = WheelRelay::scrollerOf(this, m_scroller);
    Window want{0, std::max(0.0, height)};
    bool inside = m_capped;
    if (scroller && height > 0) {
        const double from = mapFromItem(scroller, QPointF(0, 0)).y();
        const double to = mapFromItem(scroller, QPointF(0, scroller->height())).y();
        inside = m_capped && to >= height - 1 && m_stage == Stage::Still && m_now.top + m_now.span >= height - 1;
        want = place(from, to, height, m_zoom, m_now);
    }
    if (inside != m_inside) {
        m_inside = inside;
        emit insideChanged();
    }
    // While a move is under way its end places the view anew; out of a window no frame
    // would carry a move on.
    if (m_stage != Stage::Still || !m_window || want == m_now)
        return;
    if (std::abs(want.top - m_now.top) < 0.5) {
        // Nothing on screen moves: the view only grows or shrinks at its end.
        m_now.span = want.span;
        emit placed();
        return;
    }
    if (want == m_asked)
        return; // the page could not go there last time; it will not now
    m_asked = want;
    beginMove(want);
}

void BodySpan::beginMove(Window target)
{
    m_target = target;
    m_cover = m_now;
    setStage(Stage::Capturing);
    awaitFrame();
}

void BodySpan::askPage()
{
    emit scrollPage(int(std::lround(m_target.top / m_zoom)));
    m_report.start(reportMs);
}

void BodySpan::framed()
{
    if (m_frames->swapped.load() < m_waitFor)
        return;
    if (m_stage == Stage::Capturing) {
        // The copy is on screen: the view can go and the page scroll.
        m_now.span = m_target.span;
        emit placed();
        setStage(Stage::Scrolling);
        if (m_replacing) {
            m_report.start(loadMs); // the scroll is asked once the document has loaded
            return;
        }
        askPage();
    } else if (m_stage == Stage::Settling) {
        finish();
    }
}

void BodySpan::scrolled(const QVariant &cssTop)
{
    // While a new document loads, a report is the old one's.
    if (m_stage != Stage::Scrolling || m_replacing || !cssTop.canConvert<double>())
        return;
    m_report.stop();
    // The view goes where the page is, even where that is short of where it was asked.
    m_now.top = std::max(0.0, cssTop.toDouble() * m_zoom);
    if (std::abs(m_now.top - m_target.top) < 1)
        m_asked = {};
    emit placed();
    setStage(Stage::Settling);
    awaitFrame();
}

void BodySpan::finish()
{
    m_report.stop();
    setStage(Stage::Still);
    follow();
}

void BodySpan::replacing()
{
    if (m_stage != Stage::Still || m_now.top < 0.5 || !m_window || !isVisible())
        return;
    m_replacing = true;
    m_asked = {};
    beginMove(m_now);
}

void BodySpan::reset()
{
    m_asked = {};
    if (std::exchange(m_replacing, false)) {
        if (m_stage == Stage::Scrolling)
            askPage();
        return; // still capturing: the scroll is asked when the copy is up
    }
    m_report.stop();
    m_now.top = 0;
    emit placed();
    setStage(Stage::Still);
    // A move asked of the document while it loaded may have scrolled it already.
    emit scrollPage(0);
    follow();
}

void BodySpan::awaitFrame()
{
    // The next frame synchronised takes in what was set up to now.
    m_waitFor = m_frames->synced.load() + 1;
    if (m_window)
        m_window->update();
}

void BodySpan::setStage(Stage stage)
{
    if (stage == m_stage)
        return;
    const bool wasMoving = moving(), wasHidden = hidden();
    m_stage = stage;
    if (moving() != wasMoving)
        emit movingChanged();
    if (hidden() != wasHidden)
        emit hiddenChanged();
}
