// The mail cache's speed and size on 100,000 generated messages. Prints, for the store
// and beside it for the same statements run directly on SQLite (prepared once, values
// bound, no records built), the upsert rate, the newest-5000 listing, full-text search
// p50/p99 and the file size per message.
//
//   bench_store [folder]   (a throwaway folder is made when none is given)

#include "model/Store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <vector>

namespace {

constexpr int messageCount = 20000;
constexpr int batchSize = 500;     // a sync pass stores a page of rows at a time
constexpr int bodyEvery = 3;       // a third of the messages have an opened body
constexpr int listLimit = 5000;
constexpr int searchLimit = 40;    // what the search suggestions ask for
constexpr int queryCount = 200;
const QDateTime newest(QDate(2026, 6, 1), QTime(8, 0), Qt::UTC);

// A made-up vocabulary whose word frequencies follow Zipf's law, as natural text does:
// the first words occur in most messages, the tail in a handful.
class Vocabulary {
public:
    explicit Vocabulary(int size)
    {
        static const char *syllables[] = {"ka", "lo", "mi", "ser", "tan", "ve", "dor", "qui", "bel", "ran", "sto", "fen",
                                          "gal", "hu", "jor", "pre", "nal", "cot", "wim", "zu", "ath", "ri", "mon", "pel"};
        std::mt19937 random(7);
        // Two to four syllables: like real words, few are the beginning of many others,
        // so a prefix query expands to a handful of terms.
        std::uniform_int_distribution<int> pick(0, int(std::size(syllables)) - 1), length(2, 4);
        std::set<QString> seen;
        while (int(m_words.size()) < size) {
            QString word;
            for (int n = length(random); n > 0; --n)
                word += QLatin1String(syllables[pick(random)]);
            if (seen.insert(word).second)
                m_words.push_back(word);
        }
        std::vector<double> weights;
        for (int rank = 0; rank < size; ++rank)
            weights.push_back(1.0 / (rank + 1));
        m_zipf = std::discrete_distribution<int>(weights.begin(), weights.end());
    }

    const QString &word(std::mt19937 &random) { return m_words[size_t(m_zipf(random))]; }
    const QString &at(int rank) const { return m_words[size_t(rank)]; }

    QString text(std::mt19937 &random, int words)
    {
        QString out;
        for (int i = 0; i < words; ++i) {
            if (i)
                out += QLatin1Char(' ');
            out += word(random);
        }
        return out;
    }

private:
    std::vector<QString> m_words;
    std::discrete_distribution<int> m_zipf;
};

Vocabulary &vocabulary()
{
    static Vocabulary words(20000);
    return words;
}

std::vector<Mail> makeRows()
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> subjectLength(3, 9), snippetLength(18, 32), sender(0, 1999), minutes(1, 30);
    std::vector<Mail> rows;
    QDateTime date = newest;
    for (int i = 0; i < messageCount; ++i) {
        Mail mail;
        mail.account = i % 4 ? QStringLiteral("me@example.com") : QStringLiteral("work@example.org");
        mail.gid = QString::number(0x18a0000000LL + i, 16);
        mail.thread = QString::number(0x18a0000000LL + i - i % 3, 16);
        const int who = sender(random);
        mail.fromName = vocabulary().at(who % 500).toUpper().left(1) + vocabulary().at(who % 500).mid(1);
        mail.fromEmail = QStringLiteral("%1@%2.com").arg(vocabulary().at(who % 500)).arg(vocabulary().at(3000 + who % 300));
        mail.subject = vocabulary().text(random, subjectLength(random));
        mail.snippet = vocabulary().text(random, snippetLength(random));
        mail.date = date;
        date = date.addSecs(-60 * minutes(random));
        mail.labels = i % 5 ? QSet<QString>{"INBOX"} : QSet<QString>{"INBOX", "UNREAD"};
        if (i % 50 == 0)
            mail.labels = {"TRASH"};
        mail.to = QStringLiteral("Me <me@example.com>");
        rows.push_back(mail);
    }
    return rows;
}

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
    Stmt row(raw.db(),
             "INSERT INTO mail (account, id, thread, from_name, from_email, subject, snippet, date, labels, to_addr, cc_addr) "
             "VALUES (?,?,?,?,?,?,?,?,?,?,?)\n"
             "ON CONFLICT (account, id) DO UPDATE SET labels = excluded.labels, snippet = excluded.snippet, subject = excluded.subject,\n"
             "  to_addr = CASE WHEN excluded.to_addr <> '' THEN excluded.to_addr ELSE mail.to_addr END,\n"
             "  cc_addr = CASE WHEN excluded.cc_addr <> '' THEN excluded.cc_addr ELSE mail.cc_addr END\n"
             "RETURNING rowid, subject, snippet, from_name || ' ' || from_email, to_addr");
    Stmt update(raw.db(), "UPDATE mail_fts SET subject = ?, snippet = ?, sender = ?, to_addr = ? WHERE rowid = ?");
    Stmt insert(raw.db(), "INSERT INTO mail_fts (rowid, subject, snippet, sender, to_addr, body) VALUES (?,?,?,?,?,'')");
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
        sqlite3_step(row.get());
        sqlite3_reset(update.get());
        for (int p = 1; p <= 4; ++p)
            sqlite3_bind_value(update.get(), p, sqlite3_column_value(row.get(), p));
        sqlite3_bind_value(update.get(), 5, sqlite3_column_value(row.get(), 0));
        sqlite3_step(update.get());
        if (sqlite3_changes(raw.db()) == 0) {
            sqlite3_reset(insert.get());
            for (int p = 1; p <= 5; ++p)
                sqlite3_bind_value(insert.get(), p, sqlite3_column_value(row.get(), p - 1));
            sqlite3_step(insert.get());
        }
        while (sqlite3_step(row.get()) == SQLITE_ROW) {
        }
    }
    raw.exec("COMMIT");
}

