#include "platform/OneClick.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace OneClick {

namespace {

// Enough for a sender's tracking hop or two; more is a loop.
constexpr int maxRedirects = 5;
constexpr int timeoutMs = 60'000;

QNetworkRequest request(QUrl url, const QSslConfiguration &tls)
{
    url.setUserInfo(QString());
    QNetworkRequest request(url);
    request.setSslConfiguration(tls);
    request.setTransferTimeout(timeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    return request;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

QCoro::Task<int> post(QUrl url, QSslConfiguration tls)
{
    static const QByteArray body = QByteArrayLiteral("List-Unsubscribe=One-Click");
    // A manager of its own: its cookie jar and credential cache start and stay empty.
    QNetworkAccessManager network;
    bool usePost = true;
    int status = 0;
    for (int hop = 0; hop <= maxRedirects; ++hop) {
        if (url.scheme() != QLatin1String("https") || url.host().isEmpty())
            co_return 0;
        std::unique_ptr<QNetworkReply> reply(usePost ? network.post(request(url, tls), body)
                                                     : network.get(request(url, tls)));
        co_await qCoro(reply.get()).waitForFinished();
        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusValue.isValid())
            co_return 0;
        status = statusValue.toInt();
        const QUrl next = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (!isRedirect(status) || next.isEmpty())
            co_return status;
        const QUrl target = url.resolved(next);
        if (target.scheme() != QLatin1String("https"))
            co_return status;
        // 307 and 308 repeat the POST; the older codes turn it into a GET, as browsers do.
        usePost = usePost && (status == 307 || status == 308);
        url = target;
    }
    co_return status; // too many redirects: the last one answers
}

} // namespace OneClick
