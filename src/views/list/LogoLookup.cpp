#include "views/list/LogoLookup.h"

#include "views/list/Logos.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickImageProvider>

namespace {

class LogoImages : public QQuickImageProvider {
public:
    LogoImages() : QQuickImageProvider(QQuickImageProvider::Image) {}

    // The logo inset by a tenth of the side and clipped to the avatar's circle.
    QImage requestImage(const QString &id, QSize *size, const QSize &requested) override
    {
        const QImage logo = Logos::loaded(id).value_or(QImage());
        if (logo.isNull())
            return logo;
        const int side = requested.isValid() ? qMax(requested.width(), requested.height()) : 128;
        QImage round(side, side, QImage::Format_ARGB32_Premultiplied);
        round.fill(Qt::transparent);
        QPainter painter(&round);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, side, side));
        painter.setClipPath(circle);
        const QRectF box(side * 0.1, side * 0.1, side * 0.8, side * 0.8);
        const QSizeF fitted = QSizeF(logo.size()).scaled(box.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), logo);
        painter.end();
        if (size)
            *size = round.size();
        return round;
    }
};

QCoro::Task<> lookUp(QPointer<LogoLookup> lookup, QString email, Async::CancelToken token)
{
    const std::optional<QImage> logo = co_await Logos::image(email, token);
    if (!lookup || token.isCancelled() || !logo)
        co_return;
    if (const std::optional<QString> domain = Logos::domain(email))
        if (const std::optional<QString> plain = Logos::plain(*domain))
            lookup->found(*plain);
}

// The image address a domain's loaded logo is served at.
QUrl imageAddress(const QString &plainDomain)
{
    return QUrl(QStringLiteral("image://%1/%2").arg(LogoLookup::provider(), plainDomain));
}

// The image address an address's logo would have; empty when it can have none.
QUrl imageAddressOf(const QString &email)
{
    const std::optional<QString> domain = Logos::domain(email);
    const std::optional<QString> plain = domain ? Logos::plain(*domain) : std::nullopt;
    return plain ? imageAddress(*plain) : QUrl();
}

} // namespace

LogoLookup::LogoLookup(QObject *parent)
    : QObject(parent)
{
}

LogoLookup::~LogoLookup()
{
    m_token.cancel();
}

QString LogoLookup::provider()
{
    return QStringLiteral("tidewick-logos");
}

void LogoLookup::setEmail(const QString &email)
{
    if (email == m_email)
        return;
    m_email = email;
    emit emailChanged();
    m_token.cancel();
    m_token = Async::CancelToken();
    // Another organisation's logo never stands beside this sender, not even while its own
    // is looked up (a reused row, the reader's next message); the same one's stays.
    if (!m_source.isEmpty() && m_source != imageAddressOf(email)) {
        m_source.clear();
        emit sourceChanged();
    }
    lookUp(QPointer<LogoLookup>(this), email, m_token);
}

void LogoLookup::found(const QString &domain)
{
    const QUrl next = imageAddress(domain);
    if (next == m_source)
        return;
    if (QQmlEngine *engine = qmlEngine(this); engine && !engine->imageProvider(provider()))
        engine->addImageProvider(provider(), new LogoImages);
    m_source = next;
    emit sourceChanged();
}
