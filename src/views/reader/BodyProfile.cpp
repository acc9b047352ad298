#include "views/reader/BodyProfile.h"

#include "rich/MessageBody.h"
#include "system/WebPages.h"

#include <QFile>
#include <QJSEngine>
#include <QQuickWebEngineProfile>
#include <QWebEngineScript>
#include <QtWebEngineQuick>

void BodyProfile::prepareProcess()
{
    WebPages::registerScheme();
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
    m_documents = new WebPages::Documents(this);
    m_profile->installUrlSchemeHandler(WebPages::scheme, m_documents);
    m_guard = new WebPages::Guard(this);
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
  var bridge = null, pending = null, counted = null;
  function post(h) { if (bridge) bridge.report(h); else pending = h; }
  function postImages(loaded, remote) { if (bridge) bridge.images(loaded, remote); else counted = [loaded, remote]; }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.height;
    if (pending !== null) bridge.report(pending);
    if (counted !== null) bridge.images(counted[0], counted[1]);
  });
)JS") + MessageBody::script() + QStringLiteral("})();\n"));
    QObject *scripts = m_profile->property("userScripts").value<QObject *>();
    QMetaObject::invokeMethod(scripts, "insert", Q_ARG(QWebEngineScript, script));
}

QUrl BodyProfile::publish(const QString &document, bool blockRemote)
{
    const QUrl address = WebPages::address(++m_next, blockRemote);
    m_documents->documents.insert(address.toString(), document.toUtf8());
    return address;
}

void BodyProfile::withdraw(const QUrl &address)
{
    m_documents->documents.remove(address.toString());
}
