// The body view in a real web engine under a virtual display, against a loopback web
// server: what reaches the network, what runs, how tall the view grows, where links go.
#include "views/reader/BodyCoordinator.h"
#include "views/reader/BodyProfile.h"
#include "views/reader/BodySpan.h"
#include "rich/MessageBody.h"
#include "system/RemoteGate.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHostInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tidewick_ReaderPlugin)

namespace {

// Answers every GET with a small PNG and counts the paths asked for.
class ImageServer : public QObject
{
public:
    ImageServer()
    {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray head = socket->readAll();
                    const QList<QByteArray> words = head.left(head.indexOf('\n')).split(' ');
                    if (words.size() > 1)
                        hits[QString::fromLatin1(words.at(1))] += 1;
                    static const QByteArray png = QByteArray::fromBase64(
                        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(png.size()) + "\r\n\r\n" + png);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path); }
    int total() const
    {
        int n = 0;
        for (int c : hits)
            n += c;
        return n;
    }

    QTcpServer server;
    QHash<QString, int> hits;
};

// Catches what the desktop would be asked to open.
class Opened : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

const char *harness = R"QML(
import QtQuick
import QtWebEngine
import Tidewick.Reader

Window {
    width: 700; height: 500; visible: true
    property alias body: body
    property alias flick: flick
    property var result
    property bool done: false
    function evaluate(code) {
        done = false
        body.view.runJavaScript(code, WebEngineScript.ApplicationWorld, function (r) { result = r; done = true })
    }
    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.height
        Column {
            id: column
            width: flick.width
            Rectangle { width: parent.width; height: 40; color: "lightsteelblue" }
            MessageBody { id: body; width: parent.width }
            Rectangle { width: parent.width; height: 2000; color: "lightsteelblue" }
        }
    }
}
)QML";

// The loopback web server plays a public one.
bool standIn(const QHostAddress &address)
{
    return address.isLoopback() || RemoteGate::isPublic(address);
}

} // namespace

class TestMessageBodyView : public QObject
{
    Q_OBJECT

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *body = nullptr;
    BodyCoordinator *coordinator = nullptr;
    ImageServer web;

