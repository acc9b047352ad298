#include "system/WebPages.h"

#include "system/RemoteGate.h"

#include <QCoreApplication>

namespace WebPages {

void prepare()
{
    RemoteGate::prepare();
    // The engine's library loads after the application object (WebEngine::module), too
    // late to ask for the context itself.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QUrl address(quint64 number, bool blockRemote)
{
    return QUrl(QStringLiteral("%1://%2/%3").arg(QLatin1String(scheme), QLatin1String(blockRemote ? "b" : "a")).arg(number));
}

bool remoteAllowed(const QUrl &firstParty)
{
    return firstParty.scheme() == QLatin1String(scheme) && firstParty.host() == QLatin1String("a");
}

bool allowed(const QUrl &firstParty, const QUrl &request)
{
    const QString requested = request.scheme().toLower();
    if (requested == QLatin1String(scheme) || requested == QLatin1String("data") || requested == QLatin1String("about"))
        return true;
    const bool web = requested == QLatin1String("http") || requested == QLatin1String("https");
    return remoteAllowed(firstParty) && web && RemoteGate::hostAllowed(request.host());
}

QObject *profile(QObject *parent, bool quick, const WebEngine::Documents *documents, const QString &scriptName,
                 const QString &script)
{
    // The gate every remote request goes through, served once for the process.
    static RemoteGate::Proxy *gate = new RemoteGate::Proxy(QCoreApplication::instance());
    Q_UNUSED(gate);
    return WebEngine::module().profile(parent, quick, documents, &allowed, scriptName, script);
}

} // namespace WebPages
