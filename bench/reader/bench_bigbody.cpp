// Large bodies opened in the program as a user opens them: the built `tidewick` over a
// cache holding a short message, a 20 MB HTML message and a 50 MB plain-text message (one
// account that reaches no server), and a calendar folder of ten files as Exchange writes
// them (bench/ExchangeCalendars.h). After it settled, the window is sent Down twice, so
// each big message opens after the one before it, then the calendar is chosen from the
// command palette, and its month reads the ten files; then its keys change it to the month,
// week, day and week again. While it does, the window's thread is pinged the way a
// window manager pings a window (_NET_WM_PING, answered on that thread), one ping at a
// time: the longest wait for an answer is the longest the window did not answer. The time
// to first text is from the key press to the first frame whose body area holds that
// body's text (the HTML's is green, the plain text's dark). The benchmark is the display's window manager (a
// window answers pings for the window manager alone), so run it on a display without one.
// The anchor is a minimal Qt Quick window of the same Qt pinged the same way over the same
// span (the machine's own noise), in alternating pairs. Aim: no answer later than 50 ms
// at the median pair, and a big body's first text within 5 s. Run under a display:
// scripts/with-services build/bench/reader/bench_bigbody [--program path] [--shots folder]
//
// Every start gets the same throwaway home, settings, data and cache folders.

#include "../Aims.h"
#include "../ExchangeCalendars.h"
#include "../Scratch.h"
#include "../XDisplay.h"

#include "model/Opened.h"
#include "model/Store.h"
#include "platform/Paths.h"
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
#include <cstring>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int pairs = 3;
constexpr int giveUpMs = 60000;
// How long the window is watched after a big body's first text (its conversion may go on).
constexpr int afterMs = 3000;
// Inked scan lines that make a body of text in the area read (a row of buttons makes fewer).
constexpr int textInk = 60;

class XServer : public XDisplay {
public:
    // Map notices, and the answers to pings. A window answers a ping to the root window
    // for the window manager: the X server hands it only to the client that redirects
    // the root's children, so this display's window manager is this benchmark, and it
    // maps and places each window as asked.
    XServer() : XDisplay(XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT)
    {
        if (!ok())
            return;
        m_ping = atom("_NET_WM_PING");
        m_protocols = atom("WM_PROTOCOLS");
    }

    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : 0;
        std::free(reply);
        return atom;
    }

    // Events since the last call: a large top-level window mapped, and the answered ping serials.
    std::optional<xcb_window_t> poll(std::vector<uint32_t> *answered = nullptr)
    {
        std::optional<xcb_window_t> found;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
            const int type = event->response_type & 0x7f;
            if (type == XCB_MAP_REQUEST) {
                xcb_map_window(m_c, reinterpret_cast<xcb_map_request_event_t *>(event)->window);
                xcb_flush(m_c);
            } else if (type == XCB_CONFIGURE_REQUEST) {
                configure(*reinterpret_cast<xcb_configure_request_event_t *>(event));
            } else if (type == XCB_MAP_NOTIFY && !found) {
                found = large(event);
            } else if (type == XCB_CLIENT_MESSAGE && answered) {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                if (message->data.data32[0] == m_ping)
                    answered->push_back(message->data.data32[1]);
            }
            std::free(event);
        }
        return found;
    }

    // A window's own placement and size, as it asked for them.
    void configure(const xcb_configure_request_event_t &request)
    {
        uint32_t values[7];
        int count = 0;
        const auto take = [&](uint16_t bit, uint32_t value) {
            if (request.value_mask & bit)
                values[count++] = value;
        };
        take(XCB_CONFIG_WINDOW_X, uint32_t(request.x));
        take(XCB_CONFIG_WINDOW_Y, uint32_t(request.y));
        take(XCB_CONFIG_WINDOW_WIDTH, request.width);
        take(XCB_CONFIG_WINDOW_HEIGHT, request.height);
        take(XCB_CONFIG_WINDOW_BORDER_WIDTH, request.border_width);
        take(XCB_CONFIG_WINDOW_SIBLING, request.sibling);
        take(XCB_CONFIG_WINDOW_STACK_MODE, request.stack_mode);
        xcb_configure_window(m_c, request.window, request.value_mask, values);
        xcb_flush(m_c);
    }

    void ping(xcb_window_t window, uint32_t serial)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_protocols;
        event.data.data32[0] = m_ping;
        event.data.data32[1] = serial;
        event.data.data32[2] = window;
        xcb_send_event(m_c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(m_c);
    }

    // The body's area: a part of the reader's column below its header; null when the
    // window is gone.
    QImage bodyArea(xcb_window_t window)
    {
        const std::optional<QSize> shown = size(window);
        if (!shown)
            return {};
        const int width = shown->width(), height = shown->height();
        return image(window, QRect(int(0.42 * width), int(0.45 * height), int(0.2 * width), int(0.45 * height)));
    }

    // The two big bodies are told apart by their ink: the HTML's text is green, the plain
    // text's is as dark as text is by default.
    enum class Ink { Any, Green, Dark };
    static bool inked(QRgb pixel, int background, Ink kind)
    {
        const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
        switch (kind) {
        case Ink::Any:
            return std::abs(qGray(pixel) - background) > 60;
        case Ink::Green:
            return g > r + 40 && g > b + 40;
        case Ink::Dark:
            return qGray(pixel) < 110 && std::abs(r - g) < 24 && std::abs(g - b) < 24;
        }
        return false;
    }
    // Scan lines of an area with ink of that kind; -1 for no area.
    static int ink(const QImage &area, Ink kind = Ink::Any)
    {
        if (area.isNull())
            return -1;
        int lines = 0;
        for (int row = 0; row < area.height(); ++row) {
            const QRgb *line = reinterpret_cast<const QRgb *>(area.constScanLine(row));
            const int background = qGray(line[0]);
            int count = 0;
            for (int col = 0; col < area.width() && count < 3; ++col)
                count += inked(line[col], background, kind);
            lines += count >= 3;
        }
        return lines;
    }

    // The whole window, to look at (--shots).
    QImage whole(xcb_window_t window)
    {
        const std::optional<QSize> shown = size(window);
        return shown ? image(window, QRect(QPoint(), *shown)) : QImage();
    }

    void key(xcb_window_t window, const char *name)
    {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::number(window)});
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QLatin1String(name)});
    }
    void type(xcb_window_t window, const char *text)
    {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::number(window)});
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QLatin1String(text)});
    }

