// The Ask tab while an agent answers: 3,000 text deltas in batches of 10 and 20 tool calls
// whose results name 25 of 5,000 cached mails each, applied with Chat::take to the running
// last turn of a chat of 8 turns (7 finished answers of 3 tool cards and 3 paragraphs
// each). Prints the main thread's time per batch, first for take alone (no views), then
// with the Ask page and its views in an offscreen window: take, the models, the bindings,
// layout and the window's own next frame, each new tool card opened to its 25 rows as a
// click would; p50, p95 and max, against the 16 ms of one frame, and what the frames took.
// Times are the main thread's CPU time, so waiting for the frame and a busy machine's other
// work do not count. The aim, judged at the median of 5 alternating pairs (the views, then
// take alone as the anchor): per batch p95 below 16 ms.
//
//   QT_QPA_PLATFORM=offscreen bench_askviews   (exit status 1 when the aim is missed)

#include "../Aims.h"
#include "../Rounds.h"
#include "AskHost.h"
#include "../../tests/support/StandInScript.h"
#include "ask/Chat.h"
#include "mailbox/Mailbox.h"
#include "views/ask/AskPage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_ListPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_ReaderPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_TimePlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_MainPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_CalendarPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_AskPlugin)

namespace {

using AskBench::Host;
using AskBench::me;
using Rounds::percentile;
constexpr int cached = 5000;
constexpr int deltas = 3000;
constexpr int perBatch = 10;
constexpr int cards = 20;
constexpr int rowsPerCard = 25;
constexpr int pairs = 5;

QList<Mail> mails()
{
    QList<Mail> list;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < cached; ++i) {
        Mail mail;
        mail.account = me;
        mail.gid = QString::number(i);
        mail.thread = QString::number(i);
        mail.fromName = QStringLiteral("Sender %1").arg(i % 700);
        mail.fromEmail = QStringLiteral("s%1@example.org").arg(i % 700);
        mail.subject = QStringLiteral("Invoice %1 for order %2").arg(i).arg(i % 97);
        mail.snippet = QStringLiteral("Thanks for your order number %1").arg(i);
        mail.date = now.addSecs(-60 * i);
        mail.labels = {QStringLiteral("INBOX")};
        list.append(mail);
    }
    return list;
}

// An agent that reads its prompt and then waits: the turn stays running while the bench
// hands it events.
QString waiting(const QTemporaryDir &dir)
{
    return standInScript(dir, QStringLiteral("claude"), "cat > /dev/null\nexec sleep 600\n");
}

// A search's output naming 25 cached mails, from the `first`-th on, every 7th.
QString found(int first)
{
    QString output = QStringLiteral("[");
    for (int r = 0; r < rowsPerCard; ++r)
        output += (r ? QStringLiteral(",") : QString()) + QStringLiteral("{\"id\":\"%1/%2\"}").arg(me).arg(first + r * 7);
    return output + u']';
}

// The batches: deltas of ten words, a tool call with its result after every 150 deltas.
QList<QList<AgentEvent>> batches()
{
    QList<QList<AgentEvent>> list;
    int card = 0;
    for (int d = 0; d < deltas; d += perBatch) {
        QList<AgentEvent> batch;
        for (int i = 0; i < perBatch; ++i)
            batch.append(AgentEvent::delta(i == 0 && d % 300 == 0 ? QStringLiteral("**Found** ") : QStringLiteral("word ")));
        list.append(batch);
        if ((d + perBatch) % (deltas / cards) == 0 && card < cards) {
            const QString id = QStringLiteral("tu%1").arg(card);
            list.append({AgentEvent::tool(id, QStringLiteral("search_mail"), {{QStringLiteral("query"), QStringLiteral("invoice")}})});
            list.append({AgentEvent::result(id, true, found(card * 200))});
            ++card;
        }
    }
    return list;
}

// The chat the answer streams into: seven finished answers, each of three searches with
// their 25 rows and three paragraphs.
Conversation earlier()
{
    Conversation chat;
    for (int t = 0; t < 7; ++t) {
        QList<Step> steps;
        for (int c = 0; c < 3; ++c) {
            const QString id = QStringLiteral("e%1-%2").arg(t).arg(c);
            Agent::apply(AgentEvent::tool(id, QStringLiteral("search_mail"), {{QStringLiteral("query"), QStringLiteral("invoice")}}),
                         steps);
            Agent::apply(AgentEvent::result(id, true, found(4000 + t * 100 + c * 30)), steps);
            Agent::apply(AgentEvent::whole(QStringLiteral("**Found** ") + QStringLiteral("word ").repeated(60)), steps);
        }
        Agent::settle(steps);
        Turn turn;
        turn.question = QStringLiteral("Invoices from order %1?").arg(t);
        turn.provider = QStringLiteral("Claude");
        turn.steps = steps;
        turn.seconds = 12;
        chat.turns.append(turn);
    }
    const QStringList known = chat.known();
    for (Turn &turn : chat.turns) {
        QStringList texts;
        for (const Step &step : *turn.steps)
            if (step.kind == Step::Kind::text)
                texts.append(step.text);
        turn.parts = Gen::parse(texts.join(QStringLiteral("\n\n")), known, false);
    }
    return chat;
}