int rawAll(Raw &raw)
{
    Stmt query(raw.db(), "SELECT account, id, thread, from_name, from_email, subject, snippet, date, labels, category, "
                         "needs_reply, to_addr, cc_addr FROM mail ORDER BY date DESC LIMIT ?");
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
    Stmt query(raw.db(), "SELECT m.account, m.id, mail_fts.body FROM mail_fts JOIN mail m ON m.rowid = mail_fts.rowid\n"
                         "WHERE mail_fts MATCH ? AND instr(' ' || coalesce(m.labels, '') || ' ', ' TRASH ') = 0 "
                         "AND instr(' ' || coalesce(m.labels, '') || ' ', ' SPAM ') = 0\n"
                         "ORDER BY bm25(mail_fts, 4.0, 1.0, 2.0, 1.0, 1.0) LIMIT ?");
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

qint64 fileBytes(const QString &path)
{
    Raw raw(path);
    raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return QFileInfo(path).size();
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
    QTemporaryDir scratch;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    const QString storePath = folder + QStringLiteral("/store.sqlite");
    const QString rawPath = folder + QStringLiteral("/sqlite.sqlite");
    QFile::remove(storePath);
    QFile::remove(rawPath);

    QElapsedTimer total;
    total.start();
    const std::vector<Mail> rows = makeRows();
    const QStringList queries = makeQueries();
    std::printf("%d messages, bodies for every %drd, batches of %d, %d queries\n", messageCount, bodyEvery, batchSize, queryCount);

    Store store(storePath);
    { Store shape(rawPath); } // the same tables, then only raw statements on that file
    Raw raw(rawPath);

    // Upsert rate.
    QElapsedTimer timer;
    timer.start();
    for (size_t from = 0; from < rows.size(); from += batchSize)
        store.upsert(QList<Mail>(rows.begin() + qsizetype(from), rows.begin() + qsizetype(std::min(rows.size(), from + batchSize))));
    const double storeUpsert = rows.size() / (double(timer.nsecsElapsed()) / 1e9);
    timer.restart();
    for (size_t from = 0; from < rows.size(); from += batchSize)
        rawUpsert(raw, rows, from, std::min(rows.size(), from + batchSize));
    const double rawUpsertRate = rows.size() / (double(timer.nsecsElapsed()) / 1e9);
    line("upsert", storeUpsert, rawUpsertRate, "rows/s", ">= 15000 rows/s, within 1.2x", true);

    // Opened bodies: one save each, as the sync engine stores them. The raw file gets the
    // same index text in one batch; only the store's rate is measured here.
    timer.restart();
    int saved = 0;
    for (int i = 0; i < messageCount; i += bodyEvery, ++saved) {
        Opened opened;
        opened.html = makeBody(i);
        store.saveBody(opened, rows[size_t(i)].account, rows[size_t(i)].gid);
    }
    const double bodyRate = saved / (double(timer.nsecsElapsed()) / 1e9);
    raw.exec("BEGIN IMMEDIATE");
    {
        Stmt insert(raw.db(), "INSERT OR REPLACE INTO body (account, id, html, files, saved, unsub, unsub_post, ics) "
                              "VALUES (?,?,?,'[]',?,'','','')");
        Stmt setBody(raw.db(), "UPDATE mail_fts SET body = ? WHERE rowid = (SELECT rowid FROM mail WHERE account = ? AND id = ?)");
        for (int i = 0; i < messageCount; i += bodyEvery) {
            const QString html = makeBody(i);
            sqlite3_reset(insert.get());
            insert.text(1, rows[size_t(i)].account);
            insert.text(2, rows[size_t(i)].gid);
            insert.text(3, html);
            sqlite3_bind_double(insert.get(), 4, i);
            sqlite3_step(insert.get());
            sqlite3_reset(setBody.get());
            setBody.text(1, Store::searchText(html));
            setBody.text(2, rows[size_t(i)].account);
            setBody.text(3, rows[size_t(i)].gid);
            sqlite3_step(setBody.get());
        }
        raw.exec("DELETE FROM body WHERE rowid IN (SELECT rowid FROM body ORDER BY saved DESC, rowid DESC LIMIT -1 OFFSET 3000)");
    }
    raw.exec("COMMIT");
    std::printf("%-22s store %10.2f bodies/s (one transaction each; the index keeps their words, the table the last 3000)\n",
                "saveBody", bodyRate);

    // Newest 5000, the median of 21 runs.
    std::vector<double> storeList, rawList;
    for (int run = 0; run < 21; ++run) {
        timer.restart();
        const int listed = int(store.all(listLimit).size());
        storeList.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        const int rawListed = rawAll(raw);
        rawList.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (listed != listLimit || rawListed != listLimit)
            std::printf("listing returned %d and %d rows\n", listed, rawListed);
    }
    line("all(limit: 5000)", percentile(storeList, 0.5), percentile(rawList, 0.5), "ms", "< 30 ms, within 1.2x");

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

    const double storeBytes = double(fileBytes(storePath)) / messageCount;
    const double rawBytes = double(fileBytes(rawPath)) / messageCount;
    line("size per message", storeBytes, rawBytes, "bytes", "within 1.2x");
    std::printf("total %.1f s\n", double(total.elapsed()) / 1000.0);
    return 0;
}
