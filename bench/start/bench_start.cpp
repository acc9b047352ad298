// The program's start as a user starts it: the built `tidewick` over a cache of 1,000,000
// messages in its data folder (two accounts, which reach no server), and `tidewick --demo`,
// each beside a minimal Qt Quick window of the same Qt, in alternating pairs. For each start:
// the time to the window's map, the time to the first frame that shows rows (read from the
// window's pixels as the X server holds them), whether any frame showed a message beside an
// empty list, and the resident memory of the process and of its process group (the body
// views' helper processes). Run under a display: scripts/with-services.
//
//   bench_start [--frames folder] [--program path] [cache.sqlite]
//
// The cache is made from generated rows when it does not exist. The program is this build's
// `tidewick` unless --program names another: scripts/run's is build-run/tidewick.
//
// Every start gets the same throwaway home, settings, data and cache folders; one untimed
// pair first warms the file cache. Figures are the median and the worst pair, never one
// side's best round. Exit status 1 when an aim is missed.

#include "../Aims.h"
#include "../Scratch.h"
#include "../XDisplay.h"
#include "../MadeCache.h"

#include "platform/Defaults.h"
#include "sync/Accounts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int messageCount = 1000000;
constexpr int pairs = 5;
// How often the window's pixels are read while waiting for rows: a frame's worth.
constexpr int grabEveryMs = 15;
// Rows not on screen after this long end the start as a failed one.
constexpr int giveUpMs = 30000;
// The memory is read once the start has settled: this long after the rows (or the map).
constexpr int settleMs = 2000;

// ---- what a frame shows ----

// Where the list's rows and the reader's message lie, as shares of the window's size:
// the rows' texts right of their avatars, and the left of the reader beside them, both
// below the list's title line. Only this part of a frame is read.
struct Layout {
    double listLeft, listRight, readerLeft, readerRight, top;
};

// The list and the reader as one frame shows them. A listed row is a band of text: the
// rows are counted as the runs of scan lines with ink (pixels far from the line's
// background) in the list's column. A message is open when the reader's column holds
// as much ink as a header and a body; an empty reader shows one centred line at most.
struct Look {
    int textLines = 0; // runs of inked scan lines in the list's column
    int readerInk = 0; // inked scan lines in the reader's column
    bool rows() const { return textLines >= 8; }
    bool open() const { return readerInk >= 60; }
};

bool inked(const QImage &image, int y, int left, int right)
{
    const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    const int background = qGray(line[left]);
    int count = 0;
    for (int x = left; x < right; ++x) {
        if (std::abs(qGray(line[x]) - background) > 60 && ++count >= 3)
            return true;
    }
    return false;
}

// `part` is the layout's part of a window `width` wide.
Look look(const QImage &part, const Layout &layout, int width)
{
    Look seen;
    const int listRight = int((layout.listRight - layout.listLeft) * width);
    const int readerLeft = int((layout.readerLeft - layout.listLeft) * width);
    bool inRun = false;
    for (int y = 0; y < part.height(); ++y) {
        const bool ink = inked(part, y, 0, listRight);
        if (ink && !inRun)
            ++seen.textLines;
        inRun = ink;
        if (inked(part, y, readerLeft, part.width()))
            ++seen.readerInk;
    }
    return seen;
}

// ---- the X server's view of a start ----

class XServer : public XDisplay {
public:
    // A top-level window of at least 400 by 300 mapped since the last call, if any.
    std::optional<xcb_window_t> mapped()
    {
        std::optional<xcb_window_t> found;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
            if (!found)
                found = large(event);
            std::free(event);
        }
        return found;
    }

    // The layout's part of the window's pixels as they are on the screen now, and the
    // window's width; a null image once it is gone.
    std::pair<QImage, int> grab(xcb_window_t window, const Layout &layout)
    {
        const std::optional<QSize> shown = size(window);
        if (!shown)
            return {};
        const int x = int(layout.listLeft * shown->width()), y = int(layout.top * shown->height());
        return {image(window, QRect(x, y, int(layout.readerRight * shown->width()) - x, shown->height() - y)), shown->width()};
    }
};

