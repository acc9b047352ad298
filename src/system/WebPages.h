#pragma once

#include <QByteArray>
#include <QHash>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

// Pages of ours served from memory under our own address scheme: a page may be far
// larger than a data: address allows, and it gets an origin of its own. Shared by the
// message bodies of the reader and the printed page.
namespace WebPages {

// "tidewick-body://b/<n>" for a page with remote content blocked, "tidewick-body://a/<n>"
// for one allowed to load it.
inline constexpr const char *scheme = "tidewick-body";

// Registers the scheme and opens the remote gate; must run before the application object
// is made.
void registerScheme();
// The address of page `number`.
QUrl address(quint64 number, bool blockRemote);
// Whether requests made by the page at `firstParty` may go to the network.
bool remoteAllowed(const QUrl &firstParty);

// Serves the published pages by their address.
class Documents : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    QHash<QString, QByteArray> documents;

    void requestStarted(QWebEngineUrlRequestJob *job) override;
};

// Keeps pages with remote content blocked off the network even if their policy element
// were lost, and every page away from this machine and the user's network (RemoteGate).
class Guard : public QWebEngineUrlRequestInterceptor {
public:
    explicit Guard(QObject *parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};

} // namespace WebPages