private:
    xcb_atom_t m_ping = 0, m_protocols = 0;
};

// Pings the window one at a time until `done` says so; returns the longest answer in ms.
template <typename Done>
double watch(XServer &display, xcb_window_t window, Done done)
{
    QElapsedTimer clock;
    clock.start();
    static uint32_t serial = 1;
    double longest = 0;
    while (!done(clock)) {
        const uint32_t sent = ++serial;
        QElapsedTimer wait;
        wait.start();
        display.ping(window, sent);
        std::vector<uint32_t> answered;
        while (std::find(answered.begin(), answered.end(), sent) == answered.end() && wait.elapsed() < giveUpMs) {
            display.poll(&answered);
            QThread::usleep(500);
        }
        longest = std::max(longest, double(wait.nsecsElapsed()) / 1e6);
        QThread::msleep(4);
    }
    return longest;
}

// Where a picture of the window is saved a while after each big body's first text; empty for none.
QString &shotsFolder()
{
    static QString folder;
    return folder;
}

struct Run {
    double startSlice = -1; // the longest unanswered ping from the window's map until it settled, ms
    double calendarSlice = -1; // the same, from choosing the calendar until it settled
    double switchSlice = -1; // the same, while the calendar changes between month, week and day
    double htmlSlice = -1, htmlFirst = -1; // the longest unanswered ping and the first text, ms
    double textSlice = -1, textFirst = -1;
};

