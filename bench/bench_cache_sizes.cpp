// The Advanced pane's cache figures over 100,000 rows and 3,000 stored bodies of 60 KB:
// prints the longest time the main thread was busy from asking for them until they were
// drawn (one frame is 16 ms), the time until they showed, and beside it the two grouped
// queries run straight on the window's own connection, which is what the window would
// have waited for had it read them itself.
//
//   bench_cache_sizes [folder]   (a throwaway folder is made when none is given)

#include "mailbox/Mailbox.h"
#include "model/Opened.h"
#include "model/Store.h"
#include "views/settings/AdvancedPane.h"
#include "views/settings/PaneWork.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int messageCount = 100000;
constexpr int bodyCount = 3000;
constexpr int bodyBytes = 60 * 1024;
const QString me = QStringLiteral("me@example.com");

void fill(Store &store)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Mail> batch;
    for (int i = 0; i < messageCount; ++i) {
        Mail mail;
        mail.account = me;
        mail.gid = QString::number(i);
        mail.thread = mail.gid;
        mail.fromName = QStringLiteral("Sender %1").arg(i % 700);
        mail.fromEmail = QStringLiteral("sender%1@example.org").arg(i % 700);
        mail.subject = QStringLiteral("Subject of message number %1").arg(i);
        mail.snippet = QStringLiteral("The first words of message %1, as the list shows them under the subject.").arg(i);
        mail.date = now.addSecs(-60 * i);
        mail.labels = {QStringLiteral("INBOX")};
        batch.append(mail);
        if (batch.size() == 5000) {
            store.upsert(batch);
            batch.clear();
        }
    }
    const QString filler = QString(bodyBytes / 8, u'x').replace(u'x', QStringLiteral("<p>ab</p>"));
    for (int i = 0; i < bodyCount; ++i) {
        Opened opened;
        opened.html = filler.left(bodyBytes);
        store.saveBody(opened, me, QString::number(i));
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir scratch;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    Store store(folder + QStringLiteral("/bench.sqlite"));
    if (store.cacheSizes().value(me).messages < messageCount) {
        std::printf("filling %d rows and %d bodies of %d KB...\n", messageCount, bodyCount, bodyBytes / 1024);
        fill(store);
    }

    QElapsedTimer raw;
    raw.start();
    const auto sizes = store.cacheSizes();
    const qint64 rawMs = raw.elapsed();

    Account account;
    account.email = me;
    Mailbox::shared().setAccounts({account});
    PaneWork::hooks().cacheFile = [&store] { return store.path(); };
    AdvancedPane pane;
    // A timer ticking every millisecond: the longest gap between two ticks is the longest
    // time the main thread could not draw.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    QEventLoop loop;
    QObject::connect(&pane, &AdvancedPane::arrived, &loop, &QEventLoop::quit);
    QElapsedTimer arrival;
    arrival.start();
    sinceTick.start();
    tick.start();
    pane.refresh();
    const qint64 askMs = arrival.elapsed();
    loop.exec();
    const qint64 shownMs = arrival.elapsed();
    // The arrival's own work, drawn in the next tick.
    QEventLoop settle;
    QTimer::singleShot(20, &settle, &QEventLoop::quit);
    settle.exec();
    const qint64 busyMs = std::max(askMs, longestGap);

    std::printf("rows %lld, opened %lld\n", static_cast<long long>(sizes.value(me).messages),
                static_cast<long long>(sizes.value(me).opened));
    std::printf("main thread busy at most %lld ms at a time (goal under 16 ms)\n", static_cast<long long>(busyMs));
    std::printf("figures shown after %lld ms; the same queries on the window's connection: %lld ms\n",
                static_cast<long long>(shownMs), static_cast<long long>(rawMs));
    return busyMs < 16 ? 0 : 1;
}
