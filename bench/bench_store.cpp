// The mail cache's speed and size on 100,000 generated messages. Prints, for the store
// and beside it for the same statements run directly on SQLite (prepared once, values
// bound, no records built), the upsert rate, the newest-5000 listing, full-text search
// p50/p99 and the file size per message. The aim is the listing's: Store::all(5000) in at
// most 1.5x the time of the same statement on SQLite, at the median of alternating pairs.
//
//   bench_store [folder]   (a throwaway folder in memory is made when none is given;
//                           exit status 1 when the aim is missed)

#include "Aims.h"
#include "MadeRows.h"

#include "model/Store.h"
#include "model/StoreSql.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <vector>

namespace {

constexpr int messageCount = 100000;
constexpr int batchSize = 500;     // a sync pass stores a page of rows at a time
constexpr int bodyEvery = 3;       // a third of the messages have an opened body
constexpr int listLimit = 5000;
constexpr int searchLimit = 40;    // what the search suggestions ask for
constexpr int queryCount = 200;
const QDateTime newest(QDate(2026, 6, 1), QTime(8, 0), Qt::UTC);

// A body of a few KB, the same for both files.
QString makeBody(int index)
{
    std::mt19937 random{unsigned(index)};
    QString html = QStringLiteral("<html><head><style>p{margin:0}</style></head><body>");
    for (int paragraph = 0; paragraph < 6; ++paragraph)
        html += QStringLiteral("<p>") + vocabulary().text(random, 70) + QStringLiteral("</p>\n");
    return html + QStringLiteral("</body></html>");
}

// 200 queries as the search suggestions write them, half with common words (ranks 100
// to 1000, the words people search for that fill their mail: each matches some
// thousands of messages) and half with selective ones (ranks 5000 to 20000: a handful),
// half of each one word and half two. The first hundred ranks are the filler words
// nobody searches for.
QStringList makeQueries()
{
    std::mt19937 random(13);
    std::uniform_int_distribution<int> common(100, 1000), rare(5000, 19999);
    QStringList queries;
    for (int i = 0; i < queryCount; ++i) {
        auto &band = i < queryCount / 2 ? common : rare;
        QString query = QStringLiteral("\"%1\"*").arg(vocabulary().at(band(random)));
        if (i % 2)
            query += QStringLiteral(" \"%1\"*").arg(vocabulary().at(band(random)));
        queries.append(query);
    }
    return queries;
}

QString labelText(const QSet<QString> &labels)
{
    QStringList sorted(labels.begin(), labels.end());
    sorted.sort();
    return sorted.join(QLatin1Char(' '));
}

// ---- the same statements, straight on SQLite ----

class Raw {
public:
    explicit Raw(const QString &path)
    {
        sqlite3_open(path.toUtf8().constData(), &m_db);
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Raw() { sqlite3_close(m_db); }
    sqlite3 *db() const { return m_db; }
    void exec(const char *sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3 *m_db = nullptr;
};

class Stmt {
public:
    Stmt(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &m_s, nullptr); }
    ~Stmt() { sqlite3_finalize(m_s); }
    void text(int i, const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(m_s, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    sqlite3_stmt *get() const { return m_s; }

private:
    sqlite3_stmt *m_s = nullptr;
};

void rawUpsert(Raw &raw, const std::vector<Mail> &rows, size_t from, size_t to)
{
    raw.exec("BEGIN IMMEDIATE");
    Stmt row(raw.db(), StoreSql::upsertRow);
    Stmt written(raw.db(), StoreSql::rowEntry);
    Stmt update(raw.db(), StoreSql::updateIndex);
    Stmt insert(raw.db(), StoreSql::insertIndex);
    for (size_t i = from; i < to; ++i) {
        const Mail &m = rows[i];
        sqlite3_reset(row.get());
        row.text(1, m.account);
        row.text(2, m.gid);
        row.text(3, m.thread);
        row.text(4, m.fromName);
        row.text(5, m.fromEmail);
        row.text(6, m.subject);
        row.text(7, m.snippet);
        sqlite3_bind_double(row.get(), 8, double(m.date.toMSecsSinceEpoch()) / 1000.0);
        row.text(9, labelText(m.labels));
        row.text(10, m.to);
        row.text(11, m.cc);
        row.text(12, m.replyTo);
        row.text(13, m.messageId);
        sqlite3_step(row.get());
        sqlite3_reset(written.get());
        written.text(1, m.account);
        written.text(2, m.gid);
        sqlite3_step(written.get());
        sqlite3_reset(update.get());
        for (int p = 1; p <= 4; ++p)
            sqlite3_bind_value(update.get(), p, sqlite3_column_value(written.get(), p));
        sqlite3_bind_value(update.get(), 5, sqlite3_column_value(written.get(), 0));
        sqlite3_step(update.get());
        if (sqlite3_changes(raw.db()) == 0) {
            sqlite3_reset(insert.get());
            for (int p = 1; p <= 5; ++p)
                sqlite3_bind_value(insert.get(), p, sqlite3_column_value(written.get(), p - 1));
            sqlite3_step(insert.get());
        }
        sqlite3_reset(written.get());
    }
    raw.exec("COMMIT");
}

int rawAll(Raw &raw)
{
    Stmt query(raw.db(), StoreSql::newest);
    sqlite3_bind_int(query.get(), 1, listLimit);
    int count = 0;
    while (sqlite3_step(query.get()) == SQLITE_ROW) {
        for (int column = 0; column < 13; ++column)
            sqlite3_column_text(query.get(), column);
        ++count;
    }
    return count;
}

int rawSearch(Raw &raw, const QString &match)
{
    Stmt query(raw.db(), StoreSql::search);
    query.text(1, match);
    sqlite3_bind_int(query.get(), 2, searchLimit);
    int count = 0;
    while (sqlite3_step(query.get()) == SQLITE_ROW) {
        for (int column = 0; column < 3; ++column)
            sqlite3_column_text(query.get(), column);
        ++count;
    }
    return count;
}

// ---- measuring ----

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// The pages in use: free pages left by deleted rows are reused by later writes, and the
// two files free different amounts (the store trims bodies as it goes, the other file
// once at the end).
qint64 usedBytes(const QString &path)
{
    Raw raw(path);
    raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    const auto pragma = [&](const char *sql) {
        Stmt query(raw.db(), sql);
        return sqlite3_step(query.get()) == SQLITE_ROW ? sqlite3_column_int64(query.get(), 0) : 0;
    };
    return (pragma("PRAGMA page_count") - pragma("PRAGMA freelist_count")) * pragma("PRAGMA page_size");
}

void line(const char *what, double store, double sqlite, const char *unit, const char *aim, bool higherIsBetter = false)
{
    const double ratio = higherIsBetter ? sqlite / store : store / sqlite;
    std::printf("%-22s store %10.2f %-7s sqlite %10.2f %-7s store/sqlite %.2fx   (aim: %s)\n", what, store, unit, sqlite, unit,
                ratio, aim);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // In memory by default: each body is its own transaction, and with 33,000 of them the
    // wait for the disk (shared with whatever else runs) would swamp the store's own cost.
    // Give a folder on disk to measure with it.
    const bool inMemory = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    QTemporaryDir scratch(inMemory ? QStringLiteral("/dev/shm/bench_store-XXXXXX") : QDir::tempPath() + QStringLiteral("/bench_store-XXXXXX"));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    const QString storePath = folder + QStringLiteral("/store.sqlite");
    const QString rawPath = folder + QStringLiteral("/sqlite.sqlite");
    QFile::remove(storePath);
    QFile::remove(rawPath);

    QElapsedTimer total;
    total.start();
    const std::vector<Mail> rows = makeRows(messageCount, newest);
    const QStringList queries = makeQueries();
    std::printf("%d messages, bodies for every %drd, batches of %d, %d queries; files in %s\n", messageCount, bodyEvery, batchSize,
                queryCount, qPrintable(folder));

    Store store(storePath);
    { Store shape(rawPath); } // the same tables, then only raw statements on that file
    Raw raw(rawPath);

    // Upsert rate, the two files taking turns batch by batch so that both see the same
    // load from the rest of the machine.
    QElapsedTimer timer;
    qint64 storeNs = 0, rawNs = 0;
    for (size_t from = 0; from < rows.size(); from += batchSize) {
        const size_t to = std::min(rows.size(), from + batchSize);
        const QList<Mail> batch(rows.begin() + qsizetype(from), rows.begin() + qsizetype(to));
        timer.start();
        store.upsert(batch);
        storeNs += timer.nsecsElapsed();
        timer.start();
        rawUpsert(raw, rows, from, to);
        rawNs += timer.nsecsElapsed();
    }
    const double storeUpsert = rows.size() / (double(storeNs) / 1e9);
    const double rawUpsertRate = rows.size() / (double(rawNs) / 1e9);
    line("upsert", storeUpsert, rawUpsertRate, "rows/s", ">= 15000 rows/s, within 1.2x", true);

    // Opened bodies: one save each, as the sync engine stores them. The other file gets
    // the same rows and index text inside one transaction; only the store's rate is
    // measured here (generating the bodies is not timed).
    qint64 bodyNs = 0;
    int saved = 0;
    raw.exec("BEGIN IMMEDIATE");
    {
        Stmt insert(raw.db(), "INSERT OR REPLACE INTO body (account, id, html, files, saved, unsub, unsub_post, ics) "
                              "VALUES (?,?,?,'[]',?,'','','')");
        Stmt setBody(raw.db(), StoreSql::setSearchBody);
        for (int i = 0; i < messageCount; i += bodyEvery, ++saved) {
            Opened opened;
            opened.html = makeBody(i);
            const Mail &row = rows[size_t(i)];
            timer.start();
            store.saveBody(opened, row.account, row.gid);
            bodyNs += timer.nsecsElapsed();

            sqlite3_reset(insert.get());
            insert.text(1, row.account);
            insert.text(2, row.gid);
            insert.text(3, opened.html);
            sqlite3_bind_double(insert.get(), 4, i);
            sqlite3_step(insert.get());
            sqlite3_reset(setBody.get());
            setBody.text(1, Store::searchText(opened.html));
            setBody.text(2, row.account);
            setBody.text(3, row.gid);
            sqlite3_step(setBody.get());
        }
        raw.exec("DELETE FROM body WHERE rowid IN (SELECT rowid FROM body ORDER BY saved DESC, rowid DESC LIMIT -1 OFFSET 3000)");
    }
    raw.exec("COMMIT");
    const double bodyRate = saved / (double(bodyNs) / 1e9);
    std::printf("%-22s store %10.2f bodies/s (one transaction each; the index keeps their words, the table the last 3000)\n",
                "saveBody", bodyRate);

    // Newest 5000: the aim, over alternating pairs of the store and the same statement on
    // SQLite.
    int listed = listLimit;
    const Aims::Pairs listing = Aims::alternate(11, [&](bool measured) {
        timer.restart();
        const int count = measured ? int(store.all(listLimit).size()) : rawAll(raw);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        listed = std::min(listed, count);
        return ms;
    });
    if (listed != listLimit)
        std::printf("a listing returned %d rows, not %d\n", listed, listLimit);
    const bool listMet = Aims::ratioAtMost("Store::all(5000) <= 1.5x the same statement on SQLite", listing, 1.5) && listed == listLimit;

    // Search: one pass to warm up, then each query timed once on each file.
    for (const QString &query : queries)
        store.search(query, searchLimit);
    std::vector<double> storeSearch, rawSearchTimes;
    qint64 hits = 0;
    for (const QString &query : queries) {
        timer.restart();
        hits += store.search(query, searchLimit).size();
        storeSearch.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        rawSearch(raw, query);
        rawSearchTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    line("search p50", percentile(storeSearch, 0.5), percentile(rawSearchTimes, 0.5), "ms", "< 5 ms, within 1.2x");
    line("search p99", percentile(storeSearch, 0.99), percentile(rawSearchTimes, 0.99), "ms", "< 60 ms, within 1.2x");
    // How many messages the two halves match, before ranking and the limit.
    double matched[2] = {0, 0};
    for (int i = 0; i < queries.size(); ++i) {
        Stmt count(raw.db(), "SELECT count(*) FROM mail_fts WHERE mail_fts MATCH ?");
        count.text(1, queries[i]);
        if (sqlite3_step(count.get()) == SQLITE_ROW)
            matched[i < queries.size() / 2 ? 0 : 1] += double(sqlite3_column_int64(count.get(), 0)) / (queries.size() / 2);
    }
    std::printf("%-22s matches per query: common %.0f, selective %.0f; hits returned %.1f on average (limit %d)\n", "",
                matched[0], matched[1], double(hits) / queries.size(), searchLimit);

    const double storeBytes = double(usedBytes(storePath)) / messageCount;
    const double rawBytes = double(usedBytes(rawPath)) / messageCount;
    line("size per message", storeBytes, rawBytes, "bytes", "within 1.2x");
    // Opening a full cache again (the window and the --mcp server each do, at start).
    timer.restart();
    { Store reopened(storePath); }
    std::printf("%-22s store %10.2f ms\n", "open again", double(timer.nsecsElapsed()) / 1e6);
    std::printf("total %.1f s\n", double(total.elapsed()) / 1000.0);
    return listMet ? 0 : 1;
}