// Starts the program (or the anchor), waits for its window to settle, opens each big
// message in turn (the anchor only gets pinged as long).
Run start(XServer &display, const QString &program, const QProcessEnvironment &environment, bool anchor)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    display.poll();
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    Run run;
    if (!process.waitForStarted(giveUpMs) || process.processId() <= 0)
        return run;
    const pid_t pid = pid_t(process.processId());
    std::optional<xcb_window_t> window;
    while (!window && clock.elapsed() < giveUpMs && process.state() == QProcess::Running) {
        window = display.poll();
        QThread::msleep(2);
    }
    if (window) {
        // Settled: the first message's body shown, the list's start work done and the
        // calendar files read. Pinged meanwhile (as the window manager, this benchmark
        // also maps what the window maps while it polls).
        run.startSlice = watch(display, *window, [](const QElapsedTimer &clock) { return clock.elapsed() > 4000; });
        for (int which = 0; which < 2; ++which) {
            double first = -1;
            if (!anchor && which == 0)
                std::printf("    (the short message's body area: %d inked lines)\n", XServer::ink(display.bodyArea(*window)));
            if (!anchor)
                display.key(*window, "Down");
            QElapsedTimer opened;
            opened.start();
            bool shot = false;
            const double slice = watch(display, *window, [&](const QElapsedTimer &) {
                if (anchor)
                    return opened.elapsed() > 4000;
                if (first < 0) {
                    const QImage now = display.bodyArea(*window);
                    const bool shown = which == 0 ? XServer::ink(now, XServer::Ink::Green) >= textInk
                                                  : XServer::ink(now, XServer::Ink::Dark) >= textInk &&
                                                        XServer::ink(now, XServer::Ink::Green) == 0;
                    if (shown)
                        first = double(opened.nsecsElapsed()) / 1e6;
                    return opened.elapsed() > giveUpMs;
                }
                if (!shot && !shotsFolder().isEmpty() && opened.elapsed() > first + 1500) {
                    shot = true;
                    display.whole(*window).save(QStringLiteral("%1/%2-%3.png").arg(shotsFolder()).arg(pid).arg(QLatin1String(which ? "text" : "html")));
                }
                return opened.elapsed() > first + afterMs;
            });
            (which == 0 ? run.htmlSlice : run.textSlice) = slice;
            (which == 0 ? run.htmlFirst : run.textFirst) = first;
        }
        // The calendar chosen from the command palette: its month reads the ten files.
        if (!anchor) {
            display.key(*window, "ctrl+k");
            display.type(*window, "Calendar");
            display.key(*window, "Return");
        }
        run.calendarSlice = watch(display, *window, [](const QElapsedTimer &clock) { return clock.elapsed() > 6000; });
        if (!anchor && !shotsFolder().isEmpty())
            display.whole(*window).save(QStringLiteral("%1/%2-calendar.png").arg(shotsFolder()).arg(pid));
        // Month, week, day and week again: each makes its grid from the ten files' events.
        for (const char *key : {"m", "w", "d", "w"}) {
            if (!anchor)
                display.key(*window, key);
            run.switchSlice = std::max(run.switchSlice, watch(display, *window, [](const QElapsedTimer &clock) { return clock.elapsed() > 1500; }));
        }
    }
    ::kill(-pid, SIGTERM);
    if (!process.waitForFinished(10000)) {
        ::kill(-pid, SIGKILL);
        process.waitForFinished(10000);
    }
    ::kill(-pid, SIGKILL);
    return run;
}

Mail row(const QString &gid, const QString &subject, int minutesAgo)
{
    Mail mail;
    mail.gid = gid;
    mail.account = QStringLiteral("me@example.com");
    mail.thread = gid;
    mail.fromName = QStringLiteral("Sender");
    mail.fromEmail = QStringLiteral("sender@example.net");
    mail.subject = subject;
    mail.snippet = subject;
    mail.date = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC).addSecs(-60 * minutesAgo);
    mail.labels = {QStringLiteral("INBOX")};
    return mail;
}

