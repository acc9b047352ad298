#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>

// Which part of a tall message body the web engine draws. The body stays as tall as its
// content, but the engine is given a view only a little taller than the scrolling
// conversation's viewport, placed over the part in sight, with the page scrolled to
// match: an engine view as tall as a long newsletter costs its full height in pixels
// several times over (the page's tiles, the composited frame, our texture), most of it
// never on screen.
//
// Moving the view and scrolling the page cannot happen in one frame: the page scrolls in
// the engine's own process. So a move first covers the view with a still copy of it,
// hides the view, scrolls the page, and waits for the page to say that a frame with the
// new offset reached the view before it places the view there and takes the copy away.
//
// Fills the body; the body view binds its engine view and its cover to this.
class BodySpan : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The scrolling conversation around the body; the nearest Flickable above when unset.
    Q_PROPERTY(QQuickItem *scroller READ scroller WRITE setScroller NOTIFY scrollerChanged)
    // The page is taller than the body (the body's height has a cap): its rest is read by
    // scrolling inside the view once the conversation shows the body's end.
    Q_PROPERTY(bool capped READ capped WRITE setCapped NOTIFY placed)
    // Wheel events over the body go to the page: it is capped and its end is in sight.
    Q_PROPERTY(bool inside READ inside NOTIFY insideChanged)
    // The page zoom: logical pixels per CSS pixel of the page.
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY placed)
    // Where the engine's view lies in the body, and how tall it is.
    Q_PROPERTY(double viewTop READ viewTop NOTIFY placed)
    Q_PROPERTY(double viewHeight READ viewHeight NOTIFY placed)
    // A move is under way: the view is hidden behind the still copy at coverTop.
    Q_PROPERTY(bool moving READ moving NOTIFY movingChanged)
    Q_PROPERTY(double coverTop READ coverTop NOTIFY movingChanged)
    Q_PROPERTY(double coverHeight READ coverHeight NOTIFY movingChanged)
    // The copy has been drawn: the view itself can go.
    Q_PROPERTY(bool hidden READ hidden NOTIFY hiddenChanged)

public:
    // Room above and below the viewport, and how near its edge the viewport may come
    // before the view moves.
    static constexpr double margin = 256;
    static constexpr double guard = margin / 2;
    // A page that never says where it scrolled (gone, not loaded) ends the move anyway,
    // and a document that never finishes loading ends the wait for it.
    static constexpr int reportMs = 1000;
    static constexpr int loadMs = 10000;

    struct Window {
        double top = 0;
        double span = 0;
        bool operator==(const Window &) const = default;
    };
    // Where the view should be for a viewport [from, to] in body coordinates, given where
    // it is: unchanged while the viewport stays within its guard (or misses the body),
    // else centred on the viewport. Its top is a whole number of the page's CSS pixels, an
    // offset the page can scroll to exactly.
    static Window place(double from, double to, double height, double zoom, Window now);

    explicit BodySpan(QQuickItem *parent = nullptr);
    ~BodySpan() override;

    QQuickItem *scroller() const { return m_scroller; }
    void setScroller(QQuickItem *scroller);
    bool capped() const { return m_capped; }
    void setCapped(bool capped);
    bool inside() const { return m_inside; }
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    double viewTop() const { return m_now.top; }
    double viewHeight() const { return m_now.span; }
    bool moving() const { return m_stage != Stage::Still; }
    double coverTop() const { return m_cover.top; }
    double coverHeight() const { return m_cover.span; }
    bool hidden() const { return m_stage == Stage::Scrolling || m_stage == Stage::Settling; }

    // A new document is on its way. Where the view shows a part below the body's top,
    // the still copy stays over it until the new document is scrolled there, rather
    // than the new document's top showing in that place.
    Q_INVOKABLE void replacing();
    // A new document has loaded: it goes where the view is (or both start at the top).
    Q_INVOKABLE void reset();
    // The page's report of where it scrolled to, in CSS pixels, once the view has a frame with it.
    Q_INVOKABLE void scrolled(const QVariant &cssTop);

signals:
    void scrollerChanged();
    void placed();
    void movingChanged();
    void hiddenChanged();
    void insideChanged();
    // The page should scroll to this CSS offset and report back (scrolled()).
    void scrollPage(int cssTop);

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &now, const QRectF &before) override;

private:
    enum class Stage { Still, Capturing, Scrolling, Settling };

    void unhook();
    void follow();
    // Covers the view with its copy and starts moving it to `target`.
    void beginMove(Window target);
    // Asks the page to scroll to the target, and waits a while for its answer.
    void askPage();
    void framed();
    void finish();
    void setStage(Stage stage);
    // Waits for the first frame that shows what is set now to be swapped.
    void awaitFrame();

    // Counted on the render thread: frames synchronised with the items, and the last
    // synchronised frame that was swapped onto the screen.
    struct Frames {
        std::atomic<quint64> synced{0};
        std::atomic<quint64> swapped{0};
    };

    QPointer<QQuickItem> m_scroller;
    QPointer<QQuickWindow> m_window;
    bool m_capped = false;
    bool m_inside = false;
    double m_zoom = 1.0;
    Window m_now;
    Window m_cover;
    Window m_target;
    // The last place asked of the page: a page that cannot scroll there (shorter than its
    // reported height says) is not asked again and again.
    Window m_asked;
    Stage m_stage = Stage::Still;
    bool m_replacing = false; // the move waits for the new document to load
    quint64 m_waitFor = 0;
    QTimer m_report;
    std::shared_ptr<Frames> m_frames = std::make_shared<Frames>();
    QList<QMetaObject::Connection> m_hooks;
};
