// search_mail of the MCP server over a cache of 100,000 made-up rows: the time of one
// tools/call as `tidewick --mcp` answers it (the list's rows read again, the full-text
// index, the search language), p50 and p90 over 200 queries, beside the rows' read alone.
// Each query is the whole subject of a message picked anywhere in the cache, half of
// them among the rows list_messages shows and half older; each must be found, unless
// the answer is full with newer matches (the made-up words are few, so an old message's
// subject words can match thousands of rows, and an answer holds the newest).
//
//   bench_mcp_search      (exit status 1 when p50 is 20 ms or more, or a message is missed)

#include "MadeRows.h"

#include "mailbox/Mailbox.h"
#include "mailbox/QueryFilter.h"
#include "mcp/MCP.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "sync/Sync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int messageCount = 100000;
constexpr int queryCount = 200;
constexpr int limit = 100;
constexpr double goalMs = 20;

double percentile(std::vector<double> values, int p)
{
    std::sort(values.begin(), values.end());
    return values[values.size() * size_t(p) / 100];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Mailbox box;
    box.hooks.search = &QueryFilter::make;
    QList<Account> accounts;
    for (const char *email : {"me@example.com", "work@example.org"}) {
        Account account;
        account.email = QString::fromLatin1(email);
        account.kind = QStringLiteral("imap"); // no engine: nothing asks a server
        accounts << account;
    }
    box.setAccounts(accounts);
    Sync sync(box, dir.filePath(QStringLiteral("mail.sqlite")));
    const std::vector<Mail> rows = makeRows(messageCount, QDateTime(QDate(2026, 6, 1), QTime(8, 0), Qt::UTC));
    for (size_t i = 0; i < rows.size(); i += 500)
        sync.store().upsert(QList<Mail>(rows.begin() + qsizetype(i), rows.begin() + qsizetype(std::min(rows.size(), i + 500))));
    MCP::Server server{&box, &sync, true};

    std::mt19937 random(17);
    std::uniform_int_distribution<int> shown(0, 4999), older(5000, messageCount - 1);
    std::vector<double> times;
    int missed = 0;
    for (int i = 0; i < queryCount; ++i) {
        const Mail &wanted = rows[size_t(i % 2 ? older(random) : shown(random))];
        if (wanted.labels.contains(QStringLiteral("TRASH")))
            continue; // a search leaves the Trash out
        QElapsedTimer timer;
        timer.start();
        const QString text = Async::wait(MCP::call(server, QStringLiteral("search_mail"),
                                                   {{"query", wanted.subject}, {"limit", limit}}));
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        const QJsonArray hits = QJsonDocument::fromJson(text.toUtf8()).array();
        bool found = false, newer = hits.size() == limit;
        for (const QJsonValue &hit : hits) {
            found = found || hit.toObject().value("id").toString() == wanted.id();
            newer = newer && QDateTime::fromString(hit.toObject().value("date").toString(), Qt::ISODate) >= wanted.date;
        }
        missed += found || newer ? 0 : 1;
    }
    std::vector<double> reads;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer timer;
        timer.start();
        box.setMails(sync.store().all(5000));
        reads.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double p50 = percentile(times, 50);
    std::printf("search_mail over %d rows, %zu queries: p50 %.1f ms, p90 %.1f ms (goal p50 < %.0f ms); "
                "the list's 5,000 rows read alone: p50 %.1f ms; missed %d\n",
                messageCount, times.size(), p50, percentile(times, 90), goalMs, percentile(reads, 50), missed);
    return p50 < goalMs && missed == 0 ? 0 : 1;
}