void makeCache(const QString &path)
{
    std::printf("making the cache...\n");
    std::fflush(stdout);
    Store store(path);
    store.upsert({row(QStringLiteral("small"), QStringLiteral("Short"), 0), row(QStringLiteral("html"), QStringLiteral("Large HTML"), 1),
                  row(QStringLiteral("text"), QStringLiteral("Large text"), 2)});
    Opened small;
    small.html = QStringLiteral("<p>Hello.</p>");
    store.saveBody(small, QStringLiteral("me@example.com"), QStringLiteral("small"));
    // 20 MB of HTML as a long newsletter or a report written by a program has it.
    QString html;
    html.reserve(21 * 1024 * 1024);
    for (int i = 0; html.size() < 20 * 1024 * 1024; ++i)
        html += QStringLiteral("<p style=\"color: #0a8a32\">Line %1 of a long report, <b>with</b> enough words to wrap across the body now and then. "
                               "<img src=\"https://example.com/t/%1.gif\" width=\"1\" height=\"1\"></p>\n")
                    .arg(i);
    Opened big;
    big.html = html;
    QElapsedTimer clock;
    clock.start();
    store.saveBody(big, QStringLiteral("me@example.com"), QStringLiteral("html"));
    std::printf("  (on the thread that calls it: saving the 20 MB HTML body %.0f ms", double(clock.nsecsElapsed()) / 1e6);
    // 50 MB of plain text, as the parser hands it to the reader.
    QString text = QStringLiteral("<pre>");
    text.reserve(51 * 1024 * 1024);
    for (int i = 0; text.size() < 50 * 1024 * 1024; ++i)
        text += QStringLiteral("%1 2026-06-01 12:00:%2 service[42]: a line of a long log, as a nightly job mails it &lt;ok&gt;\n")
                    .arg(i)
                    .arg(i % 60, 2, 10, QLatin1Char('0'));
    text += QStringLiteral("</pre>");
    big.html = text;
    clock.restart();
    store.saveBody(big, QStringLiteral("me@example.com"), QStringLiteral("text"));
    std::printf(", the 50 MB text body %.0f ms", double(clock.nsecsElapsed()) / 1e6);
    clock.restart();
    const qsizetype read = store.body(QStringLiteral("me@example.com"), QStringLiteral("text")).value_or(Opened()).html.size();
    std::printf(", reading it back %.0f ms (%lld characters))\n", double(clock.nsecsElapsed()) / 1e6, static_cast<long long>(read));
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir scratch;
    const QProcessEnvironment environment = Scratch::environment(scratch);

    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QString program = QStringLiteral(TIDEWICK_BINARY);
    while (arguments.size() >= 2) {
        if (arguments.first() == QLatin1String("--program"))
            program = QFileInfo(arguments.at(1)).absoluteFilePath();
        else if (arguments.first() == QLatin1String("--shots"))
            shotsFolder() = QFileInfo(arguments.at(1)).absoluteFilePath();
        else
            break;
        arguments = arguments.mid(2);
    }
    XServer display;
    if (!display.ok()) {
        std::fprintf(stderr, "needs a display: run under scripts/with-services\n");
        return 1;
    }
    makeCache(QDir(Store::folder()).filePath(QStringLiteral("mail.sqlite")));
    ExchangeCalendars::fill(QDir(Paths::dataDir()).filePath(QStringLiteral("calendars")));
    Account account;
    account.email = QStringLiteral("me@example.com");
    Accounts::save({account});

    const QString anchor = QStringLiteral(TIDEWICK_MINIMAL_WINDOW);
    std::printf("program: %s\nthe minimal window and the program, alternating (load %.1f)\n", qPrintable(program), Aims::load());
    std::vector<double> slices, anchors, firsts, starts, anchorStarts, switches, anchorSwitches;
    for (int i = 0; i < pairs; ++i) {
        const Run base = start(display, anchor, environment, true);
        const Run real = start(display, program, environment, false);
        std::printf("  pair %d: minimal window's longest answer %5.0f ms (start %5.0f ms); program: start with the calendar "
                    "files %5.0f ms; 20 MB HTML longest %5.0f ms, first text %6.0f ms; "
                    "50 MB text longest %5.0f ms, first text %6.0f ms; the calendar with the ten files longest %5.0f ms, "
                    "switching month, week and day longest %5.0f ms; load %.1f\n",
                    i + 1, std::max({base.htmlSlice, base.textSlice, base.calendarSlice}), base.startSlice, real.startSlice,
                    real.htmlSlice, real.htmlFirst, real.textSlice, real.textFirst, real.calendarSlice, real.switchSlice, Aims::load());
        std::fflush(stdout);
        anchors.push_back(std::max({base.htmlSlice, base.textSlice, base.calendarSlice}));
        slices.push_back(std::max({real.htmlSlice, real.textSlice, real.calendarSlice}));
        starts.push_back(real.startSlice);
        switches.push_back(real.switchSlice);
        anchorSwitches.push_back(base.switchSlice);
        anchorStarts.push_back(base.startSlice);
        firsts.push_back(real.htmlFirst < 0 || real.textFirst < 0 ? 1e9 : std::max(real.htmlFirst, real.textFirst));
    }
    const double slice = Aims::median(slices), first = Aims::median(firsts);
    std::printf("median longest answer %.0f ms (worst pair %.0f ms; minimal window %.0f ms); median slower first text %.0f ms (worst %.0f ms)\n",
                slice, Aims::worst(slices), Aims::median(anchors), first, Aims::worst(firsts));
    std::printf("start, from the window's map: median longest answer %.0f ms (worst pair %.0f ms; minimal window %.0f ms)\n",
                Aims::median(starts), Aims::worst(starts), Aims::median(anchorStarts));
    std::printf("calendar month, week and day: median longest answer %.0f ms (worst pair %.0f ms; minimal window %.0f ms)\n",
                Aims::median(switches), Aims::worst(switches), Aims::median(anchorSwitches));
    const bool met = slice <= 50 && first <= 5000;
    std::printf("  aim: window answers within 50 ms, first text within 5 s: %s; load at the end %.1f\n", met ? "met" : "MISSED",
                Aims::load());
    return met ? 0 : 1;
}
