#include "system/WebPages.h"

#include "system/RemoteGate.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace WebPages {

void registerScheme()
{
    RemoteGate::prepare();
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

Guard::Guard(QObject *parent) : QWebEngineUrlRequestInterceptor(parent)
{
    // The gate every remote request goes through, served once for the process.
    static RemoteGate::Proxy *gate = new RemoteGate::Proxy(QCoreApplication::instance());
    Q_UNUSED(gate);
}

void Guard::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QString requested = info.requestUrl().scheme().toLower();
    if (requested == QLatin1String(scheme) || requested == QLatin1String("data") || requested == QLatin1String("about"))
        return;
    // Remote content only ever goes to the public internet: never to a file here, this
    // machine or the user's network, whatever the page may load.
    const bool web = requested == QLatin1String("http") || requested == QLatin1String("https");
    if (!remoteAllowed(info.firstPartyUrl()) || !web || !RemoteGate::hostAllowed(info.requestUrl().host()))
        info.block(true);
}

} // namespace WebPages
