// The Ask tab while an agent answers: 3,000 text deltas in batches of 10 and 20 tool calls
// whose results name 25 of 5,000 cached mails each, applied to a running turn with
// Chat::take. Prints the main thread's time per batch, first for take alone (no views),
// then with the Ask page and its views in an offscreen window (take, the models, the
// bindings, layout and a rendered frame; every tool card opened to its 25 rows): p50, p95
// and max, against the 16 ms of one frame.
//
//   QT_QPA_PLATFORM=offscreen bench_askviews

#include "ask/Chat.h"
#include "mailbox/Mailbox.h"
#include "views/ask/AskPage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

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

const QString me = QStringLiteral("me@example.com");
constexpr int cached = 5000;
constexpr int deltas = 3000;
constexpr int perBatch = 10;
constexpr int cards = 20;
constexpr int rowsPerCard = 25;

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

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
struct Host : ChatHost {
    QString agent;
    AIProvider provider() const override { return AIProvider::claude; }
    bool demo() const override { return false; }
    QStringList addresses() const override { return {me}; }
    Store *cache() override { return nullptr; }
    QCoro::Task<QList<AskSource>> sources(QString, QStringList) override { co_return QList<AskSource>{}; }
    QCoro::Task<QString> ask(AIProvider, QString) override { co_return QString(); }
    std::optional<QString> tool(const QString &) const override { return agent; }
    QString executable() const override { return QStringLiteral("/bin/true"); }
    Agent::Limits limits() const override { return {}; }
    void reply(const Mail &) override {}
    Draft sign(Draft draft) override { return draft; }
};

QString waiting(const QString &folder)
{
    const QString path = folder + QStringLiteral("/claude");
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\ncat > /dev/null\nexec sleep 600\n");
    file.commit();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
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
            QString output = QStringLiteral("[");
            for (int r = 0; r < rowsPerCard; ++r)
                output += (r ? QStringLiteral(",") : QString()) + QStringLiteral("{\"id\":\"%1/%2\"}").arg(me).arg(card * 200 + r * 7);
            output += u']';
            list.append({AgentEvent::result(id, true, output)});
            ++card;
        }
    }
    return list;
}

void report(const char *what, const std::vector<double> &times)
{
    const double p95 = percentile(times, 0.95);
    std::printf("%s: %zu batches; per batch p50 %.3f ms, p95 %.3f ms (%s 16 ms), max %.3f ms\n", what, times.size(),
                percentile(times, 0.5), p95, p95 <= 16 ? "within" : "over", percentile(times, 1.0));
}

void openCards(QQuickItem *item)
{
    if (item->objectName() == QLatin1String("toolCard") && !item->property("open").toBool()
        && item->property("running").toBool() == false)
        item->setProperty("open", true);
    for (QQuickItem *child : item->childItems())
        openCards(child);
}

// One run: a fresh turn, the batches applied one per turn of the event loop.
std::vector<double> run(Chat &chat, QQuickWindow *window)
{
    chat.newChat();
    chat.send(QStringLiteral("Invoices this month?"));
    QElapsedTimer wait;
    wait.start();
    while (!(chat.current().turns.value(0).steps) && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QUuid turn = chat.current().turns.value(0).id;
    std::vector<double> times;
    for (const QList<AgentEvent> &batch : batches()) {
        QElapsedTimer clock;
        clock.start();
        chat.take(batch, turn, QStringLiteral("claude"), chat.runID());
        if (window) {
            QCoreApplication::processEvents();
            if (batch.first().kind == AgentEvent::Kind::result) {
                openCards(window->contentItem());
                QCoreApplication::processEvents();
            }
            window->grabWindow(); // one rendered frame
        }
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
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
    host.agent = waiting(dir.path());
    Mailbox::shared().setMails(mails());

    Chat bare;
    bare.setHost(&host);
    report("take alone", run(bare, nullptr));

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
    report("take with the Ask views", run(chat, window));
    return 0;
}
