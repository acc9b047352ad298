// Time from a selection (new HTML handed to the body view) to the body shown, for a
// 50 KB newsletter and a 3 MB message, and the memory each open body view costs
// (this process and the engine's helper processes together). The aims, each at the median
// of alternating pairs with a bare QtWebEngine page showing the same HTML (remote images
// refused there too): the newsletter shown in at most 1.5x the bare page's first paint,
// and an open body view's memory at most 1.5x a bare page's. Exit status 1 when one is
// missed.
//
//   scripts/with-services build/bench/reader/bench_body
// As root the engine's sandbox must be off: QTWEBENGINE_DISABLE_SANDBOX=1.
#include "../Aims.h"
#include "views/reader/BodyCoordinator.h"
#include "views/reader/BodyProfile.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Tidewick_ReaderPlugin)

namespace {

const char *harness = R"QML(
import QtQuick
import QtWebEngine
import Tidewick.Reader
Window {
    width: 900; height: 800; visible: true
    property alias column: column
    property var painted: 0
    // When the page was first painted with content, in ms since the epoch (0: not yet).
    function askPainted(view) {
        painted = 0
        view.runJavaScript("(function(){var p=performance.getEntriesByName('first-contentful-paint');"
                           + "return p.length ? performance.timeOrigin + p[0].startTime : -1;})()",
                           WebEngineScript.ApplicationWorld, function (r) { painted = r })
    }
    Flickable {
        anchors.fill: parent
        contentHeight: column.height
        Column { id: column; width: parent.width }
    }
}
)QML";

QString newsletter(int variant)
{
    QString html = QStringLiteral("<table width=\"600\" bgcolor=\"#f4f4f4\" style=\"margin:auto\">");
    for (int i = 0; html.size() < 50 * 1024; ++i)
        html += QStringLiteral("<tr><td style=\"padding:12px;font:15px Georgia\"><img src=\"https://cdn.example.com/%1/%2.jpg\" width=\"560\" height=\"200\">"
                               "<h2 style=\"color:#333\">Story %2 of issue %1</h2><p>Text of the story, with a <a href=\"https://example.com/%2\">link</a> "
                               "and enough words to make a paragraph as a newsletter would have it.</p></td></tr>")
                    .arg(variant)
                    .arg(i);
    return html + QStringLiteral("</table>");
}

QString large(int variant)
{
    QString html;
    for (int i = 0; html.size() < 3 * 1024 * 1024; ++i)
        html += QStringLiteral("<p>Line %1 of long message %2, with enough words to wrap across the body now and then.</p>\n").arg(i).arg(variant);
    return html;
}

// The HTML as a bare page gets it: remote images refused, as the body view blocks them,
// so that neither page reaches past this machine.
QString bare(const QString &html)
{
    return QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"img-src data:\">") + html;
}

// Proportional memory (shared pages split between their users) of this process and its
// descendants (the engine's helpers), in KB.
qint64 residentKb()
{
    QHash<int, int> parent;
    QHash<int, qint64> rss;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("PPid:"))
                parent[pid] = line.mid(5).trimmed().toInt();
        }
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (rollup.open(QIODevice::ReadOnly))
            for (const QByteArray &line : rollup.readAll().split('\n'))
                if (line.startsWith("Pss:"))
                    rss[pid] = line.mid(4).trimmed().split(' ').first().toLongLong();
    }
    qint64 total = 0;
    const int self = int(QCoreApplication::applicationPid());
    for (auto it = rss.cbegin(); it != rss.cend(); ++it) {
        for (int p = it.key(); p > 1; p = parent.value(p)) {
            if (p == self) {
                total += it.value();
                break;
            }
        }
    }
    return total;
}

// Runs the event loop until `done` holds. QTest::qWaitFor sleeps between its rounds of
// events, which starves the engine's own tasks on this thread and slows every load.
template<typename F>
bool waitUntil(F done, int ms)
{
    QEventLoop loop;
    QTimer poll, limit;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(1);
    limit.setSingleShot(true);
    limit.start(ms);
    if (!done())
        loop.exec();
    return done();
}

struct Shown {
    double layout = -1; // the first height report: laid out, the view takes its height
    double paint = -1;  // the page's first paint with content, as the engine times it
    // The body is there for the reader once it is both painted and as tall as it is.
    double shown() const { return layout < 0 || paint < 0 ? -1 : std::max(layout, paint); }
};

