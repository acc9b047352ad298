#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// What the body view decides, kept out of QML: which document to load and when, the
// page zoom, the height the view takes from the page's reports, and where a clicked
// link may go.
// The one thing the page's script may reach over the web channel: its height reports, the
// width its mail needs against the width it was laid out at, once the page has loaded, how many of
// its remote images arrived, and where the page scrolled when the view asked it to.
class BodyReports : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
public slots:
    void report(const QVariant &cssHeight) { emit reported(cssHeight); }
    void widths(const QVariant &cssNeed, const QVariant &cssLaidOut) { emit measured(cssNeed, cssLaidOut); }
    void images(const QVariant &loaded, const QVariant &remote) { emit counted(loaded, remote); }
    void scrolled(const QVariant &cssTop) { emit scrolledTo(cssTop); }
signals:
    void reported(const QVariant &cssHeight);
    void measured(const QVariant &cssNeed, const QVariant &cssLaidOut);
    void counted(const QVariant &loaded, const QVariant &remote);
    void scrolledTo(const QVariant &cssTop);
};

class BodyCoordinator : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString html READ html WRITE setHtml NOTIFY inputChanged)
    Q_PROPERTY(bool blockRemote READ blockRemote WRITE setBlockRemote NOTIFY inputChanged)
    Q_PROPERTY(double scale READ scale WRITE setScale NOTIFY inputChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY inputChanged)
    Q_PROPERTY(QUrl url READ url NOTIFY loaded)
    Q_PROPERTY(double zoom READ zoom NOTIFY zoomChanged)
    Q_PROPERTY(int updates READ updates NOTIFY heightChanged)
    Q_PROPERTY(double height READ height NOTIFY heightChanged)
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY heightChanged)
    Q_PROPERTY(bool capped READ capped NOTIFY heightChanged)
    Q_PROPERTY(QObject *reports READ reports CONSTANT)
    // The page was let load its remote images, has some, and not one of them came.
    Q_PROPERTY(bool imagesMissing READ imagesMissing NOTIFY imagesChanged)

public:
    enum class Route { Browser, Composer, Refused };
    Q_ENUM(Route)

    // The tallest the view grows; a taller message scrolls inside the view.
    static constexpr double maxHeight = 20000;
    // How many height changes follow the page freely after a load.
    static constexpr int maxUpdates = 20;
    // After that, the latest height applies once the page has been quiet this long.
    static constexpr int quietMs = 300;
    // Mail laid out wider than the body is made smaller to fit it, down to this share of
    // the text size's zoom; past it the rest is cut rather than made unreadable.
    static constexpr double minFit = 0.5;
    // How often one document's zoom follows its width, so that a page whose width answers
    // its zoom cannot keep the two moving.
    static constexpr int maxFits = 8;

    explicit BodyCoordinator(QObject *parent = nullptr);
    ~BodyCoordinator() override;

    QString html() const { return m_html; }
    void setHtml(const QString &html);
    bool blockRemote() const { return m_blockRemote; }
    void setBlockRemote(bool block);
    double scale() const { return m_scale; }
    void setScale(double scale);
    bool dark() const { return m_dark; }
    void setDark(bool dark);

    QUrl url() const { return m_url; }
    double zoom() const { return m_zoom; }
    int updates() const { return m_updates; }
    double height() const { return m_height; }
    double contentHeight() const { return m_contentHeight; }
    bool capped() const { return m_contentHeight > maxHeight; }
    QObject *reports() { return &m_reports; }
    bool imagesMissing() const { return m_imagesMissing; }

    static Route route(const QUrl &url);
    // The app's composer for mailto links; installed by the application's wiring.
    static void setComposer(std::function<void(const QUrl &)> composer);

    // Whether the page may navigate to `url`; a clicked link is opened elsewhere (or
    // refused) and the page stays.
    Q_INVOKABLE bool allowNavigation(const QUrl &url, bool linkClicked);
    // The page's width, in CSS pixels, in a view `viewWidth` logical pixels wide at the
    // text size's zoom: what the page lays its mail out at to learn whether it fits.
    Q_INVOKABLE double laidOutWidth(double viewWidth) const;
    // Opens a link the user asked for: web addresses in the browser, mailto in the
    // composer, anything else refused.
    Q_INVOKABLE void openLink(const QUrl &url);

    void classBegin() override {}
    void componentComplete() override;

public slots:
    // A height report of the page's script, in CSS pixels.
    void report(const QVariant &cssHeight);
    // The page's width its mail needs and the width it was laid out at, in CSS pixels at
    // the text size's zoom: a fixed-width mail wider than the body is zoomed out to fit it,
    // and zoomed back in when the room grows.
    void fit(const QVariant &cssNeed, const QVariant &cssLaidOut);
    // The page's count of its remote images and of those that loaded.
    void countImages(const QVariant &loaded, const QVariant &remote);
    // Loads the document now when its key changed (normally queued after input changes).
    void update();

signals:
    void inputChanged();
    void loaded();
    void zoomChanged();
    void heightChanged();
    void imagesChanged();
    // A link the view would not open, with its full address.
    void refused(const QUrl &url);

private:
    void scheduleUpdate();
    void apply(double full);

    QString m_html;
    bool m_blockRemote = false;
    double m_scale = 1.0;
    bool m_dark = false;
    bool m_complete = false;
    bool m_pending = false;

    QString m_shown;                     // the loaded document's key (MessageBody::key)
    std::optional<QString> m_shownHtml; // and its HTML; none before the first
    QUrl m_url;
    double m_zoom = 1.0;
    int m_fits = 0;
    double m_cssHeight = 0; // the page's last height report
    int m_updates = 0;
    double m_height = 0;
    double m_contentHeight = 0;
    double m_latest = 0;
    QTimer m_quiet;
    BodyReports m_reports;
    bool m_imagesMissing = false;
};