    // Shows `html` and waits until its document reported its height.
    void show(const QString &html, bool blockRemote)
    {
        const QUrl before = coordinator->url();
        body->setProperty("blockRemote", blockRemote);
        body->setProperty("html", html);
        QTRY_VERIFY_WITH_TIMEOUT(coordinator->url() != before, 5000);
        QObject *view = body->property("view").value<QObject *>();
        QTRY_VERIFY_WITH_TIMEOUT(view->property("url").toUrl() == coordinator->url() && !view->property("loading").toBool(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(QStringLiteral("document.URL + ' ' + document.readyState")).toString(),
                                  coordinator->url().toString() + QStringLiteral(" complete"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(coordinator->height() > 0, 30000);
    }
    QVariant evaluate(const QString &code)
    {
        QMetaObject::invokeMethod(window.get(), "evaluate", Q_ARG(QVariant, code));
        if (!QTest::qWaitFor([&] { return window->property("done").toBool(); }, 30000))
            return QStringLiteral("no answer");
        return window->property("result");
    }
    // Clicks the first element that `selector` finds, in the window's coordinates.
    void click(const QString &selector)
    {
        const QVariantList box = evaluate(QStringLiteral("(function(){var r=document.querySelector('%1').getBoundingClientRect();"
                                                         "return [r.left + r.width/2, r.top + r.height/2];})()").arg(selector)).toList();
        QCOMPARE(box.size(), 2);
        const double zoom = coordinator->zoom();
        const QPointF at = body->mapToScene(QPointF(box.at(0).toDouble() * zoom, box.at(1).toDouble() * zoom));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, at.toPoint());
    }

private slots:
    void initTestCase()
    {
        RemoteGate::allowed = standIn;
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs a display (scripts/with-services)");
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(harness, QUrl(QStringLiteral("qrc:/tst_messagebody_view.qml")));
        QObject *root = component.create();
        QVERIFY2(root, qPrintable(component.errorString()));
        window.reset(qobject_cast<QQuickWindow *>(root));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        body = window->property("body").value<QQuickItem *>();
        coordinator = body->property("coordinator").value<BodyCoordinator *>();
        QVERIFY(coordinator);
    }

    void remoteImagesLoadOnlyWhenAllowed()
    {
        show(QStringLiteral("<p>Hello</p><img src=\"%1\">").arg(web.url("/blocked.png")), true);
        QCOMPARE(web.hits.value("/blocked.png"), 0);
        show(QStringLiteral("<p>Hello</p><img src=\"%1\"><div style=\"background:url('%2')\">x</div>")
                 .arg(web.url("/allowed.png"), web.url("/css.png")), false);
        QTRY_VERIFY_WITH_TIMEOUT(web.hits.value("/allowed.png") >= 1 && web.hits.value("/css.png") >= 1, 20000);
        QCOMPARE(web.hits.value("/blocked.png"), 0);
    }

    // A page let load its remote images tells when not one of them came; held back, or
    // with one that came, or with none to load, it tells nothing.
    void remoteImagesThatNeverCameAreTold_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("blockRemote");
        QTest::addColumn<bool>("missing");
        // Nothing listens on the discard port of the loopback address.
        const QString closed = QStringLiteral("<img src=\"http://127.0.0.1:9/a.png\">");
        QTest::newRow("none came") << QStringLiteral("<p>Hi</p>") + closed + closed << false << true;
        QTest::newRow("one came") << QStringLiteral("<p>Hi</p>%1<img src=\"%2\">").arg(closed, web.url("/came.png")) << false << false;
        QTest::newRow("held back") << QStringLiteral("<p>Hi</p>") + closed << true << false;
        QTest::newRow("no remote image") << QStringLiteral("<p>Hi</p><img src=\"cid:part1\">") << false << false;
    }
    void remoteImagesThatNeverCameAreTold()
    {
        QFETCH(QString, html);
        QFETCH(bool, blockRemote);
        QFETCH(bool, missing);
        QSignalSpy counted(coordinator->reports(), SIGNAL(counted(QVariant, QVariant)));
        show(html, blockRemote);
        if (!blockRemote)
            QTRY_VERIFY_WITH_TIMEOUT(!counted.isEmpty(), 30000);
        QCOMPARE(coordinator->imagesMissing(), missing);
    }

    // Allowed or not, remote content never makes the client talk to this machine or its
    // network: not by address, not by a name that resolves here, in none of the ways a
    // page loads a file. (Above, the loopback server stands in for a public one.)
    void neverReachesThisMachine()
    {
        RemoteGate::allowed = RemoteGate::isPublic;
        const auto restore = qScopeGuard([] { RemoteGate::allowed = standIn; });
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::Any));
        int connections = 0;
        connect(&listener, &QTcpServer::newConnection, &listener, [&] {
            while (QTcpSocket *socket = listener.nextPendingConnection()) {
                ++connections;
                socket->deleteLater();
            }
        });
        const QString port = QString::number(listener.serverPort());
        const QString loopback = QStringLiteral("http://127.0.0.1:") + port;
        const QString name = QStringLiteral("http://") + QHostInfo::localHostName() + QLatin1Char(':') + port;
        for (const QString &here : {loopback, name, QStringLiteral("http://127.0.0.2:") + port, QStringLiteral("http://[::1]:") + port,
                                    QStringLiteral("http://localhost:") + port, QStringLiteral("https://127.0.0.1:") + port}) {
            show(QStringLiteral("<p>Hello</p><img src=\"%1/img.png\"><img srcset=\"%1/set.png 2x\">"
                                "<video poster=\"%1/poster.png\"></video><table background=\"%1/table.png\"><tr><td>x</td></tr></table>"
                                "<div style=\"background-image:url('%1/css.png')\">x</div><link rel=\"stylesheet\" href=\"%1/s.css\">"
                                "<style>@import url('%1/import.css');</style>")
                     .arg(here),
                 false);
            QCOMPARE(connections, 0);
        }
    }

    void scriptsOfTheMailNeverRun()
    {
        const int before = web.total();
        show(QStringLiteral("<p id=\"p\">Hi</p><script>document.documentElement.setAttribute('data-ran','1')</script>"
                            "<img src=\"cid:none\" onerror=\"document.documentElement.setAttribute('data-err','1')\">"
                            "<script src=\"%1\"></script>").arg(web.url("/script.js")), false);
        QCOMPARE(evaluate(QStringLiteral("[document.documentElement.getAttribute('data-ran'), "
                                         "document.documentElement.getAttribute('data-err')].join(',')")).toString(),
                 QStringLiteral(","));
        QVERIFY(coordinator->height() > 16); // while our own script in its own world did run
        QCOMPARE(web.hits.value("/script.js"), 0);
        QCOMPARE(web.total(), before);
    }

    void trackersStayAwayBlockedOrNot()
    {
        const QString mail = QStringLiteral("<p>News</p><img src=\"%1\" width=\"1\" height=\"1\"><img src=\"%2\"><img src=\"%3\">")
                                 .arg(web.url("/o/pixel.gif"), web.url("/track/open.php?u=1"), web.url("/hero.png"));
        const MessageBody::Stripped stripped = MessageBody::stripTrackers(mail);
        QCOMPARE(stripped.trackers, 2);
        show(mail, true); // blocked, even without stripping nothing goes out
        show(stripped.html, false);
        QTRY_VERIFY_WITH_TIMEOUT(web.hits.value("/hero.png") >= 1, 20000);
        QCOMPARE(web.hits.value("/o/pixel.gif"), 0);
        QCOMPARE(web.hits.value("/track/open.php?u=1"), 0);
    }

    void largeMessageRendersWhole()
    {
        QString html;
        const QString para = QStringLiteral("<p>Line %1 of a long message, with enough words to wrap across the width of the body view now and then.</p>\n");
        for (int i = 0; html.size() < 3 * 1024 * 1024; ++i)
            html += para.arg(i);
        html += QStringLiteral("<p id=\"end\">The end</p>");
        show(html, true);
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(QStringLiteral("document.getElementById('end') ? 'found' : 'missing'")).toString()
                                     == QLatin1String("found"), 30000);
        QVERIFY(coordinator->capped());
        QCOMPARE(coordinator->height(), BodyCoordinator::maxHeight);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(evaluate(QStringLiteral("document.getElementById('tidewick-root').offsetHeight")).toDouble()
                                          * coordinator->zoom() + 16 - coordinator->contentHeight()) <= 2, 10000);
        // Past the cap the view scrolls inside itself, so the end can be reached.
        QCOMPARE(evaluate(QStringLiteral("document.documentElement.style.overflowY")).toString(), QStringLiteral("auto"));
        QCOMPARE(evaluate(QStringLiteral("window.scrollTo(0, 1e9); window.scrollY > 0 ? 'moved' : 'stuck'")).toString(),
                 QStringLiteral("moved"));
    }

    // A body as tall as the cap is painted, at its top and at its far end, not left
    // blank by a view taller than the screen many times over.
    void tallBodyIsPainted()
    {
        QString html;
        for (int i = 0; i < 2000; ++i)
            html += QStringLiteral("<p style=\"background:#000;color:#000;margin:0;height:20px\">%1</p>").arg(i);
        show(html, true);
        QVERIFY(coordinator->capped());
        QQuickItem *flick = window->property("flick").value<QQuickItem *>();
        const auto painted = [&] {
            const QImage frame = window->grabWindow();
            int dark = 0;
            for (int y = 60; y < frame.height(); y += 10)
                for (int x = 20; x < frame.width() - 40; x += 10)
                    dark += qGray(frame.pixel(x, y)) < 40;
            return dark > 500;
        };
        QObject *span = body->property("span").value<QObject *>();
        for (const double y : {0.0, body->y() + body->height() - window->height()}) {
            flick->setProperty("contentY", y);
            QTRY_VERIFY_WITH_TIMEOUT(painted(), 30000);
        }
        // With the body's end in sight, the wheel over it reads on inside the page.
        QTRY_VERIFY_WITH_TIMEOUT(span->property("inside").toBool(), 10000);
        const double conversation = flick->property("contentY").toDouble();
        const double page = evaluate(QStringLiteral("window.scrollY")).toDouble();
        const QPoint at = body->mapToScene(QPointF(body->width() / 2, body->height() - 100)).toPoint();
        QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120 * 3), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(window.get(), &wheel);
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(QStringLiteral("window.scrollY")).toDouble() > page, 10000);
        QCOMPARE(flick->property("contentY").toDouble(), conversation);
        flick->setProperty("contentY", 0);
        QTRY_VERIFY_WITH_TIMEOUT(!span->property("inside").toBool(), 10000);
    }

    // The engine draws only the part of a tall body near the viewport, and every frame
    // shows the body's own content at each point of the window: while the conversation
    // scrolls, and while the engine's view moves under it.
    void tallBodyShowsWhatIsInSight()
    {
        const QList<QColor> colours{QColor(208, 0, 0), QColor(0, 160, 0), QColor(0, 0, 208), QColor(208, 208, 0), QColor(0, 176, 176)};
        constexpr int bands = 60, band = 100, padding = 8;
        QString html;
        for (int i = 0; i < bands; ++i)
            html += QStringLiteral("<div style=\"height:%1px;margin:0;background:%2\"></div>").arg(band).arg(colours.at(i % colours.size()).name());
        show(html, true);
        QTRY_COMPARE_WITH_TIMEOUT(coordinator->height(), double(bands * band + 2 * padding), 10000);
        QVERIFY(!coordinator->capped());
        QObject *span = body->property("span").value<QObject *>();
        QQuickItem *flick = window->property("flick").value<QQuickItem *>();
        QVERIFY(span && flick);

        int frames = 0, moves = 0;
        // The band each of a few points of the window should show, checked on one frame.
        const auto check = [&] {
            // A far jump leaves the part the engine drew: until the view is there, the
            // points past that part show nothing rather than something else.
            const bool moving = span->property("moving").toBool();
            const double coverTop = span->property("coverTop").toDouble();
            const double coverEnd = coverTop + span->property("coverHeight").toDouble();
            const QImage frame = window->grabWindow();
            ++frames;
            for (const int y : {30, 140, 250, 360, 470}) {
                const double inBody = body->mapFromScene(QPointF(100, y)).y() - padding;
                const int offset = int(std::floor(inBody)) % band;
                if (inBody < 0 || inBody >= bands * band || offset < 6 || offset > band - 6)
                    continue;
                const QColor want = colours.at(int(inBody / band) % colours.size());
                const QColor seen = frame.pixelColor(QPoint(100, y) * frame.devicePixelRatio());
                if (moving && (inBody + padding < coverTop || inBody + padding >= coverEnd) && seen == QColor(Qt::white))
                    continue;
                if (qAbs(seen.red() - want.red()) > 40 || qAbs(seen.green() - want.green()) > 40 || qAbs(seen.blue() - want.blue()) > 40)
                    return QStringLiteral("at %1 of the window, %2 px into the body: %3 instead of %4 (view at %5, %6 tall, %7)")
                        .arg(y)
                        .arg(inBody)
                        .arg(seen.name(), want.name())
                        .arg(span->property("viewTop").toDouble())
                        .arg(span->property("viewHeight").toDouble())
                        .arg(span->property("moving").toBool() ? QStringLiteral("moving") : QStringLiteral("still"));
            }
            return QString();
        };
        const auto scrollTo = [&](double y) {
            QSignalSpy swapped(window.get(), &QQuickWindow::frameSwapped);
            flick->setProperty("contentY", y);
            window->update();
            QVERIFY(swapped.wait(10000));
            QString fault = check();
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            // Every frame of a move, until the view is still again.
            QDeadlineTimer deadline(30000);
            bool moved = false;
            while (span->property("moving").toBool() && !deadline.hasExpired()) {
                moved = true;
                QTest::qWait(1);
                fault = check();
                QVERIFY2(fault.isEmpty(), qPrintable(fault));
            }
            QVERIFY(!span->property("moving").toBool());
            moves += moved;
            fault = check();
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            // The engine's view is a part of the body, a little taller than the viewport.
            QVERIFY(span->property("viewHeight").toDouble() <= flick->height() + 2 * BodySpan::margin + 1);
        };
        // A page is drawn a little after it has loaded; from its first frame on, every
        // frame counts.
        QTRY_VERIFY_WITH_TIMEOUT(check().isEmpty(), 10000);
        const double end = body->y() + body->height() - flick->height();
        QList<double> stops;
        for (double y = 0; y < end; y += 40)
            stops << y;
        for (double y = end; y > 0; y -= 90)
            stops << y;
        // Far jumps, which leave the view's part of the body at once.
        stops << 0 << end / 2 << end << end / 3;
        for (const double y : std::as_const(stops)) {
            scrollTo(y);
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY2(moves >= 10, qPrintable(QStringLiteral("%1 moves in %2 frames").arg(moves).arg(frames)));

        // A new document for the same body (another theme or text size, images let in)
        // while a part below its top is in sight: the old document's copy stays until the
        // new one is scrolled to the same place, never the new one's top in its stead.
        // With images let in, the page moves to another renderer, whose first frames reach
        // the view well after its script has run.
        scrollTo(end / 2);
        if (QTest::currentTestFailed())
            return;
        body->setHeight(body->height()); // as the reader keeps a body's height meanwhile
        const auto restore = qScopeGuard([&] { body->resetHeight(); });
        QObject *view = body->property("view").value<QObject *>();
        const QUrl before = coordinator->url();
        body->setProperty("blockRemote", false);
        const auto settled = [&] {
            return coordinator->url() != before && view->property("url").toUrl() == coordinator->url()
                && !view->property("loading").toBool() && coordinator->height() > 0 && !span->property("moving").toBool();
        };
        QDeadlineTimer deadline(30000);
        int reloadFrames = 0;
        while (!settled() && !deadline.hasExpired()) {
            QTest::qWait(1);
            ++reloadFrames;
            const QString fault = check();
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        QVERIFY(settled());
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(5);
            const QString fault = check();
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        QVERIFY(reloadFrames > 0);
        flick->setProperty("contentY", 0);
    }

    void heightFollowsTheContent()
    {
        show(QStringLiteral("<div style=\"height:500px\">tall</div>"), true);
        // The wrapper's 500 px and 16 for the body's padding around it.
        QTRY_COMPARE_WITH_TIMEOUT(coordinator->height(), 516.0, 10000);
        QCOMPARE(body->height(), coordinator->height());
        QVERIFY(!coordinator->capped());
        // Another message of the same height is heard too: whoever sizes by it (the
        // reader, with its own stored height per message) gets the report.
        QSignalSpy implicit(body, &QQuickItem::implicitHeightChanged);
        show(QStringLiteral("<div style=\"height:500px\">also tall</div>"), true);
        QTRY_COMPARE_WITH_TIMEOUT(body->implicitHeight(), 516.0, 10000);
        QVERIFY(implicit.count() >= 2);
    }

    void wheelScrollsTheConversation()
    {
        QQuickItem *flick = window->property("flick").value<QQuickItem *>();
        flick->setProperty("contentY", 0);
        const QPoint at = body->mapToScene(QPointF(body->width() / 2, 100)).toPoint();
        QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120 * 3), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(window.get(), &wheel);
        QTRY_VERIFY_WITH_TIMEOUT(flick->property("contentY").toDouble() > 0, 5000);
    }

    void linksGoOnlyWhereTheyShould_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("opened");
        // The engine itself stops a file: link before the view is asked; the view
        // refuses the rest and names the address.
        QTest::addColumn<bool>("named");
        QTest::newRow("https") << "https://example.com/news?id=1" << "" << true << false;
        QTest::newRow("https, new window") << "https://example.com/other" << "_blank" << true << false;
        QTest::newRow("file") << "file:///etc/passwd" << "" << false << false;
        QTest::newRow("app scheme") << "tidewickrun://launch/now" << "" << false << true;
        QTest::newRow("smb, new window") << "smb://host/share/x.exe" << "_blank" << false << true;
    }
    void linksGoOnlyWhereTheyShould()
    {
        QFETCH(QString, href);
        QFETCH(QString, target);
        QFETCH(bool, opened);
        QFETCH(bool, named);
        Opened desktop;
        QSignalSpy refused(coordinator, &BodyCoordinator::refused);
        show(QStringLiteral("<p><a id=\"go\" href=\"%1\" target=\"%2\" style=\"font-size:40px\">Go there</a></p>").arg(href, target), true);
        const auto schemes = {"https", "http", "file", "smb", "tidewickrun"};
        for (const char *scheme : schemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &desktop, "open");
        const auto unset = qScopeGuard([&] {
            for (const char *scheme : schemes)
                QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        });
        const QUrl page = coordinator->url();
        click(QStringLiteral("#go"));
        if (opened) {
            QTRY_COMPARE_WITH_TIMEOUT(desktop.urls.size(), 1, 10000);
            QCOMPARE(desktop.urls.first(), QUrl(href));
        } else if (named) {
            QTRY_COMPARE_WITH_TIMEOUT(refused.size(), 1, 10000);
            QCOMPARE(refused.first().first().toUrl(), QUrl(href));
        } else {
            QTest::qWait(1000);
        }
        if (!opened)
            QVERIFY(desktop.urls.isEmpty());
        QCOMPARE(evaluate(QStringLiteral("location.href")).toString(), page.toString()); // the page stays
    }

    void darkModeAdaptsPlainMailOnly_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain black text turns light") << "<p id=\"t\" style=\"color:black\">x</p>"
                                                      << "getComputedStyle(document.getElementById('t')).color" << "rgb(230, 230, 230)";
        QTest::newRow("light grey stays") << "<p id=\"t\" style=\"color:#bbbbbb\">x</p>"
                                          << "getComputedStyle(document.getElementById('t')).color" << "rgb(187, 187, 187)";
        QTest::newRow("designed mail on a white sheet") << "<table bgcolor=\"#f0f0f0\"><tr><td id=\"t\">x</td></tr></table>"
                                                        << "document.getElementById('tidewick-root').style.background" << "rgb(255, 255, 255)";
    }
    void darkModeAdaptsPlainMailOnly()
    {
        QFETCH(QString, html);
        QFETCH(QString, probe);
        QFETCH(QString, expected);
        body->setProperty("dark", true);
        show(html, true);
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(probe).toString(), expected, 10000);
        body->setProperty("dark", false);
    }

    // The body is see-through in either appearance, also after a switch while it is
    // shown: the card behind it gives the background, never a page of the old theme.
    void backgroundFollowsAThemeSwitch_data()
    {
        QTest::addColumn<bool>("from");
        QTest::newRow("dark to light") << true;
        QTest::newRow("light to dark") << false;
    }
    void backgroundFollowsAThemeSwitch()
    {
        QFETCH(bool, from);
        window->property("flick").value<QQuickItem *>()->setProperty("contentY", 0);
        const QString text = QStringLiteral("<pre>A plain note, %1.</pre>").arg(QString::fromLatin1(QTest::currentDataTag()));
        body->setProperty("dark", from);
        show(text, true);
        const QUrl before = coordinator->url();
        body->setProperty("dark", !from);
        QTRY_VERIFY_WITH_TIMEOUT(coordinator->url() != before, 5000);
        QObject *view = body->property("view").value<QObject *>();
        QTRY_VERIFY_WITH_TIMEOUT(view->property("url").toUrl() == coordinator->url() && !view->property("loading").toBool(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(coordinator->height() > 0, 30000);
        const QColor behind = window->color();
        const auto seeThrough = [&] {
            const QImage frame = window->grabWindow();
            const QPoint at = body->mapToScene(QPointF(body->width() - 30, body->height() / 2)).toPoint();
            const QColor shown = frame.pixelColor(at * frame.devicePixelRatio());
            return qAbs(shown.red() - behind.red()) < 8 && qAbs(shown.green() - behind.green()) < 8
                && qAbs(shown.blue() - behind.blue()) < 8;
        };
        QTRY_VERIFY_WITH_TIMEOUT(seeThrough(), 10000);
        body->setProperty("dark", false);
    }

    // Each paragraph of a plain-text body takes its direction from its own text: a
    // right-to-left one ends on the right with its full stop on the left, whatever the
    // paragraph before it was.
    void plainParagraphsTakeTheirOwnDirection_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("paragraph");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("Arabic after English") << "Hello there." << QString::fromUtf8("مرحبا بالعالم!") << true;
        QTest::newRow("Hebrew after English") << "Hello there." << QString::fromUtf8("שלום עולם!") << true;
        QTest::newRow("English after Arabic") << QString::fromUtf8("مرحبا بالعالم") << "Hello world!" << false;
    }
    void plainParagraphsTakeTheirOwnDirection()
    {
        QFETCH(QString, before);
        QFETCH(QString, paragraph);
        QFETCH(bool, rightToLeft);
        show(QStringLiteral("<pre id=\"t\">%1\n%2</pre>").arg(before, paragraph), true);
        // The paragraph's edges and its last character's, against the block's.
        const QVariantList box = evaluate(QStringLiteral(
            "(function(){var t=document.getElementById('t'), n=t.firstChild, s=%1, e=n.length, r=document.createRange();"
            "r.setStart(n,s); r.setEnd(n,e); var line=r.getBoundingClientRect();"
            "r.setStart(n,e-1); var mark=r.getBoundingClientRect(), block=t.getBoundingClientRect();"
            "return [line.left-block.left, block.right-line.right, mark.left-line.left, line.right-mark.right];})()")
                                              .arg(before.size() + 1)).toList();
        QCOMPARE(box.size(), 4);
        const bool onRight = box.at(1).toDouble() < 2 && box.at(0).toDouble() > 20;
        const bool markOnLeft = box.at(2).toDouble() < 2;
        QCOMPARE(onRight, rightToLeft);
        QCOMPARE(markOnLeft, rightToLeft);
    }

    // A remote image held back keeps the size its mail declares, so the text around it
    // reads as laid out; one without a declared size takes a small placeholder.
    // A picture that failed to come keeps its declared width and the broken mark's height.
    void heldBackImageKeepsItsDeclaredSize_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QSizeF>("expected");
        QTest::newRow("banner") << "width=\"600\" height=\"160\"" << true << QSizeF(600, 160);
        QTest::newRow("wider than the body keeps its shape") << "width=\"1368\" height=\"160\"" << true << QSizeF(684, 80);
        QTest::newRow("only a width") << "width=\"300\"" << true << QSizeF(300, 24);
        QTest::newRow("nothing declared") << "" << true << QSizeF(24, 24);
        QTest::newRow("failed with only a width") << "width=\"260\"" << false << QSizeF(260, 20);
    }
    void heldBackImageKeepsItsDeclaredSize()
    {
        QFETCH(QString, attributes);
        QFETCH(bool, held);
        QFETCH(QSizeF, expected);
        // Nothing listens on the discard port: a picture let in from there fails.
        const QString source = held ? web.url("/banner.png") : QStringLiteral("http://127.0.0.1:9/banner.png");
        show(QStringLiteral("<p>Top</p><img id=\"i\" alt=\"\" src=\"%1\" %2><p>After</p>").arg(source, attributes), held);
        const auto size = [&] {
            const QVariantList box = evaluate(QStringLiteral(
                "(function(){var r=document.getElementById('i').getBoundingClientRect(); return [r.width, r.height];})()")).toList();
            return box.size() == 2 ? QSizeF(box.at(0).toDouble(), box.at(1).toDouble()) : QSizeF();
        };
        QTRY_COMPARE_WITH_TIMEOUT(size(), expected, 10000);
        QCOMPARE(web.hits.value("/banner.png"), 0);
    }

    // Mail laid out at a fixed width wider than the body is zoomed out until it fits, whole
    // and as tall as it now is; mail that wraps keeps the text size's zoom, and the room
    // given back by a wider window gives the zoom back.
    void aFixedWidthMailFitsTheBody_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("fitted");
        const QString words = QStringLiteral("A newsletter laid out for a column of six hundred pixels, with words. ").repeated(20);
        const QString fixed = QStringLiteral("<div id='t' style='width:600px'><p>%1</p></div>").arg(words);
        const QString table = QStringLiteral("<table id='t' style='min-width:600px' cellpadding='0'><tr>"
                                             "<td width='300'>%1</td><td width='300'>%1</td></tr></table>").arg(words);
        const QString wraps = QStringLiteral("<p id='t'>%1</p>").arg(words);
        QTest::newRow("600 px at 1.4") << fixed << 1.4 << true;
        QTest::newRow("a table of 600 px at 1.4") << table << 1.4 << true;
        QTest::newRow("600 px at 1.0 fits as it is") << fixed << 1.0 << false;
        QTest::newRow("wrapping text at 1.4") << wraps << 1.4 << false;
    }
    void aFixedWidthMailFitsTheBody()
    {
        QFETCH(QString, html);
        QFETCH(double, scale);
        QFETCH(bool, fitted);
        body->setProperty("textScale", scale);
        const auto restore = qScopeGuard([&] {
            body->setProperty("textScale", 1.0);
            window->setWidth(700);
        });
        show(html, true);
        QObject *view = body->property("view").value<QObject *>();
        // The mail's right edge in the view's logical pixels, and the page's height scaled
        // as the view takes it.
        const auto right = [&] {
            return evaluate(QStringLiteral("document.getElementById('t').getBoundingClientRect().right")).toDouble() *
                   coordinator->zoom();
        };
        const auto heightFollows = [&] {
            const double css = evaluate(QStringLiteral("document.getElementById('tidewick-root').offsetHeight")).toDouble();
            return std::abs(css * coordinator->zoom() + 16 - coordinator->height()) <= 2;
        };
        if (fitted) {
            QTRY_VERIFY_WITH_TIMEOUT(coordinator->zoom() < scale - 0.01, 20000);
            QTRY_VERIFY_WITH_TIMEOUT(right() <= body->width() + 1, 20000);
            QTRY_VERIFY_WITH_TIMEOUT(heightFollows(), 20000);
            QVERIFY(coordinator->zoom() >= scale * BodyCoordinator::minFit);
            QCOMPARE(view->property("zoomFactor").toDouble(), coordinator->zoom());

            window->setWidth(1100); // room for the whole mail at the text size's zoom
            QTRY_COMPARE_WITH_TIMEOUT(coordinator->zoom(), scale, 20000);
            QTRY_VERIFY_WITH_TIMEOUT(heightFollows(), 20000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(heightFollows(), 20000);
            QCOMPARE(coordinator->zoom(), scale);
            QVERIFY(right() <= body->width() + 1);
        }
    }

    void sameInputsDoNotReload()
    {
        show(QStringLiteral("<p>Same</p>"), true);
        const QUrl page = coordinator->url();
        const double height = coordinator->height();
        body->setProperty("html", QStringLiteral("<p>Same</p>"));
        body->setProperty("blockRemote", true);
        coordinator->update();
        QCOMPARE(coordinator->url(), page);
        QCOMPARE(coordinator->height(), height);
    }
};

int main(int argc, char **argv)
{
    BodyProfile::prepareProcess();
    QGuiApplication app(argc, argv);
    TestMessageBodyView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_messagebody_view.moc"
