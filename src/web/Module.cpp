// The web engine's side of the process, loaded by WebEngine::module(): every use of the
// engine's own types is here, so the program's start never loads its library.
#include "system/WebEngine.h"
#include "system/WebPages.h"

#include <QBuffer>
#include <QFile>
#include <QPageLayout>
#include <QPageRanges>
#include <QQuickWebEngineProfile>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {

// Serves the published pages by their address.
class Documents : public QWebEngineUrlSchemeHandler {
public:
    Documents(const WebEngine::Documents *documents, QObject *parent)
        : QWebEngineUrlSchemeHandler(parent), m_documents(documents)
    {
    }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const auto found = m_documents->constFind(job->requestUrl().toString(QUrl::RemoveQuery | QUrl::RemoveFragment));
        if (found == m_documents->constEnd() || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The job reads the buffer on the engine's own thread until the job goes away.
        auto *buffer = new QBuffer(job);
        buffer->setData(*found);
        buffer->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
    }

private:
    const WebEngine::Documents *m_documents;
};

// Keeps pages with remote content blocked off the network even if their policy element
// were lost: every request the page makes is asked of the profile's rule.
class Guard : public QWebEngineUrlRequestInterceptor {
public:
    Guard(WebEngine::Allowed allowed, QObject *parent) : QWebEngineUrlRequestInterceptor(parent), m_allowed(std::move(allowed))
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!m_allowed(info.firstPartyUrl(), info.requestUrl()))
            info.block(true);
    }

private:
    WebEngine::Allowed m_allowed;
};

template <typename Profile>
void keepNothing(Profile *profile, const WebEngine::Documents *documents, WebEngine::Allowed allowed)
{
    profile->setHttpCacheType(Profile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(Profile::NoPersistentCookies);
    profile->installUrlSchemeHandler(WebPages::scheme, new Documents(documents, profile));
    profile->setUrlRequestInterceptor(new Guard(std::move(allowed), profile));
}

// A page that goes nowhere but its own address, and there only once: a link, a form or a
// refresh in the mail is refused.
class OnePage : public QWebEnginePage {
public:
    OnePage(QWebEngineProfile *profile, QUrl address) : QWebEnginePage(profile), m_address(std::move(address))
    {
        settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame || m_address.isEmpty() || url != m_address)
            return false;
        m_address.clear();
        return true;
    }

private:
    QUrl m_address;
};

class Engine : public WebEngine::Module {
public:
    QObject *profile(QObject *parent, bool quick, const WebEngine::Documents *documents, WebEngine::Allowed allowed,
                     const QString &scriptName, const QString &script) override
    {
        if (!quick) {
            auto *made = new QWebEngineProfile(parent); // no storage name: off the record
            keepNothing(made, documents, std::move(allowed));
            return made;
        }
        auto *made = new QQuickWebEngineProfile(parent); // no storage name: off the record
        keepNothing(made, documents, std::move(allowed));
        if (!script.isEmpty()) {
            QWebEngineScript added;
            added.setName(scriptName);
            added.setInjectionPoint(QWebEngineScript::DocumentReady);
            added.setWorldId(QWebEngineScript::ApplicationWorld);
            added.setRunsOnSubFrames(false);
            // The web channel's client first: the script talks to its view through it.
            QFile channel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
            channel.open(QIODevice::ReadOnly);
            added.setSourceCode(QString::fromUtf8(channel.readAll()) + script);
            QObject *scripts = made->property("userScripts").value<QObject *>();
            QMetaObject::invokeMethod(scripts, "insert", Q_ARG(QWebEngineScript, added));
        }
        return made;
    }

    QObject *page(QObject *profile, const QUrl &address, std::function<void(bool)> loaded) override
    {
        auto *made = new OnePage(qobject_cast<QWebEngineProfile *>(profile), address);
        QObject::connect(made, &QWebEnginePage::loadFinished, made, std::move(loaded));
        made->load(address);
        return made;
    }

    void printToPdf(QObject *page, std::function<void(const QByteArray &)> done, const QPageLayout &layout,
                    const QPageRanges &ranges) override
    {
        qobject_cast<QWebEnginePage *>(page)->printToPdf(std::move(done), layout, ranges);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT WebEngine::Module *tidewick_web_module()
{
    static Engine *one = [] {
        QWebEngineUrlScheme body(WebPages::scheme);
        body.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        QWebEngineUrlScheme::registerScheme(body);
        return new Engine;
    }();
    return one;
}
