// The message list in a real window over a cache of 100,000 messages: the time from the
// start of the process to the first frame that shows rows, beside the start of an empty
// window of the same build, and the frames over 16 ms while the list scrolls at full
// speed from top to bottom. Run under a display (Xvfb): scripts/with-services.
//
//   bench_list [cache.sqlite]   (made from a generated corpus when it does not exist)
//
// Each start runs in a fresh child process (the same program with a mode argument), so
// the figures include loading the libraries and compiling the views. Exit status 1 when
// the first rows take more than twice the empty window, or any scrolling frame is over
// 16 ms.

#include "model/Address.h"
#include "model/MIMEParse.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Defaults.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QtQml/qqmlextensionplugin.h>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_ListPlugin)

namespace {

constexpr int messageCount = 100000;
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

// ---- the cache ----

Mail row(const ParsedMail &parsed, int n)
{
    Mail mail;
    mail.account = QStringLiteral("bench@example.com");
    mail.gid = QString::number(n);
    mail.thread = parsed.threadID();
    const QList<Address::Pair> from = Address::list(parsed.header(QStringLiteral("from")).value_or(QString()));
    if (!from.isEmpty()) {
        mail.fromName = from.first().name;
        mail.fromEmail = from.first().email;
    }
    mail.subject = parsed.header(QStringLiteral("subject")).value_or(QString());
    mail.snippet = parsed.snippet();
    mail.date = QDateTime::fromString(parsed.header(QStringLiteral("date")).value_or(QString()), Qt::RFC2822Date);
    mail.labels = {QStringLiteral("INBOX")};
    if (n % 5 == 0)
        mail.labels.insert(QStringLiteral("UNREAD"));
    if (n % 23 == 0)
        mail.labels.insert(QStringLiteral("STARRED"));
    mail.to = parsed.header(QStringLiteral("to")).value_or(QString());
    return mail;
}

bool makeCache(const QString &path)
{
    QTemporaryDir corpus;
    std::printf("making a corpus of %d messages...\n", messageCount);
    std::fflush(stdout);
    if (QProcess::execute(QStringLiteral("python3"), {QStringLiteral(TIDEWICK_CORPUS_MAKER), corpus.path(),
                                                      QString::number(messageCount)}) != 0) {
        std::fprintf(stderr, "the corpus maker failed\n");
        return false;
    }
    Store store(path);
    QList<Mail> batch;
    int n = 0;
    QDirIterator files(corpus.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        batch.append(row(MIMEParse::parse(file.readAll()), n++));
        if (batch.size() == 500) {
            store.upsert(batch);
            batch.clear();
        }
    }
    store.upsert(batch);
    std::printf("cached %d messages in %s\n", n, qPrintable(path));
    return n > 0;
}

// ---- the child: one start ----

int child(QGuiApplication &app, const QString &mode, const QString &cache)
{
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    const bool list = mode != QLatin1String("empty");
    if (list) {
        // Sender logos are asked of a closed loopback port: never the internet.
        Defaults::standard().set(QStringLiteral("faviconEndpoint"), QStringLiteral("http://127.0.0.1:9"));
        Mailbox::registerQml();
        Store store(cache);
        Mailbox::shared().setMails(store.all(published));
    }
    engine.loadData(list ? listWindow : emptyWindow);
    if (engine.rootObjects().isEmpty())
        return 2;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QQuickItem *card = list ? window->property("card").value<QQuickItem *>() : nullptr;
    QObject *view = card ? card->property("list").value<QObject *>() : nullptr;

    const auto hasRows = [view] { return !view || view->property("count").toInt() > 0; };
    bool started = false;
    std::vector<double> frames;
    QElapsedTimer clock;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
        if (!started) {
            if (!hasRows())
                return;
            started = true;
            std::printf("first-frame\n");
            std::fflush(stdout);
            if (mode != QLatin1String("scroll")) {
                QTimer::singleShot(0, &app, &QCoreApplication::quit);
                return;
            }
            clock.start();
        } else {
            frames.push_back(double(clock.nsecsElapsed()) / 1e6);
            clock.restart();
        }
        if (mode == QLatin1String("scroll")) {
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
    if (mode == QLatin1String("scroll")) {
        const auto slow = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > frameBudgetMs; });
        std::sort(frames.begin(), frames.end());
        std::printf("frames %zu slow %ld p50 %.2f p99 %.2f max %.2f\n", frames.size(), long(slow),
                    frames.empty() ? 0.0 : frames[frames.size() / 2],
                    frames.empty() ? 0.0 : frames[frames.size() * 99 / 100], frames.empty() ? 0.0 : frames.back());
    }
    return 0;
}

// ---- the parent: timing the children ----

// Milliseconds from starting the child to its "first-frame" line; the rest of its output
// in `rest`.
double start(const QString &mode, const QString &cache, QByteArray *rest = nullptr)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, cache});
    double first = -1;
    QByteArray output;
    while (process.state() != QProcess::NotRunning || process.bytesAvailable()) {
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
        if (first < 0 && output.contains("first-frame"))
            first = double(timer.nsecsElapsed()) / 1e6;
    }
    output += process.readAllStandardOutput();
    if (rest)
        *rest = output;
    return first;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    if (!QFileInfo::exists(cache) && !makeCache(cache))
        return 1;

    std::vector<double> empty, rows;
    for (int i = 0; i < starts; ++i) {
        empty.push_back(start(QStringLiteral("empty"), cache));
        rows.push_back(start(QStringLiteral("rows"), cache));
    }
    const double emptyMs = median(empty);
    const double rowsMs = median(rows);
    std::printf("empty window: %.0f ms; first rows over %d of %d cached: %.0f ms (%.2f x)\n", emptyMs, published,
                messageCount, rowsMs, rowsMs / emptyMs);

    QByteArray scrolled;
    start(QStringLiteral("scroll"), cache, &scrolled);
    const QByteArray summary = scrolled.mid(scrolled.indexOf("frames"));
    std::printf("scrolling at %.0f px a frame: %s", scrollStep, summary.constData());
    const bool slowFrames = !summary.contains(" slow 0 ");
    return rowsMs > 2 * emptyMs || slowFrames ? 1 : 0;
}
