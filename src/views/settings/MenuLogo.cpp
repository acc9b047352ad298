#include "views/settings/MenuLogo.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickImageProvider>

namespace {

const QString provider = QStringLiteral("tidewick-menu-logos");

// The logos answered this run, by domain. Written on the main thread, read by the image
// provider on the loader's thread.
QMutex lock;
QHash<QString, QImage> answered;

class MenuLogos : public QQuickImageProvider {
public:
    MenuLogos() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString &id, QSize *size, const QSize &) override
    {
        QMutexLocker held(&lock);
        const QImage image = answered.value(id);
        if (size)
            *size = image.size();
        return image;
    }
};

QCoro::Task<> ask(QPointer<MenuLogo> logo, QString domain, Async::CancelToken token)
{
    std::optional<QImage> image;
    try {
        image = co_await MenuLogo::hooks().image(domain, token);
    } catch (...) {
        // A logo that cannot be had leaves the placeholder.
        co_return;
    }
    if (logo && !token.isCancelled() && image && !image->isNull())
        logo->answer(domain, *image);
}

} // namespace

MenuLogo::Hooks &MenuLogo::hooks()
{
    static Hooks installed;
    return installed;
}

MenuLogo::MenuLogo(QObject *parent) : QObject(parent) {}

MenuLogo::~MenuLogo()
{
    m_token.cancel();
}

void MenuLogo::setDomain(const QString &domain)
{
    if (domain == m_domain)
        return;
    m_domain = domain;
    emit domainChanged();
    m_token.cancel();
    m_token = Async::CancelToken();
    if (!m_source.isEmpty()) {
        m_source.clear();
        emit sourceChanged();
    }
    if (!domain.isEmpty() && hooks().image)
        ask(QPointer<MenuLogo>(this), domain, m_token);
}

void MenuLogo::answer(const QString &domain, const QImage &image)
{
    if (domain != m_domain)
        return;
    {
        QMutexLocker held(&lock);
        answered.insert(domain, image);
    }
    if (QQmlEngine *engine = qmlEngine(this); engine && !engine->imageProvider(provider))
        engine->addImageProvider(provider, new MenuLogos);
    // The domain names the image; a percent-encoded path keeps any text one path segment.
    QUrl next(QStringLiteral("image://%1/").arg(provider));
    next.setPath(QLatin1Char('/') + domain);
    m_source = next;
    emit sourceChanged();
}
