#pragma once

#include "system/WebEngine.h"

#include <QObject>
#include <QUrl>

// Pages of ours served from memory under our own address scheme: a page may be far
// larger than a data: address allows, and it gets an origin of its own. Shared by the
// message bodies of the reader and the printed page.
namespace WebPages {

// "tidewick-body://b/<n>" for a page with remote content blocked, "tidewick-body://a/<n>"
// for one allowed to load it.
inline constexpr const char *scheme = "tidewick-body";

// Opens the remote gate and asks for the shared OpenGL context the web engine draws with;
// must run before the application object is made.
void prepare();
// The address of page `number`.
QUrl address(quint64 number, bool blockRemote);
// Whether requests made by the page at `firstParty` may go to the network.
bool remoteAllowed(const QUrl &firstParty);
// Whether a page at `firstParty` may load `request`: our pages, data: and about: always;
// remote content only from a page allowed it, only over the web, and never to a file
// here, this machine or the user's network (RemoteGate), whatever the page may load.
bool allowed(const QUrl &firstParty, const QUrl &request);

// A profile of the web module serving `documents` and guarded by allowed(), its remote
// requests through the gate (WebEngine::Module::profile).
QObject *profile(QObject *parent, bool quick, const WebEngine::Documents *documents, const QString &scriptName = {},
                 const QString &script = {});

} // namespace WebPages
