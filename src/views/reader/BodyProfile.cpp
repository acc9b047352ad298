#include "views/reader/BodyProfile.h"

#include "rich/MessageBody.h"
#include "system/WebPages.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJSEngine>
#include <QQuickWindow>

namespace {

// The shared OpenGL context the engine draws the bodies with, which the application
// object makes when asked before it is made; only a process with windows asks (a
// command-line mode or a test of the text starts the engine without OpenGL).
void askForTheSharedContext()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// The engine's library loads only when a body is first shown (WebEngine::module), after
// the application object, too late to ready the process itself; so every process that can
// show a body does it here, before main, tests included: the context above, and OpenGL
// for the views.
void readyForTheEngine()
{
    qAddPreRoutine(askForTheSharedContext);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}
Q_CONSTRUCTOR_FUNCTION(readyForTheEngine)

} // namespace

void BodyProfile::prepareProcess()
{
    WebPages::prepare();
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
    // The body script runs in an isolated world of its own (the page's world has no
    // script at all) and reports heights over the view's web channel.
    const QString script = QStringLiteral(R"JS(
(function () {
  var bridge = null, pending = null, counted = null, landed = null, measured = null;
  function post(h) { if (bridge) bridge.report(h); else pending = h; }
  function postWidths(wide, room) { if (bridge) bridge.widths(wide, room); else measured = [wide, room]; }
  function postImages(loaded, remote) { if (bridge) bridge.images(loaded, remote); else counted = [loaded, remote]; }
  function postScrolled(y) { if (bridge) bridge.scrolled(y); else landed = y; }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.height;
    if (pending !== null) bridge.report(pending);
    if (measured !== null) bridge.widths(measured[0], measured[1]);
    if (counted !== null) bridge.images(counted[0], counted[1]);
    if (landed !== null) bridge.scrolled(landed);
  });
  // The view shows a part of a tall body and asks the page to scroll under it. The
  // answer waits until a frame with the new offset has been presented, which the engine
  // tells only once the view has taken that frame. The page's own frames run ahead of the
  // view's, the first ones of a page in a new renderer by far (letting images in moves a
  // page to another): counting those, the view could be shown blank or at the page's top.
  // What a page can time is the first paint of an element, so a mark goes in with the
  // scroll. Only the latest request is answered, with the offset its frame has.
  var asked = 0, waiting = null;
  window.tidewickScrollTo = function (y) {
    if (waiting) waiting();
    window.scrollTo(0, y);
    var top = window.scrollY, name = 'tidewick-scrolled-' + (++asked);
    var mark = document.createElement('span');
    mark.setAttribute('elementtiming', name);
    mark.setAttribute('aria-hidden', 'true');
    mark.textContent = '.';
    // Inline and important, so no style of the mail hides it; too faint and small to see.
    mark.style.cssText = 'all: initial !important; position: fixed !important; left: 0 !important; top: 0 !important;'
      + ' font: 1px sans-serif !important; opacity: 0.01 !important; pointer-events: none !important;'
      + ' z-index: 2147483647 !important;';
    var done = function () {
      presented.disconnect();
      mark.remove();
      if (waiting === done) waiting = null;
    };
    var presented = new PerformanceObserver(function (entries) {
      if (waiting !== done || !entries.getEntries().some(function (entry) { return entry.identifier === name; }))
        return;
      done();
      postScrolled(top);
    });
    waiting = done;
    presented.observe({ type: 'element' });
    document.documentElement.appendChild(mark);
  };
)JS") + MessageBody::script() + QStringLiteral("})();\n");
    m_profile = WebPages::profile(this, true, &m_documents, QStringLiteral("tidewick-body"), script);
}

QUrl BodyProfile::publish(const QString &document, bool blockRemote)
{
    const QUrl address = WebPages::address(++m_next, blockRemote);
    m_documents.insert(address.toString(), document.toUtf8());
    return address;
}

void BodyProfile::withdraw(const QUrl &address)
{
    m_documents.remove(address.toString());
}
