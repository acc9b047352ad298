// The message list in a real window over a cache of 1,000,000 messages: the time from the
// start of the process to the window's first frame (its map) and to the first frame that
// shows rows, beside the start of a minimal window of the same build, and the frames over
// 16 ms while the list scrolls at full speed from top to bottom. Run under a display
// (Xvfb): scripts/with-services.
//
//   bench_list [cache.sqlite]   (made from generated rows when it does not exist)
//
// Each start runs in a fresh child process (the same program with a mode argument), so
// the figures include loading the libraries and compiling the views. Exit status 1 when
// the first rows take more than a second or the scrolling frames' p99 is over 16 ms, each
// judged at the median of five alternating pairs (the scrolling's anchor is a bare list of
// plain rows). The child's map is printed for scale only: it compiles the list before its
// first frame, where the program maps a bare window first, so the map a user waits for
// is the program's own, which bench_start times.

#include "../Aims.h"
#include "../MadeCache.h"

#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Defaults.h"
#include "views/kit/Kit.h"
#include "views/list/MailList.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QtQml/qqmlextensionplugin.h>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_ListPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_TimePlugin)

namespace {

constexpr int messageCount = 1000000;
constexpr int published = 5000; // the newest rows the window gets, as the sync engine publishes
constexpr int starts = 5;
constexpr double frameBudgetMs = 16.0;
// Full speed: a fast wheel or a flung list moves this far between frames.
constexpr double scrollStep = 400;

const char *emptyWindow = R"(
import QtQuick
import QtQuick.Window
Window { width: 1000; height: 800; visible: true; color: "white" }
)";

// The scrolling's anchor: a bare list of as many one-line rows of the same height.
const char *plainWindow = R"(
import QtQuick
import QtQuick.Window
Window {
    width: 1000; height: 800; visible: true; color: "white"
    property alias card: card
    Item {
        id: card
        property alias list: view
        anchors.fill: parent
        ListView {
            id: view
            anchors.fill: parent
            model: 5000
            delegate: Text { width: ListView.view.width; height: 72; text: "Row " + index; font.pixelSize: 13 }
        }
    }
}
)";

const char *listWindow = R"(
import QtQuick
import QtQuick.Window
import Tidewick.List
Window {
    width: 1000; height: 800; visible: true; color: "white"
    property alias card: card
    ListCard { id: card; anchors.fill: parent }
}
)";

// ---- the child: one start ----

int child(QGuiApplication &app, const QString &mode, const QString &cache)
{
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    const bool plain = mode == QLatin1String("plain");
    const bool scrolls = plain || mode == QLatin1String("scroll");
    const bool list = mode != QLatin1String("empty") && !plain;
    if (list) {
        Kit::prepareWindows(); // as the program's windows are; the anchors keep Qt's own
        // Sender logos are asked of a closed loopback port: never the internet.
        Defaults::standard().set(QStringLiteral("faviconEndpoint"), QStringLiteral("http://127.0.0.1:9"));
        Mailbox::registerQml();
        // As the engine starts: the newest rows are read on a thread of their own while the
        // window's views compile, and listed when they are in.
        MailList::shared().setListed(false);
        auto *reading = new QFutureWatcher<QList<Mail>>(&app);
        QObject::connect(reading, &QFutureWatcherBase::finished, &app, [reading] {
            Mailbox::shared().setMails(reading->result());
            MailList::shared().setListed(true);
        });
        reading->setFuture(QtConcurrent::run([cache] { return Store::Lookup(cache).all(published); }));
    }
    engine.loadData(list ? listWindow : plain ? plainWindow : emptyWindow);
    if (engine.rootObjects().isEmpty())
        return 2;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QQuickItem *card = list || plain ? window->property("card").value<QQuickItem *>() : nullptr;
    QObject *view = card ? card->property("list").value<QObject *>() : nullptr;

    // Whether a frame shows rows is told where it is drawn: the rows may come in between
    // a frame's synchronising and its swap, which the window's thread hears of later.
    // (With a render thread the window's thread waits while the frame is synchronised.)
    const auto hasRows = [view] { return !view || view->property("count").toInt() > 0; };
    std::atomic<bool> syncedRows = false;
    std::atomic<bool> drawnRows = false;
    bool mapped = false;
    QObject::connect(window, &QQuickWindow::afterSynchronizing, window, [&] { syncedRows = hasRows(); }, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (!std::exchange(mapped, true))
            std::printf("mapped\n");
        if (syncedRows && !drawnRows.exchange(true))
            std::printf("first-frame\n");
        std::fflush(stdout);
    }, Qt::DirectConnection);

    bool started = false;
    std::vector<double> frames;
    QElapsedTimer clock;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
        if (!started) {
            if (!drawnRows)
                return;
            started = true;
            if (!scrolls) {
                QTimer::singleShot(0, &app, &QCoreApplication::quit);
                return;
            }
            clock.start();
        } else {
            frames.push_back(double(clock.nsecsElapsed()) / 1e6);
            clock.restart();
        }
        if (scrolls) {
            const double y = view->property("contentY").toDouble();
            const double end = view->property("contentHeight").toDouble() - window->height();
            if (y >= end) {
                QTimer::singleShot(0, &app, &QCoreApplication::quit);
                return;
            }
            view->setProperty("contentY", std::min(end, y + scrollStep));
            window->update();
        }
    });
    app.exec();
    if (scrolls) {
        const auto slow = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > frameBudgetMs; });
        std::sort(frames.begin(), frames.end());
        std::printf("frames %zu slow %ld p50 %.2f p99 %.2f max %.2f\n", frames.size(), long(slow),
                    frames.empty() ? 0.0 : frames[frames.size() / 2],
                    frames.empty() ? 0.0 : frames[frames.size() * 99 / 100], frames.empty() ? 0.0 : frames.back());
    }
    return 0;
}