void report(const char *what, const std::vector<double> &times)
{
    const double p95 = percentile(times, 0.95);
    std::printf("%s: %zu batches; per batch p50 %.3f ms, p95 %.3f ms (%s 16 ms), max %.3f ms\n", what, times.size(),
                percentile(times, 0.5), p95, p95 <= 16 ? "within" : "over", percentile(times, 1.0));
}

// The main thread's CPU time so far, in milliseconds.
double busy()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The tool cards below `item`, not looking inside a card (its rows) nor inside any turn
// but the last.
void toolCards(QQuickItem *item, QList<QQuickItem *> &found)
{
    if (item->objectName() == QLatin1String("toolCard")) {
        found.append(item);
        return;
    }
    const QList<QQuickItem *> children = item->childItems();
    QQuickItem *lastTurn = nullptr;
    for (QQuickItem *child : children)
        if (child->objectName() == QLatin1String("turn"))
            lastTurn = child;
    for (QQuickItem *child : children)
        if (child->objectName() != QLatin1String("turn") || child == lastTurn)
            toolCards(child, found);
}

// Opens the finished cards still closed, as clicks on their headers would.
void openCards(QQuickWindow *window)
{
    QList<QQuickItem *> found;
    toolCards(window->contentItem(), found);
    for (QQuickItem *card : found)
        if (!card->property("open").toBool() && !card->property("running").toBool())
            card->setProperty("open", true);
}

// Waits without spinning for `ms`, or with `frame` until the window's next frame is out.
void idle(QQuickWindow *window, int ms, bool frame)
{
    QEventLoop loop;
    if (frame)
        QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Times {
    std::vector<double> batches; // each batch whole
    std::vector<double> frames;  // the window's frames in each
};

// One run: the chat of earlier answers with a new question, the batches applied to its
// turn one per turn of the event loop, each followed by the window's next frame.
Times run(Chat &chat, const Conversation &before, QQuickWindow *window)
{
    double frameStart = 0, frameTime = 0;
    QObject watch; // the frame timing's connections end with the run
    if (window) {
        QObject::connect(window, &QQuickWindow::beforeSynchronizing, &watch, [&] { frameStart = busy(); },
                         Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::frameSwapped, &watch, [&] { frameTime += busy() - frameStart; },
                         Qt::DirectConnection);
    }
    chat.newChat();
    chat.pick(before);
    if (window) {
        QCoreApplication::processEvents();
        openCards(window); // as the streaming answer's cards will be
        QCoreApplication::processEvents();
    }
    chat.send(QStringLiteral("Invoices this month?"));
    QElapsedTimer wait;
    wait.start();
    while (!(chat.current().turns.last().steps) && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QUuid turn = chat.current().turns.last().id;
    Times times;
    for (const QList<AgentEvent> &batch : batches()) {
        if (window) // the frames of the previous batch's last changes are that batch's
            idle(window, 30, false);
        const double start = busy();
        frameTime = 0;
        chat.take(batch, turn, QStringLiteral("claude"), chat.runID());
        if (window) {
            QCoreApplication::processEvents();
            if (batch.first().kind == AgentEvent::Kind::result) {
                openCards(window);
                QCoreApplication::processEvents();
            }
            idle(window, 500, true);
            times.frames.push_back(frameTime);
        }
        times.batches.push_back(busy() - start);
    }
    chat.stop();
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    QGuiApplication app(argc, argv);
    Host host;
    host.agent = waiting(dir);
    Mailbox::shared().setMails(mails());

    const Conversation before = earlier();

    Chat bare;
    bare.setHost(&host);
    Chat chat;
    chat.setHost(&host);
    AskPage::install(chat, Mailbox::shared(), nullptr);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.loadData(R"(
        import QtQuick
        import Tidewick.Ask
        Window {
            width: 1300
            height: 900
            visible: true
            AskView { anchors.fill: parent; anchors.margins: 16 }
        })");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    QCoreApplication::processEvents();
    // The aim, at the median of alternating pairs: with the views, a batch's p95 stays
    // within one frame; take alone is the anchor.
    const Aims::Pairs figures = Aims::alternate(pairs, [&](bool measured) {
        const Times times = measured ? run(chat, before, window) : run(bare, before, nullptr);
        if (measured) {
            report("take with the Ask views", times.batches);
            report("  of which the window's frames", times.frames);
        } else {
            report("take alone", times.batches);
        }
        return percentile(times.batches, 0.95);
    });
    return Aims::atMost("Ask stream with its views, main-thread CPU per batch p95 < 16 ms (anchor: take alone)", figures, 16,
                        "ms", true)
               ? 0
               : 1;
}