// ---- one start ----

// Where each frame read is saved, named by its time and what was seen in it, to check
// the reading by eye (--frames); empty for none.
QString &framesFolder()
{
    static QString folder;
    return folder;
}

struct Start {
    double mapped = -1;    // ms from starting the process to its window's map
    double rows = -1;      // ... to the first frame that shows rows
    bool openBeforeRows = false; // a frame showed a message beside an empty list
    double rssMB = 0;      // the process, once settled
    double groupRssMB = 0; // its process group
};

double rssMB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

double groupRssMB(pid_t group)
{
    double total = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid pgrp ...: the name may hold spaces, so count from its end.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[2].toInt() == group)
            total += rssMB(pid);
    }
    return total;
}

Start start(XServer &display, const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
            std::optional<Layout> layout)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    // A group of its own, so its helpers are counted and ended with it.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    display.mapped(); // what mapped before is not this start's
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    Start times;
    if (!process.waitForStarted(giveUpMs))
        return times;
    const pid_t pid = pid_t(process.processId());
    std::optional<xcb_window_t> window;
    double done = -1;
    while (clock.elapsed() < giveUpMs && process.state() == QProcess::Running) {
        if (!window) {
            window = display.mapped();
            if (window) {
                times.mapped = double(clock.nsecsElapsed()) / 1e6;
                if (!layout)
                    done = times.mapped;
            }
        } else if (layout && times.rows < 0) {
            const auto [frame, width] = display.grab(*window, *layout);
            const double now = double(clock.nsecsElapsed()) / 1e6;
            if (!frame.isNull()) {
                const Look seen = look(frame, *layout, width);
                if (!framesFolder().isEmpty())
                    frame.save(QStringLiteral("%1/%2-%3ms-%4lines-%5ink.png")
                                   .arg(framesFolder())
                                   .arg(pid)
                                   .arg(int(now))
                                   .arg(seen.textLines)
                                   .arg(seen.readerInk));
                if (seen.rows())
                    done = times.rows = now;
                else if (seen.open())
                    times.openBeforeRows = true;
            }
        }
        if (done >= 0 && clock.elapsed() > done + settleMs)
            break;
        QThread::msleep(window ? grabEveryMs : 1);
    }
    times.rssMB = rssMB(pid);
    times.groupRssMB = groupRssMB(pid);
    ::kill(-pid, SIGTERM);
    if (!process.waitForFinished(10000)) {
        ::kill(-pid, SIGKILL);
        process.waitForFinished(10000);
    }
    // Helpers that outlived the process (they are in its group) go too.
    ::kill(-pid, SIGKILL);
    return times;
}

// ---- figures ----

bool aim(const char *what, double value, double limit, const char *unit)
{
    const bool met = value >= 0 && value <= limit;
    std::printf("  aim: %-52s %8.2f%s (<= %.2f%s)  %s\n", what, value, unit, limit, unit, met ? "met" : "MISSED");
    return met;
}

