#include "system/WebPages.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace WebPages {

void registerScheme()
{
    QWebEngineUrlScheme body(scheme);
    body.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    QWebEngineUrlScheme::registerScheme(body);
}

QUrl address(quint64 number, bool blockRemote)
{
    return QUrl(QStringLiteral("%1://%2/%3").arg(QLatin1String(scheme), QLatin1String(blockRemote ? "b" : "a")).arg(number));
}

bool remoteAllowed(const QUrl &firstParty)
{
    return firstParty.scheme() == QLatin1String(scheme) && firstParty.host() == QLatin1String("a");
}

void Documents::requestStarted(QWebEngineUrlRequestJob *job)
{
    const auto found = documents.constFind(job->requestUrl().toString(QUrl::RemoveQuery | QUrl::RemoveFragment));
    if (found == documents.constEnd() || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job reads the buffer on the engine's own thread until the job goes away.
    auto *buffer = new QBuffer(job);
    buffer->setData(*found);
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
}

void Guard::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QString requested = info.requestUrl().scheme().toLower();
    if (requested == QLatin1String(scheme) || requested == QLatin1String("data") || requested == QLatin1String("about"))
        return;
    if (!remoteAllowed(info.firstPartyUrl()))
        info.block(true);
}

} // namespace WebPages