// ---- the parent: timing the children ----

struct Start {
    double mapped = -1; // ms from starting the child to its window's first frame
    double rows = -1;   // ... to the first frame that shows rows
};

// One start of the child; the rest of its output in `rest`.
Start start(const QString &mode, const QString &cache, QByteArray *rest = nullptr)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, cache});
    Start times;
    QByteArray output;
    while (process.state() != QProcess::NotRunning || process.bytesAvailable()) {
        process.waitForReadyRead(20);
        output += process.readAllStandardOutput();
        const double now = double(timer.nsecsElapsed()) / 1e6;
        if (times.mapped < 0 && output.contains("mapped"))
            times.mapped = now;
        if (times.rows < 0 && output.contains("first-frame"))
            times.rows = now;
    }
    output += process.readAllStandardOutput();
    if (rest)
        *rest = output;
    return times;
}

// The p99 of one scrolling run from top to bottom; -1 when the run gave none.
double scrollP99(const QString &mode, const QString &cache)
{
    QByteArray output;
    start(mode, cache, &output);
    const QByteArray summary = output.mid(output.indexOf("frames")).trimmed();
    std::printf("  %s: %s\n", qPrintable(mode), summary.constData());
    const qsizetype at = summary.indexOf(" p99 ");
    return at < 0 ? -1 : summary.mid(at + 5).split(' ').value(0).toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && QByteArray(argv[1]) == "--child") {
        QGuiApplication app(argc, argv);
        return child(app, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QGuiApplication app(argc, argv);
    QTemporaryDir scratch;
    const QString cache = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : scratch.filePath(QStringLiteral("mail.sqlite"));
    if (!QFileInfo::exists(cache))
        makeCache(cache, messageCount);

    // Starts: the list's window against the minimal one, in alternating pairs.
    std::vector<double> rows;
    Aims::Pairs starting = Aims::alternate(starts, [&](bool measured) {
        if (!measured)
            return start(QStringLiteral("empty"), cache).mapped;
        const Start list = start(QStringLiteral("rows"), cache);
        rows.push_back(list.rows);
        return list.mapped;
    });
    std::printf("the list's window over %d of %d cached rows\n", published, messageCount);
    const std::vector<double> ratios = starting.ratios();
    std::printf("the list's window mapped (for scale, not an aim: the program's map is bench_start's): median %.2fx a "
                "minimal Qt Quick window, worst pair %.2fx; median %.1f ms against %.1f ms\n",
                Aims::median(ratios), Aims::worst(ratios), Aims::median(starting.measured), Aims::median(starting.anchor));
    starting.measured = rows;
    const bool rowsMet = Aims::atMost("first rows on screen <= 1000 ms after start (anchor: the minimal window mapped)",
                                      starting, 1000);

    // Scrolling at full speed, in alternating pairs with a bare list of plain rows.
    const Aims::Pairs scrolling = Aims::alternate(starts, [&](bool measured) {
        return scrollP99(measured ? QStringLiteral("scroll") : QStringLiteral("plain"), cache);
    });
    const bool scrollMet = Aims::atMost("scrolling the list at full speed: frame time p99 <= 16 ms (anchor: a bare list "
                                        "of plain rows)",
                                        scrolling, frameBudgetMs);
    return rowsMet && scrollMet ? 0 : 1;
}