// Hands `html` to the body and waits for its first height report and its first paint.
Shown show(QQuickWindow *window, QQuickItem *body, BodyCoordinator *coordinator, const QString &html)
{
    Shown shown;
    QElapsedTimer clock;
    bool reported = false;
    auto heights = QObject::connect(static_cast<BodyReports *>(coordinator->reports()), &BodyReports::reported, coordinator, [&] {
        if (!reported) {
            reported = true;
            shown.layout = clock.nsecsElapsed() / 1e6;
        }
    });
    const qint64 selected = QDateTime::currentMSecsSinceEpoch();
    clock.start();
    body->setProperty("html", html);
    if (!waitUntil([&] { return reported; }, 60000))
        std::printf("a body was not laid out within a minute\n");
    QObject::disconnect(heights);
    // The paint timing is the engine's own: a frame of ours may show the same pixels and
    // tell nothing, while first-contentful-paint is the page's first frame with content.
    QObject *view = body->property("view").value<QObject *>();
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QMetaObject::invokeMethod(window, "askPainted", Q_ARG(QVariant, QVariant::fromValue(view)));
        if (!waitUntil([&] { return window->property("painted").toDouble() != 0; }, 10000))
            continue;
        const double at = window->property("painted").toDouble();
        if (at > 0) {
            shown.paint = at - double(selected);
            break;
        }
        waitUntil([] { return false; }, 5);
    }
    return shown;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    // The bare pages log each remote image they refuse.
    QLoggingCategory::setFilterRules(QStringLiteral("js=false"));
    BodyProfile::prepareProcess();
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(harness, QUrl(QStringLiteral("qrc:/bench_body.qml")));
    auto *window = qobject_cast<QQuickWindow *>(component.create());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    if (!QTest::qWaitForWindowExposed(window))
        return 1;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QQuickItem *column = window->property("column").value<QQuickItem *>();
    QQmlComponent bodyType(&engine);
    bodyType.setData("import Tidewick.Reader\nMessageBody { width: parent ? parent.width : 900; blockRemote: true }",
                     QUrl(QStringLiteral("qrc:/bench_body_item.qml")));

    // A new view of `type` below the others.
    auto place = [&](QQmlComponent &type) {
        auto *item = qobject_cast<QQuickItem *>(type.create());
        item->setParentItem(column);
        return item;
    };
    auto open = [&] { return place(bodyType); };
    auto coordinatorOf = [](QQuickItem *item) { return item->property("coordinator").value<BodyCoordinator *>(); };

    // One view, many selections: the first warms the engine up and is reported apart.
    QQuickItem *body = open();
    const Shown first = show(window, body, coordinatorOf(body), newsletter(0));
    if (!qEnvironmentVariableIsEmpty("TIDEWICK_SHOT"))
        window->grabWindow().save(qEnvironmentVariable("TIDEWICK_SHOT"));
    std::printf("first view, 50 KB newsletter: laid out %.1f ms, first paint %.1f ms\n", first.layout, first.paint);
    for (const auto &[name, make, runs] : {std::tuple{"50 KB newsletter", &newsletter, 15}, std::tuple{"3 MB message", &large, 5}}) {
        QList<double> layout, paint, shown;
        int unpainted = 0;
        for (int i = 1; i <= runs; ++i) {
            const Shown s = show(window, body, coordinatorOf(body), make(i));
            layout.append(s.layout);
            if (s.paint < 0) {
                ++unpainted; // the engine timed no paint (it reports none for some reloads)
                continue;
            }
            paint.append(s.paint);
            shown.append(s.shown());
        }
        std::printf("%s: median laid out %.1f ms, first paint %.1f ms, shown %.1f ms (%d runs, %d without a paint time)\n", name,
                    median(layout), median(paint), median(shown), runs, unpainted);
    }

    // The anchor: a bare page given the same HTML, its first paint timed the same way.
    QQmlComponent bareType(&engine);
    bareType.setData("import QtWebEngine\nWebEngineView { width: parent ? parent.width : 900; height: 800 }",
                     QUrl(QStringLiteral("qrc:/bench_body_bare.qml")));
    auto openBare = [&] { return place(bareType); };
    auto showBare = [&](QQuickItem *view, const QString &html) {
        const qint64 selected = QDateTime::currentMSecsSinceEpoch();
        QMetaObject::invokeMethod(view, "loadHtml", Q_ARG(QString, bare(html)), Q_ARG(QUrl, QUrl()));
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            waitUntil([] { return false; }, 5);
            QMetaObject::invokeMethod(window, "askPainted", Q_ARG(QVariant, QVariant::fromValue<QObject *>(view)));
            if (!waitUntil([&] { return window->property("painted").toDouble() != 0; }, 10000))
                continue;
            const double at = window->property("painted").toDouble();
            if (at > double(selected))
                return at - double(selected);
        }
        return -1.0;
    };
    QQuickItem *bareView = openBare();
    showBare(bareView, newsletter(0)); // warms its profile up, as the first body view was
    int variant = 200;
    const Aims::Pairs shownPairs = Aims::alternate(11, [&](bool measured) {
        // The engine times no paint for some loads: those are shown again, with new HTML.
        double ms = -1;
        for (int attempt = 0; attempt < 3 && ms < 0; ++attempt) {
            const QString html = newsletter(variant++);
            ms = measured ? show(window, body, coordinatorOf(body), html).shown() : showBare(bareView, html);
        }
        return ms;
    });
    const bool shownMet = Aims::ratioAtMost("50 KB newsletter shown <= 1.5x a bare QtWebEngine page's first paint", shownPairs, 1.5);

    // Memory: more views opened three at a time, each with its own newsletter, body views
    // and bare pages in turn.
    constexpr int perRound = 3;
    QTest::qWait(1000);
    const Aims::Pairs memory = Aims::alternate(3, [&](bool measured) {
        const qint64 before = residentKb();
        for (int i = 0; i < perRound; ++i) {
            const QString html = newsletter(variant++);
            if (measured) {
                QQuickItem *more = open();
                show(window, more, coordinatorOf(more), html);
            } else {
                showBare(openBare(), html);
            }
        }
        QTest::qWait(2000);
        return double(residentKb() - before) / 1024.0 / perRound;
    });
    const bool memoryMet = Aims::ratioAtMost("memory per open body view <= 1.5x a bare page's", memory, 1.5, "MB");
    std::printf("all views open: %.1f MB\n", double(residentKb()) / 1024.0);
    return shownMet && memoryMet ? 0 : 1;
}
