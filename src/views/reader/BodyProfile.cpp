#include "views/reader/BodyProfile.h"

#include "rich/MessageBody.h"

#include <QBuffer>
#include <QFile>
#include <QJSEngine>
#include <QQuickWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QtWebEngineQuick>

// Serves the published documents from memory. A page of ours may be far larger than a
// data: address allows, and it gets an origin of its own.
class BodyDocuments : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    QHash<QString, QByteArray> documents;

    void requestStarted(QWebEngineUrlRequestJob *job) override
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
};

class BodyGuard : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QString scheme = info.requestUrl().scheme().toLower();
        if (scheme == QLatin1String(BodyProfile::scheme) || scheme == QLatin1String("data") || scheme == QLatin1String("about"))
            return;
        if (!BodyProfile::remoteAllowed(info.firstPartyUrl()))
            info.block(true);
    }
};

void BodyProfile::prepareProcess()
{
    QWebEngineUrlScheme body(scheme);
    body.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    QWebEngineUrlScheme::registerScheme(body);
    QtWebEngineQuick::initialize();
}

BodyProfile *BodyProfile::shared()
{
    static BodyProfile *one = new BodyProfile;
    return one;
}

BodyProfile *BodyProfile::create(QQmlEngine *, QJSEngine *)
{
    BodyProfile *one = shared();
    QJSEngine::setObjectOwnership(one, QJSEngine::CppOwnership);
    return one;
}

BodyProfile::BodyProfile()
{
    m_profile = new QQuickWebEngineProfile(this); // no storage name: off the record
    m_profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
    m_documents = new BodyDocuments(this);
    m_profile->installUrlSchemeHandler(scheme, m_documents);
    m_guard = new BodyGuard(this);
    m_profile->setUrlRequestInterceptor(m_guard);

    // The body script runs in an isolated world of its own (the page's world has no
    // script at all) and reports heights over the view's web channel.
    QFile channel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    channel.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setName(QStringLiteral("tidewick-body"));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QString::fromUtf8(channel.readAll()) + QStringLiteral(R"JS(
(function () {
  var bridge = null, pending = null;
  function post(h) { if (bridge) bridge.report(h); else pending = h; }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.height;
    if (pending !== null) bridge.report(pending);
  });
)JS") + MessageBody::script() + QStringLiteral("})();\n"));
    QObject *scripts = m_profile->property("userScripts").value<QObject *>();
    QMetaObject::invokeMethod(scripts, "insert", Q_ARG(QWebEngineScript, script));
}

QUrl BodyProfile::publish(const QString &document, bool blockRemote)
{
    const QUrl address(QStringLiteral("%1://%2/%3").arg(QLatin1String(scheme), QLatin1String(blockRemote ? "b" : "a")).arg(++m_next));
    m_documents->documents.insert(address.toString(), document.toUtf8());
    return address;
}

void BodyProfile::withdraw(const QUrl &address)
{
    m_documents->documents.remove(address.toString());
}

bool BodyProfile::remoteAllowed(const QUrl &firstParty)
{
    return firstParty.scheme() == QLatin1String(scheme) && firstParty.host() == QLatin1String("a");
}
