#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>

class QObject;
class QPageLayout;
class QPageRanges;

// The web engine's side of the process lives in a module of its own (src/web), which the
// process loads when it first shows or prints a message: linked into the program, the
// engine's library would load before the window could show. Nothing here names a web
// engine type; what the module makes comes back as a QObject, used through its
// properties and these calls.
namespace WebEngine {

// Pages of ours by their address (WebPages::address), served from memory.
using Documents = QHash<QString, QByteArray>;
// Whether a page at `firstParty` may load `request`; asked of every request a page makes,
// its own document included (WebPages::allowed).
using Allowed = std::function<bool(const QUrl &firstParty, const QUrl &request)>;

class Module {
public:
    virtual ~Module() = default;

    // A profile that keeps nothing (off the record: no cookies, a cache in memory), serves
    // `documents` (kept alive by the caller) under our scheme and asks `allowed` of the
    // rest. A Qt Quick profile for the views when `quick`, else one for pages never shown.
    // `script`, when given, runs in an isolated world once each page's document is ready,
    // after the web channel's client (qwebchannel.js) that it may use.
    virtual QObject *profile(QObject *parent, bool quick, const Documents *documents, Allowed allowed,
                             const QString &scriptName, const QString &script) = 0;
    // A page of `profile` (not a Qt Quick one) that runs no script and goes to `address`
    // only, once: a link, a form or a refresh in it is refused. `loaded` hears how the
    // load ended.
    virtual QObject *page(QObject *profile, const QUrl &address, std::function<void(bool ok)> loaded) = 0;
    // The page's PDF, or an empty one when it failed.
    virtual void printToPdf(QObject *page, std::function<void(const QByteArray &pdf)> done, const QPageLayout &layout,
                            const QPageRanges &ranges) = 0;
};

// The module (Modules "web"), loaded on first use: the first body shown or page printed.
// Main thread only.
Module &module();

} // namespace WebEngine

// The module's one entry point, which it exports under this name; it registers our
// scheme with the engine the first time, so it runs before any profile is made.
inline constexpr const char *webModuleEntry = "tidewick_web_module";
