import QtQuick
import QtWebEngine
import QtWebChannel
import Tidewick.Reader

// The HTML of one message: no script of the mail runs, remote content loads only when
// allowed, links open outside, and the body is as tall as its content so the
// conversation around it scrolls as one page (the engine draws the part in sight).
Item {
    id: body

    property string html
    property bool blockRemote: false
    property real textScale: 1.0
    property bool dark: false
    // The scrolling conversation that wheel events over the body go to; the nearest
    // Flickable above when unset.
    property Item scroller: null
    readonly property alias coordinator: coordinator
    readonly property alias view: web
    readonly property alias span: span

    // A link the view would not open, with its full address.
    signal linkRefused(url address)

    implicitHeight: coordinator.height

    BodyCoordinator {
        id: coordinator
        html: body.html
        blockRemote: body.blockRemote
        scale: body.textScale
        dark: body.dark
        onRefused: address => body.linkRefused(address)
    }

    readonly property bool capped: coordinator.capped
    onCappedChanged: scrollInside()

    // The engine draws only the part of the body in sight.
    BodySpan {
        id: span
        anchors.fill: parent
        scroller: body.scroller
        capped: coordinator.capped
        zoom: coordinator.zoom
        onScrollPage: cssTop => web.runJavaScript("window.tidewickScrollTo && tidewickScrollTo(" + cssTop + ");",
                                                  WebEngineScript.ApplicationWorld)
    }
    Connections {
        target: coordinator.reports
        function onScrolledTo(cssTop) { span.scrolled(cssTop) }
    }
    Connections {
        target: coordinator
        function onLoaded() { span.replacing() }
        // Set, not bound: the engine puts a page's zoom back when it loads another.
        function onZoomChanged() { web.zoomFactor = coordinator.zoom }
    }

    WebChannel {
        id: channel
        Component.onCompleted: registerObjects({ "height": coordinator.reports })
    }

    // The page learns the width it would have at the text size's zoom, to tell whether its
    // mail fits there.
    function fitWidth() {
        web.runJavaScript("window.tidewickFit && tidewickFit(" + coordinator.laidOutWidth(body.width) + ");",
                          WebEngineScript.ApplicationWorld)
    }
    onWidthChanged: fitWidth()

    function scrollInside() {
        // Only a message taller than the view's cap scrolls inside the view.
        web.runJavaScript("document.documentElement.style.overflowY = '" + (coordinator.capped ? "auto" : "") + "';",
                          WebEngineScript.ApplicationWorld)
    }

    WebEngineView {
        id: web
        anchors.left: parent.left
        anchors.right: parent.right
        y: span.viewTop
        // Kept a pixel tall before the first report, so the page lays out and measures.
        height: Math.max(1, span.viewHeight)
        opacity: span.hidden ? 0 : 1
        profile: BodyProfile.profile
        backgroundColor: "transparent"
        zoomFactor: coordinator.zoom
        url: coordinator.url
        webChannel: channel
        webChannelWorld: WebEngineScript.ApplicationWorld
        settings.javascriptEnabled: false
        settings.javascriptCanOpenWindows: false
        settings.javascriptCanAccessClipboard: false
        settings.localContentCanAccessRemoteUrls: false
        settings.localContentCanAccessFileUrls: false
        settings.pluginsEnabled: false
        settings.autoLoadIconsForPage: false
        settings.errorPageEnabled: false
        settings.dnsPrefetchEnabled: false
        settings.hyperlinkAuditingEnabled: false
        settings.localStorageEnabled: false

        onNavigationRequested: request => {
            if (!coordinator.allowNavigation(request.url, request.navigationType === WebEngineNavigationRequest.LinkClickedNavigation))
                request.reject()
        }
        onNewWindowRequested: request => coordinator.openLink(request.requestedUrl)
        // What the engine says about a mail's page (refused images and the like) is no
        // news for the log.
        onJavaScriptConsoleMessage: (level, message, line, source) => {}
        onLoadingChanged: info => {
            if (info.status === WebEngineView.LoadSucceededStatus) {
                // A new document is at its top.
                span.reset()
                web.zoomFactor = coordinator.zoom
                body.fitWidth()
                if (body.capped)
                    body.scrollInside()
            }
        }
    }

    // A still copy of the view, over it while the view moves; made for each move, so no
    // copy stays in memory between moves.
    Loader {
        x: web.x
        y: span.coverTop
        width: web.width
        height: Math.max(1, span.coverHeight)
        active: span.moving
        sourceComponent: ShaderEffectSource {
            sourceItem: web
            live: false
            Component.onCompleted: scheduleUpdate()
        }
    }

    WheelRelay {
        anchors.fill: parent
        target: body.scroller
        enabled: !span.inside
    }
}