// Runs `pairs` pairs of the anchor and the program; prints them and returns whether the aims are met.
bool compare(XServer &display, const QString &program, const char *name, const QStringList &arguments,
             const QProcessEnvironment &environment, const Layout &layout, bool rowsAims)
{
    const QString minimalWindow = QStringLiteral(TIDEWICK_MINIMAL_WINDOW);
    std::printf("\n%s: the minimal window and the program, alternating (load %.1f)\n", name, Aims::load());
    start(display, minimalWindow, {}, environment, std::nullopt); // untimed: the file cache
    start(display, program, arguments, environment, layout);
    std::vector<double> ratios, rows;
    bool openBeforeRows = false;
    double worstRatio = 0, worstRows = 0, rss = 0, groupRss = 0;
    for (int i = 0; i < pairs; ++i) {
        const Start minimal = start(display, minimalWindow, {}, environment, std::nullopt);
        const Start real = start(display, program, arguments, environment, layout);
        const double ratio = minimal.mapped > 0 && real.mapped > 0 ? real.mapped / minimal.mapped : -1;
        std::printf("  pair %d: minimal window maps %6.0f ms; program maps %6.0f ms (%.2f x), first rows %6.0f ms%s; "
                    "RSS %.0f MB, group %.0f MB; load %.1f\n",
                    i + 1, minimal.mapped, real.mapped, ratio, real.rows, real.openBeforeRows ? ", A MESSAGE BESIDE AN EMPTY LIST" : "",
                    real.rssMB, real.groupRssMB, Aims::load());
        ratios.push_back(ratio < 0 ? 1e9 : ratio);
        rows.push_back(real.rows < 0 ? 1e9 : real.rows);
        worstRatio = std::max(worstRatio, ratios.back());
        worstRows = std::max(worstRows, rows.back());
        openBeforeRows = openBeforeRows || real.openBeforeRows;
        rss = std::max(rss, real.rssMB);
        groupRss = std::max(groupRss, real.groupRssMB);
    }
    std::printf("  median map ratio %.2f x (worst pair %.2f x); median first rows %.0f ms (worst %.0f ms); "
                "largest RSS %.0f MB, group %.0f MB\n",
                Aims::median(ratios), worstRatio, Aims::median(rows), worstRows, rss, groupRss);
    bool met = aim("window mapped, against the minimal window (median)", Aims::median(ratios), 1.5, " x");
    if (!rowsAims)
        return met;
    met = aim("first rows on screen after the start (median)", Aims::median(rows), 1000, " ms") && met;
    std::printf("  aim: %-52s %s\n", "never a message beside an empty list", openBeforeRows ? "MISSED" : "met");
    return met && !openBeforeRows;
}

} // namespace

int main(int argc, char **argv)
{
    // The parent's own settings and data are the children's: set before anything reads them.
    QTemporaryDir scratch;
    const QProcessEnvironment environment = Scratch::environment(scratch);

    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QString program = QStringLiteral(TIDEWICK_BINARY);
    while (arguments.size() >= 2 && arguments.first().startsWith(QLatin1String("--"))) {
        if (arguments.first() == QLatin1String("--frames"))
            framesFolder() = arguments.at(1);
        else if (arguments.first() == QLatin1String("--program"))
            program = QFileInfo(arguments.at(1)).absoluteFilePath();
        else
            break;
        arguments = arguments.mid(2);
    }
    if (!QFileInfo(program).isExecutable()) {
        std::fprintf(stderr, "no program to start at %s\n", qPrintable(program));
        return 1;
    }
    std::printf("program: %s\n", qPrintable(program));
    XServer display;
    if (!display.ok()) {
        std::fprintf(stderr, "needs a display: run under scripts/with-services\n");
        return 1;
    }

    // The cache where the program keeps it, and two accounts whose rows it holds.
    const QString made = arguments.isEmpty() ? scratch.filePath(QStringLiteral("made.sqlite")) : arguments.first();
    if (!QFileInfo::exists(made))
        makeCache(made, messageCount);
    const QString data = Store::folder();
    if (!QFile::copy(made, QDir(data).filePath(QStringLiteral("mail.sqlite")))) {
        std::fprintf(stderr, "could not copy the cache into %s\n", qPrintable(data));
        return 1;
    }
    QList<Account> accounts;
    for (const char *address : {"me@example.com", "work@example.org"}) {
        Account account;
        account.email = QLatin1String(address);
        account.tint = int(accounts.size());
        accounts.append(account);
    }
    Accounts::save(accounts);

    // The mail area from the left: the list column, then the reader (shares of the width).
    // The mail area at the window's first size.
    const Layout layout{0.11, 0.36, 0.38, 0.62, 0.29};
    bool met = compare(display, program, "over a cache of 1,000,000 messages", {}, environment, layout, true);
    // The demo mail is its own: a data folder with no cache and no account.
    QFile::remove(Defaults::standard().path());
    met = compare(display, program, "--demo", {QStringLiteral("--demo")}, environment, layout, false) && met;
    const double load = Aims::load();
    std::printf("\nload average at the end %.1f: %s\n", load,
                load >= 10 ? "the load the aims are set at (10 or more)" : "below the load the aims are set at (10 or more)");
    return met ? 0 : 1;
}
