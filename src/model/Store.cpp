#include "model/Store.h"

#include "model/Epoch.h"
#include "model/MIMEParse.h"
#include "model/SqlStatement.h"
#include "model/StoreError.h"
#include "model/StoreSql.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QScopeGuard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

// The other process of the program (the window or the --mcp server) may hold the write
// lock for a batch; statements wait this long for it before they fail.
constexpr int busyTimeoutMs = 5000;

// Long messages must not swell the index: only this many characters of a body are indexed.
constexpr int searchTextLimit = 20000;

// Retention, enforced right after each save so the file's growth stays bounded: a
// table keeps the rows saved last. A save always inserts a new row (INSERT OR REPLACE
// deletes the old one first) and SQLite gives a new row a rowid above every other, so
// rowid order is save order. Counting through the primary-key index and deleting from
// the low end touches a few pages; sorting every stored body by its saved time read the
// whole table on each save.
struct Retention {
    const char *count;
    const char *trim;
    int kept;
};
constexpr Retention bodyRetention{"SELECT count(*) FROM body",
                                  "DELETE FROM body WHERE rowid IN (SELECT rowid FROM body ORDER BY rowid LIMIT ?)", 3000};
constexpr Retention aiRetention{"SELECT count(*) FROM ai", "DELETE FROM ai WHERE rowid IN (SELECT rowid FROM ai ORDER BY rowid LIMIT ?)",
                                2000};
constexpr Retention chatRetention{"SELECT count(*) FROM chat",
                                  "DELETE FROM chat WHERE rowid IN (SELECT rowid FROM chat ORDER BY rowid LIMIT ?)", 8};

void keepNewest(sqlite3 *db, const Retention &retention)
{
    SqlStatement count(db, retention.count);
    const qint64 stored = count.next() ? count.integer(0) : 0;
    if (stored <= retention.kept)
        return;
    SqlStatement trim(db, retention.trim);
    trim.bind(stored - retention.kept);
    trim.run();
}

// The tables as they are first created. The columns added later come from the
// migrations below, so an older cache and a new one end with the same shape; no schema
// version is kept, these statements are idempotent.
constexpr const char *tablesScript =
    "CREATE TABLE IF NOT EXISTS mail (account TEXT, id TEXT, thread TEXT, from_name TEXT, from_email TEXT, subject TEXT,\n"
    "  snippet TEXT, date REAL, labels TEXT, category TEXT DEFAULT '', needs_reply INTEGER DEFAULT 0, PRIMARY KEY (account, id));\n"
    "CREATE INDEX IF NOT EXISTS mail_date ON mail (date DESC);\n"
    "CREATE TABLE IF NOT EXISTS sync (account TEXT PRIMARY KEY, history TEXT);\n"
    "CREATE TABLE IF NOT EXISTS body (account TEXT, id TEXT, html TEXT, files TEXT, saved REAL, PRIMARY KEY (account, id));\n"
    "CREATE TABLE IF NOT EXISTS suggestion (account TEXT, id TEXT, text TEXT, PRIMARY KEY (account, id));\n"
    "CREATE TABLE IF NOT EXISTS timed (kind TEXT, key TEXT, at REAL, data TEXT, PRIMARY KEY (kind, key));\n"
    "CREATE TABLE IF NOT EXISTS ai (key TEXT PRIMARY KEY, text TEXT, saved REAL);\n"
    "CREATE TABLE IF NOT EXISTS meeting (event TEXT PRIMARY KEY, data TEXT);\n"
    "CREATE TABLE IF NOT EXISTS chat (id TEXT PRIMARY KEY, data TEXT, saved REAL);";

struct Migration {
    const char *table;
    const char *column;
    const char *statement;
};

// In this order; each adds a column only when the table lacks it.
constexpr Migration migrations[] = {
    {"mail", "to_addr", "ALTER TABLE mail ADD COLUMN to_addr TEXT DEFAULT ''"},
    {"mail", "cc_addr", "ALTER TABLE mail ADD COLUMN cc_addr TEXT DEFAULT ''"},
    {"body", "unsub", "ALTER TABLE body ADD COLUMN unsub TEXT DEFAULT ''"},
    {"body", "unsub_post", "ALTER TABLE body ADD COLUMN unsub_post TEXT DEFAULT ''"},
    {"body", "ics", "ALTER TABLE body ADD COLUMN ics TEXT DEFAULT ''"},
    {"mail", "reply_to", "ALTER TABLE mail ADD COLUMN reply_to TEXT DEFAULT ''"},
    {"mail", "message_id", "ALTER TABLE mail ADD COLUMN message_id TEXT DEFAULT ''"},
};

// Prepares, binds and runs a statement that returns no rows.
template <typename... Values>
void run(sqlite3 *db, const char *sql, const Values &...values)
{
    SqlStatement statement(db, sql);
    statement.bind(values...);
    statement.run();
}

// The first column of the last row a query gives, absent when it gives none (the keys
// of the tables asked this way allow one row at most).
template <typename... Values>
std::optional<QString> lastText(sqlite3 *db, const char *sql, const Values &...values)
{
    SqlStatement query(db, sql);
    query.bind(values...);
    std::optional<QString> text;
    while (query.next())
        text = query.text(0);
    return text;
}

// The first column of every row, as the UTF-8 bytes stored.
template <typename... Values>
QList<QByteArray> allBytes(sqlite3 *db, const char *sql, const Values &...values)
{
    SqlStatement query(db, sql);
    query.bind(values...);
    QList<QByteArray> list;
    while (query.next())
        list.append(query.bytes(0));
    return list;
}

// search_keep(rowid): adds the rowids to the matches of the search under way (the
// function's data) and gives how many there are. Collected in the statement itself:
// returning each of tens of thousands of rowids through sqlite3_step cost a fifth more.
void keepSearchHit(sqlite3_context *context, int, sqlite3_value **arguments)
{
    static_cast<std::vector<qint64> *>(sqlite3_user_data(context))->push_back(sqlite3_value_int64(arguments[0]));
}

void searchHitsKept(sqlite3_context *context)
{
    sqlite3_result_int64(context, sqlite3_int64(static_cast<std::vector<qint64> *>(sqlite3_user_data(context))->size()));
}

// search_hit(rowid): whether the row is among the matches of the search under way,
// sorted; none when no search is.
void searchHit(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const auto *hits = static_cast<const std::vector<qint64> *>(sqlite3_user_data(context));
    sqlite3_result_int(context, std::binary_search(hits->begin(), hits->end(), qint64(sqlite3_value_int64(arguments[0]))));
}

// The functions searchRowsOn() reads its matches with. Only statements of this connection
// may call them, never a view or trigger that a cache file brings along.
void addSearchFunctions(sqlite3 *db, std::vector<qint64> &hits)
{
    SqlStatement::check(db, sqlite3_create_function_v2(db, STORE_SEARCH_KEEP, 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, &hits,
                                                       nullptr, &keepSearchHit, &searchHitsKept, nullptr));
    SqlStatement::check(db, sqlite3_create_function_v2(db, STORE_SEARCH_HIT, 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, &hits,
                                                       &searchHit, nullptr, nullptr, nullptr));
}

double seconds(const QDateTime &date) { return Epoch::toUnix(date); }

double now() { return Epoch::toUnix(Clock::shared().now()); }

// Sorted in code-point order (the order of their UTF-8 bytes) and joined with spaces, so
// one label set always gives one text.
QString labelText(const QSet<QString> &labels)
{
    QList<QString> sorted(labels.begin(), labels.end());
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    return sorted.join(QLatin1Char(' '));
}

QSet<QString> labelSet(QStringView text)
{
    QSet<QString> labels;
    for (const QStringView label : text.split(u' ', Qt::SkipEmptyParts))
        labels.insert(label.toString());
    return labels;
}

// Listed rows repeat a few accounts, recipient lists, categories and label sets.
// Reading each distinct text once and sharing it spares a string (and later its
// freeing) per column per row when thousands of rows are listed. Senders are not
// pooled: a mailbox has thousands, and looking one up costs about what making its text
// does, more when it is new.
class TextPool {
public:
    // The column a text is read from: each remembers the text of its row before, which
    // the next row most often repeats (listed by date, one account's rows come together
    // with the same recipients and labels). Comparing bytes with it spares the hashing.
    enum Column { Account, Category, To, Cc, Labels, columnCount };

    const QString &text(Column column, std::string_view utf8)
    {
        return pooled(m_texts, column, utf8, [](QString text) { return text; });
    }

    const QSet<QString> &labels(std::string_view utf8) { return pooled(m_labels, Labels, utf8, labelSet); }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    template <typename Value>
    using Map = std::unordered_map<std::string, Value, Hash, std::equal_to<>>;

    // The entry of `map` for `utf8`, made when new; entries stay where they are while the
    // map grows, so a column can keep pointing at its last one.
    template <typename Value, typename Make>
    const Value &pooled(Map<Value> &map, Column column, std::string_view utf8, Make make)
    {
        const void *&last = m_last[column];
        const auto *entry = static_cast<const typename Map<Value>::value_type *>(last);
        if (entry && entry->first == utf8)
            return entry->second;
        auto found = map.find(utf8);
        if (found == map.end())
            found = map.emplace(std::string(utf8), make(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())))).first;
        last = &*found;
        return found->second;
    }

    Map<QString> m_texts;
    Map<QSet<QString>> m_labels;
    const void *m_last[columnCount] = {};
};

// True when `text` names a message of `account` ("account/gid") as a whole address:
// "ob@x.com/1" inside "bob@x.com/1" is another account's message, not this one's.
bool cites(const QString &text, const QString &account)
{
    const QString needle = account + QLatin1Char('/');
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1)) {
        if (at == 0)
            return true;
        const QChar before = text.at(at - 1);
        if (!before.isLetterOrNumber() && !QStringLiteral("._%+-=@").contains(before))
            return true;
    }
    return false;
}

// Keeps the first `limit` user-perceived characters.
QString leftGraphemes(const QString &text, int limit)
{
    if (text.size() <= limit)
        return text;
    // Boundaries are looked for in a window first: one found before the window's end is a
    // boundary of the whole text too, and segmenting a long body whole took seconds.
    for (const qsizetype window : {qsizetype(limit) * 4, text.size()}) {
        const bool whole = window >= text.size();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, whole ? text : text.left(window));
        int count = 0;
        while (count < limit) {
            const qsizetype at = finder.toNextBoundary();
            if (at < 0 || (!whole && at >= window))
                break;
            ++count;
        }
        if (count == limit)
            return text.left(finder.position());
        if (whole)
            break;
    }
    return text;
}

QString collapseWhiteSpace(const QString &text)
{
    // Written straight into a buffer: this runs over every indexed body.
    QString out(text.size(), Qt::Uninitialized);
    QChar *write = out.data();
    QChar *const start = write;
    bool gap = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            gap = write != start;
            continue;
        }
        if (gap)
            *write++ = QLatin1Char(' ');
        gap = false;
        *write++ = c;
    }
    out.truncate(write - start);
    return out;
}

} // namespace

// ---- opening ----

QString Store::folder()
{
    const QString path = Paths::dataDir();
    if (!Paths::makePrivate(path))
        throw StoreError(SQLITE_CANTOPEN, QStringLiteral("the folder %1 could not be created").arg(path));
    return path;
}

namespace {

// Full-text search on a connection; see Store::search.
QList<Store::Hit> searchOn(sqlite3 *db, const QString &query, int limit)
{
    if (query.isEmpty())
        return {};
    SqlStatement statement(db, StoreSql::search);
    statement.bind(query, limit);
    QList<Store::Hit> hits;
    try {
        while (statement.next())
            hits.append({statement.text(0), statement.text(1), statement.text(2)});
    } catch (const StoreError &error) {
        // The query is typed by the user or an outside assistant: FTS5 refuses one it
        // cannot parse with a plain SQLITE_ERROR, and that only means nothing matches.
        // A look-up ended early was superseded. Locks, I/O and damage have codes of
        // their own and still reach the caller.
        if ((error.code() & 0xff) != SQLITE_ERROR && (error.code() & 0xff) != SQLITE_INTERRUPT)
            throw;
        return {};
    }
    return hits;
}

QSet<QString> attachmentsOn(sqlite3 *db)
{
    SqlStatement query(db, "SELECT account, id FROM body WHERE files NOT IN ('', '[]')");
    QSet<QString> keys;
    while (query.next())
        keys.insert(query.text(0) + QLatin1Char('/') + query.text(1));
    return keys;
}

// Makes a missing index entry from a row's five values as StoreSql::rowEntry reads them.
void insertEntry(SqlStatement &insert, const SqlStatement &values)
{
    insert.reset();
    for (int column = 0; column < 5; ++column)
        insert.bindColumn(column + 1, values, column);
    insert.run();
}

} // namespace

Store::Store(const QString &path)
{
    // Each connection is used by one thread at a time (see the header), so SQLite need not
    // take its lock around every call: a listing makes thousands of them.
    const int code = sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        SqlStatement::check(m_db, code);
        // SQLite makes its journal files with the database's own mode.
        for (const char *suffix : {"", "-wal", "-shm"})
            Paths::makeFilePrivate(path + QLatin1String(suffix));
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, busyTimeoutMs);
        addSearchFunctions(m_db, m_searchHits);
        createSchema();
        runScript(m_db, StoreSql::termList);
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

Store::~Store()
{
    sqlite3_close(m_db);
}

QString Store::path() const
{
    return QString::fromUtf8(sqlite3_db_filename(m_db, "main"));
}

Store::Lookup::Lookup(const QString &path)
{
    const int code = sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        SqlStatement::check(m_db, code);
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, busyTimeoutMs);
        addSearchFunctions(m_db, m_searchHits);
        runScript(m_db, StoreSql::termList);
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

Store::Lookup::~Lookup()
{
    sqlite3_close(m_db);
}

QList<Store::Hit> Store::Lookup::search(const QString &query, int limit)
{
    return searchOn(m_db, query, limit);
}

namespace {

QHash<QString, Store::Size> sizesOn(sqlite3 *db)
{
    // An estimate in characters from two grouped queries, instead of measuring the file:
    // every row counts its texts plus 64, every body its HTML and attachment JSON.
    QHash<QString, Store::Size> sizes;
    SqlStatement rows(db, "SELECT account, count(*), sum(length(subject) + length(snippet) + length(from_name) + "
                          "length(from_email) + length(to_addr) + 64) FROM mail GROUP BY account");
    while (rows.next())
        sizes[rows.text(0)] = {rows.integer(1), 0, rows.integer(2)};
    SqlStatement bodies(db, "SELECT account, count(*), sum(length(html) + length(files)) FROM body GROUP BY account");
    while (bodies.next()) {
        Store::Size &size = sizes[bodies.text(0)];
        size.opened = bodies.integer(1);
        size.bytes += bodies.integer(2);
    }
    return sizes;
}

} // namespace

QHash<QString, Store::Size> Store::Lookup::cacheSizes()
{
    return sizesOn(m_db);
}

QSet<QString> Store::Lookup::withAttachments()
{
    return attachmentsOn(m_db);
}

void Store::Lookup::interrupt()
{
    sqlite3_interrupt(m_db);
}

void Store::createSchema()
{
    // Write-ahead logging lets the window and the --mcp server read while the other
    // writes. The journal mode cannot change inside a transaction, so it goes first.
    // Switching a new file needs it to itself for a moment, and SQLite answers "busy"
    // at once rather than wait when another process is creating the same file: try
    // again for as long as the busy timeout would have waited.
    QDeadlineTimer deadline(busyTimeoutMs);
    for (;;) {
        try {
            runScript(m_db, "PRAGMA journal_mode=WAL;");
            break;
        } catch (const StoreError &error) {
            if ((error.code() & 0xff) != SQLITE_BUSY || deadline.hasExpired())
                throw;
            QThread::msleep(10);
        }
    }

    // One transaction, taken with the write lock: two processes opening a new or older
    // cache at once cannot both add a column or both fill the index.
    SqlTransaction transaction(m_db);
    runScript(m_db, tablesScript);
    for (const Migration &migration : migrations) {
        SqlStatement has(m_db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
        has.bind(QString::fromLatin1(migration.table), QString::fromLatin1(migration.column));
        if (!has.next())
            runScript(m_db, migration.statement);
    }
    runScript(m_db, "CREATE VIRTUAL TABLE IF NOT EXISTS mail_fts USING fts5(subject, snippet, sender, to_addr, body)");
    // A reply's parent is found by its Message-ID (Store::threadsOf); only rows that keep
    // one are in this index. Made on an older cache at its first open.
    runScript(m_db, "CREATE INDEX IF NOT EXISTS mail_message_id ON mail (account, message_id) WHERE message_id <> ''");
    // An IMAP row's id is "uid|folder": one folder's rows are found without reading all.
    runScript(m_db, "CREATE INDEX IF NOT EXISTS mail_folder ON mail (account, " STORE_FOLDER_OF_ID ")");
    // Drafts are dropped at every start: this index holds them alone, so that takes a
    // few pages rather than a read of every row. Made on an older cache at its first
    // open, which reads every row once.
    runScript(m_db, StoreSql::draftIndex);
    fillSearch();
    transaction.commit();
}

// An index with any entry is left alone; an empty one (an older cache, or one whose
// index was dropped) is filled from every row and every stored body. Runs inside the
// opening transaction.
void Store::fillSearch()
{
    // Asked as "is there one" rather than counted: counting reads the whole index, on
    // every open.
    SqlStatement any(m_db, "SELECT 1 FROM mail_fts LIMIT 1");
    if (any.next())
        return;

    struct StoredBody {
        QString account, id, html;
    };
    QList<StoredBody> bodies;
    SqlStatement read(m_db, "SELECT account, id, html FROM body");
    while (read.next())
        bodies.append({read.text(0), read.text(1), read.text(2)});

    runScript(m_db,
              "INSERT INTO mail_fts (rowid, subject, snippet, sender, to_addr, body) "
              "SELECT rowid, subject, snippet, from_name || ' ' || from_email, to_addr, '' FROM mail");
    for (const StoredBody &body : bodies)
        setSearchBody(body.html, body.account, body.id);
}

// ---- message rows ----

namespace {

// The rows a query of STORE_ROW_COLUMNS gives.
// `expected`: room made up front, so a long list is not moved as it grows.
QList<Mail> readRows(SqlStatement &query, qsizetype expected = 0)
{
    QList<Mail> rows;
    rows.reserve(expected);
    TextPool pool;
    while (query.next()) {
        // Filled where it lies in the list: no moved-from row to build and destroy.
        Mail &mail = rows.emplace_back();
        mail.account = pool.text(TextPool::Account, query.view(0));
        mail.gid = query.text(1);
        mail.thread = query.text(2);
        mail.fromName = query.text(3);
        mail.fromEmail = query.text(4);
        mail.subject = query.text(5);
        mail.snippet = MIMEParse::cleanSnippet(query.text(6));
        mail.date = Epoch::fromUnix(query.real(7));
        mail.labels = pool.labels(query.view(8));
        mail.category = pool.text(TextPool::Category, query.view(9));
        mail.needsReply = query.integer(10) != 0;
        mail.to = pool.text(TextPool::To, query.view(11));
        mail.cc = pool.text(TextPool::Cc, query.view(12));
        mail.replyTo = query.text(13);
    }
    if (rows.size() < rows.capacity() / 2)
        rows.squeeze(); // a short list keeps no room it will never use
    return rows;
}

QList<Mail> newestOn(sqlite3 *db, int limit)
{
    SqlStatement query(db, StoreSql::newest);
    query.bind(limit);
    // Room up front for a list's worth; a larger limit reads everything, of unknown size.
    constexpr int roomUpFront = 10000;
    return readRows(query, std::clamp(limit, 0, roomUpFront));
}

} // namespace

std::pair<qint64, qint64> Store::revision()
{
    SqlStatement version(m_db, "PRAGMA data_version");
    const qint64 outside = version.next() ? version.integer(0) : 0;
    return {outside, sqlite3_total_changes64(m_db)};
}

QList<Mail> Store::all(int limit)
{
    return newestOn(m_db, limit);
}

QList<Mail> Store::Lookup::all(int limit)
{
    return newestOn(m_db, limit);
}

namespace {

// The rows named by a JSON array of rowids, newest first, at most `limit`.
QList<Mail> rowsByRowid(sqlite3 *db, const QByteArray &rowids, int limit)
{
    SqlStatement statement(db, StoreSql::searchRows);
    statement.bind(QString::fromLatin1(rowids), limit);
    return readRows(statement);
}

// `match` with each of its pieces that is a word of letters and digits taken as a prefix
// ("word"*, after a column's name or not) written as the index's own terms that begin
// with the word, joined by OR: for a range of rowids the index then seeks within those
// terms' lists, where a prefix makes it merge the whole lists of its terms first. None
// when a piece is of another form, or a word begins no term or too many to name.
std::optional<QString> namedTerms(sqlite3 *db, const QString &match)
{
    static const QRegularExpression piece(QStringLiteral(R"re((?:([a-z_]+) : )?"([A-Za-z0-9]+)"\*)re"));
    constexpr int mostTerms = 32;
    QStringList groups;
    qsizetype at = 0;
    for (const QRegularExpressionMatch &found : piece.globalMatch(match)) {
        if (found.capturedStart() != at + (groups.isEmpty() ? 0 : 1) || (!groups.isEmpty() && match[at] != u' '))
            return std::nullopt;
        at = found.capturedEnd();
        // The index keeps its terms folded: these words only in case.
        const QString word = found.captured(2).toLower();
        QString after = word;
        after.back() = QChar(after.back().unicode() + 1); // the first text past every term beginning with the word
        SqlStatement next(db, StoreSql::nextTerm);
        QStringList terms;
        QString from = word;
        for (;;) {
            next.bind(from, after);
            if (!next.next())
                break;
            QString term = next.text(0);
            if (terms.size() == mostTerms)
                return std::nullopt;
            from = term + QChar(1); // past this term: no term holds a control character
            terms.append(u'"' + term.replace(u'"', QStringLiteral("\"\"")) + u'"');
            next.reset();
        }
        if (terms.isEmpty())
            return std::nullopt; // nothing matches: the whole match says so as quickly
        const QString column = found.captured(1);
        groups.append((column.isEmpty() ? QString() : column + QStringLiteral(" : ")) + u'(' + terms.join(QStringLiteral(" OR ")) + u')');
    }
    if (groups.isEmpty() || at != match.size())
        return std::nullopt;
    return groups.join(QStringLiteral(" AND "));
}

// Runs a statement of search_keep() over the index's matches: `hits` then holds their
// rowids in order, as search_hit() and the searches below rely on.
void keepMatches(SqlStatement &matches, std::vector<qint64> &hits)
{
    matches.run();
    // The index gives its matches in rowid order; this only makes sure of it.
    if (!std::is_sorted(hits.begin(), hits.end()))
        std::sort(hits.begin(), hits.end());
}

// searchRowsOn()'s rows when the newest few rows already hold `limit` matches, as they do
// when the words are common; none when they do not. The index then reads only the part of
// its lists between those rows' rowids, not the tens of thousands of matches it holds
// (most of a search's time). Mail is mostly stored as it comes, so that part is small; when
// it is not, the whole match is read at once instead.
// `rows`: about the number of rows in the cache.
std::optional<QList<Mail>> newestMatches(sqlite3 *db, std::vector<qint64> &hits, const QString &query, int limit, qint64 rows)
{
    // Enough for a limit's worth when one row in four matches.
    constexpr qint64 rowsPerMatch = 4;
    if (limit <= 0)
        return std::nullopt;
    SqlStatement newest(db, StoreSql::newestRowids);
    newest.bind(limit * rowsPerMatch);
    std::vector<qint64> window;
    while (newest.next())
        window.push_back(newest.integer(0));
    if (window.size() < size_t(limit) * rowsPerMatch)
        return std::nullopt; // the whole cache: read its matches at once
    const auto [low, high] = std::minmax_element(window.begin(), window.end());
    if ((*high - *low) * 2 > rows)
        return std::nullopt;
    SqlStatement matches(db, StoreSql::searchMatchesBetween);
    matches.bind(query, *low, *high);
    keepMatches(matches, hits);
    QByteArray rowids = "[";
    int kept = 0;
    for (const qint64 rowid : window) {
        if (!std::binary_search(hits.begin(), hits.end(), rowid))
            continue;
        rowids += QByteArray::number(rowid) + ',';
        if (++kept == limit)
            break;
    }
    hits.clear();
    if (kept < limit)
        return std::nullopt;
    rowids.back() = ']';
    return rowsByRowid(db, rowids, limit);
}

// The rows whose index entry matches `query`, newest first, at most `limit`, read on `db`,
// whose search_keep() and search_hit() functions hold their matches in `hits`.
QList<Mail> searchRowsOn(sqlite3 *db, std::vector<qint64> &hits, const QString &query, int limit)
{
    if (query.isEmpty())
        return {};
    // The matches go when the read ends, however it ends: a long list is not kept in
    // memory until the next search.
    const auto clear = qScopeGuard([&hits] { hits = {}; });
    try {
        // Named terms are quicker for the whole index too: merging the lists of a begun
        // word's terms copies them first.
        const QString match = namedTerms(db, query).value_or(query);
        SqlStatement about(db, StoreSql::rowsAbout);
        const qint64 rows = about.next() ? about.integer(0) : 0;
        if (std::optional<QList<Mail>> newest = newestMatches(db, hits, match, limit, rows))
            return *std::move(newest);
        // Kept in memory: writing tens of thousands of rowids to a table only to read them
        // back took twice as long as the match itself.
        SqlStatement matches(db, StoreSql::searchMatches);
        matches.bind(match);
        keepMatches(matches, hits);
        if (hits.empty())
            return {};
        const double found = double(hits.size());
        // Walking by date passes about rows / matches rows for each one kept, and a step
        // of the walk costs about a quarter of reading a matching row back: walk when that
        // is the cheaper of the two. Common words match tens of thousands of rows.
        if (found > limit && double(rows) * limit / found < 4.0 * found) {
            SqlStatement statement(db, StoreSql::searchRowsByDate);
            statement.bind(limit);
            return readRows(statement);
        }
        QByteArray rowids = "[";
        for (const qint64 rowid : hits)
            rowids += QByteArray::number(rowid) + ',';
        rowids.back() = ']';
        return rowsByRowid(db, rowids, limit);
    } catch (const StoreError &error) {
        // As search(): a query FTS5 cannot parse only means nothing matches.
        if ((error.code() & 0xff) != SQLITE_ERROR)
            throw;
        return {};
    }
}

} // namespace

QList<Mail> Store::searchRows(const QString &query, int limit)
{
    return searchRowsOn(m_db, m_searchHits, query, limit);
}

QList<Mail> Store::Lookup::searchRows(const QString &query, int limit)
{
    // The match and the rows it names are read from one snapshot: the store's owner may
    // write between them.
    runScript(m_db, "BEGIN");
    const auto end = qScopeGuard([this] { sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr); });
    return searchRowsOn(m_db, m_searchHits, query, limit);
}

std::optional<Mail> Store::row(const QString &account, const QString &id)
{
    SqlStatement query(m_db, StoreSql::oneRow);
    query.bind(account, id);
    const QList<Mail> rows = readRows(query);
    return rows.isEmpty() ? std::nullopt : std::optional(rows.front());
}

QHash<QString, QString> Store::threadsOf(const QString &account, const QStringList &messageIds)
{
    QHash<QString, QString> threads;
    if (messageIds.isEmpty())
        return threads;
    SqlStatement query(m_db, "SELECT message_id, thread FROM mail WHERE account = ? AND message_id <> ''"
                             " AND message_id IN (SELECT value FROM json_each(?))");
    query.bind(account, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(messageIds)).toJson(QJsonDocument::Compact)));
    while (query.next())
        threads.insert(query.text(0), query.text(1)); // the same message in two folders: one conversation
    return threads;
}

QList<Mail> Store::folderRows(const QString &account, const QString &folder)
{
    SqlStatement query(m_db, StoreSql::folderRows);
    query.bind(account, folder);
    return readRows(query);
}

void Store::upsert(const QList<Mail> &mails)
{
    SqlTransaction transaction(m_db);
    writeRows(mails);
    transaction.commit();
}

void Store::writeRows(const QList<Mail> &mails, const QList<bool> &snippetsFollow)
{
    SqlStatement row(m_db, StoreSql::upsertRow);
    SqlStatement written(m_db, StoreSql::rowEntry);
    // An index entry that exists is rewritten and keeps its body text, so an opened
    // message stays findable by its body's words; a missing one is made with no body.
    // (Two plain statements: copying the row into the index with INSERT … SELECT, and
    // looking its old body up inside it, cost three times as much per row.)
    SqlStatement update(m_db, StoreSql::updateIndex);
    SqlStatement insert(m_db, StoreSql::insertIndex);
    for (qsizetype at = 0; at < mails.size(); ++at) {
        const Mail &mail = mails[at];
        row.reset();
        row.bind(mail.account, mail.gid, mail.thread, mail.fromName, mail.fromEmail, mail.subject, mail.snippet,
                 seconds(mail.date), labelText(mail.labels), mail.to, mail.cc, mail.replyTo, mail.messageId);
        // SQLite sets the last inserted rowid on an insert only, not when the upsert updates.
        sqlite3_set_last_insert_rowid(m_db, 0);
        row.run();
        const bool snippetFollows = at < snippetsFollow.size() && snippetsFollow[at] && mail.snippet.isEmpty();
        // A new row has no index entry (a row leaves with its own), and one whose snippet
        // is on its way gets it with the snippet: nothing to read back or rewrite.
        if (snippetFollows && sqlite3_last_insert_rowid(m_db) != 0)
            continue;
        written.bind(mail.account, mail.gid);
        if (!written.next())
            throw StoreError(SQLITE_INTERNAL, QStringLiteral("a written row did not come back"));
        update.reset();
        update.bindColumn(1, written, 1).bindColumn(2, written, 2).bindColumn(3, written, 3).bindColumn(4, written, 4);
        update.bindColumn(5, written, 0);
        update.run();
        if (update.changes() == 0 && !snippetFollows)
            insertEntry(insert, written);
        written.reset(); // no read stays open on the rows the next upsert writes
    }
}

Mail Store::asRead(Mail written)
{
    written.snippet = MIMEParse::cleanSnippet(written.snippet);
    written.messageId.clear();
    written.bulk.reset();
    written.date = Epoch::fromUnix(seconds(written.date));
    return written;
}

Mail Store::merged(Mail stored, const Mail &written)
{
    stored.labels = written.labels;
    stored.snippet = written.snippet;
    stored.subject = written.subject;
    if (!written.to.isEmpty())
        stored.to = written.to;
    if (!written.cc.isEmpty())
        stored.cc = written.cc;
    if (!written.replyTo.isEmpty())
        stored.replyTo = written.replyTo;
    return stored;
}

void Store::setSnippets(const QString &account, const QList<std::pair<QString, QString>> &snippets)
{
    SqlTransaction transaction(m_db);
    writeSnippets(account, snippets);
    transaction.commit();
}

void Store::writeSnippets(const QString &account, const QList<std::pair<QString, QString>> &snippets)
{
    // The row is read back by a second statement, not with RETURNING: see StoreSql::upsertRow
    // (a savepoint per row, and an index segment per row).
    SqlStatement set(m_db, "UPDATE mail SET snippet = ? WHERE account = ? AND id = ?");
    SqlStatement row(m_db, StoreSql::rowEntry);
    SqlStatement update(m_db, "UPDATE mail_fts SET snippet = ? WHERE rowid = ?");
    SqlStatement insert(m_db, StoreSql::insertIndex);
    for (const auto &[id, snippet] : snippets) {
        set.reset();
        set.bind(snippet, account, id);
        set.run();
        if (set.changes() == 0)
            continue;
        row.bind(account, id);
        if (row.next()) {
            update.reset();
            update.bind(snippet).bindColumn(2, row, 0);
            update.run();
            if (update.changes() == 0) // a row written while its snippet was on its way
                insertEntry(insert, row);
        }
        row.reset(); // no read stays open on the rows the next update writes
    }
}

void Store::write(const Writes &writes)
{
    SqlTransaction transaction(m_db);
    writeRows(writes.rows, writes.snippetsFollow);
    for (const auto &[account, snippets] : writes.snippets)
        writeSnippets(account, snippets);
    for (const auto &[position, key] : writes.positions)
        setHistory(position, key);
    transaction.commit();
}

QList<Store::Hit> Store::search(const QString &query, int limit)
{
    return searchOn(m_db, query, limit);
}

void Store::deleteMessages(const QString &account, const QStringList &ids)
{
    SqlTransaction transaction(m_db);
    dropRows(account, ids);
    transaction.commit();
}

void Store::replace(const QString &account, const QStringList &dropped, const QList<Mail> &rows)
{
    SqlTransaction transaction(m_db);
    dropRows(account, dropped);
    writeRows(rows);
    transaction.commit();
}

void Store::dropRows(const QString &account, const QStringList &ids)
{
    // The index entry goes first: it is found through the mail row's rowid. The body and
    // suggestion go too, so a reused IMAP UID never opens the old message's body.
    SqlStatement statements[] = {
        {m_db, "DELETE FROM mail_fts WHERE rowid IN (SELECT rowid FROM mail WHERE account = ? AND id = ?)"},
        {m_db, "DELETE FROM mail WHERE account = ? AND id = ?"},
        {m_db, "DELETE FROM body WHERE account = ? AND id = ?"},
        {m_db, "DELETE FROM suggestion WHERE account = ? AND id = ?"},
    };
    for (const QString &id : ids) {
        for (SqlStatement &statement : statements) {
            statement.reset();
            statement.bind(account, id);
            statement.run();
        }
    }
}

void Store::remove(const QString &account)
{
    // Every test here is an exact text comparison: an address holding "_" or "%" is no
    // pattern, and "ob@x.com" never reaches "bob@x.com"'s data.
    SqlTransaction transaction(m_db);
    run(m_db, "DELETE FROM mail_fts WHERE rowid IN (SELECT rowid FROM mail WHERE account = ?)", account);
    // Summaries and task lists: "summary|" or "tasks|", the account, "/", …
    run(m_db, "DELETE FROM ai WHERE instr(key, ?) > 0", QLatin1Char('|') + account + QLatin1Char('/'));
    // Saved chats cite messages as JSON texts that begin with the account and "/".
    run(m_db, "DELETE FROM chat WHERE instr(data, ?) > 0", QLatin1Char('"') + account + QLatin1Char('/'));
    run(m_db, "DELETE FROM mail WHERE account = ?", account);
    // The account's own position and every IMAP folder position ("account|folder").
    run(m_db, "DELETE FROM sync WHERE account = ? OR instr(account, ?) = 1", account, account + QLatin1Char('|'));
    // Briefings name the messages they cite as "account/gid" in free text.
    QStringList briefings;
    SqlStatement read(m_db, "SELECT key, text FROM ai WHERE substr(key, 1, 9) = 'briefing|'");
    while (read.next())
        if (cites(read.text(1), account))
            briefings.append(read.text(0));
    for (const QString &key : briefings)
        run(m_db, "DELETE FROM ai WHERE key = ?", key);
    run(m_db, "DELETE FROM body WHERE account = ?", account);
    run(m_db, "DELETE FROM suggestion WHERE account = ?", account);
    transaction.commit();
}

void Store::dropDrafts()
{
    SqlTransaction transaction(m_db);
    runScript(m_db, StoreSql::dropDrafts);
    transaction.commit();
}

QStringList Store::missingTo(const QString &account, int limit)
{
    SqlStatement query(m_db, "SELECT id FROM mail WHERE account = ? AND " STORE_HAS_LABEL("labels", "SENT")
                             " AND (to_addr IS NULL OR to_addr = '') ORDER BY date DESC LIMIT ?");
    query.bind(account, limit);
    QStringList ids;
    while (query.next())
        ids.append(query.text(0));
    return ids;
}

void Store::setCategory(const QString &category, bool needsReply, const Mail &mail)
{
    run(m_db, "UPDATE mail SET category = ?, needs_reply = ? WHERE account = ? AND id = ?", category, needsReply ? 1 : 0,
        mail.account, mail.gid);
}

void Store::setCategory(const QString &category, const Mail &mail)
{
    run(m_db, "UPDATE mail SET category = ? WHERE account = ? AND id = ?", category, mail.account, mail.gid);
}

// ---- sync positions ----

std::optional<QString> Store::history(const QString &key)
{
    return lastText(m_db, "SELECT history FROM sync WHERE account = ?", key);
}

void Store::setHistory(const std::optional<QString> &position, const QString &key)
{
    run(m_db, "INSERT INTO sync (account, history) VALUES (?, ?) ON CONFLICT (account) DO UPDATE SET history = excluded.history",
        key, position);
}

// ---- the searchable body text ----

QString Store::searchText(const QString &html)
{
    return leftGraphemes(collapseWhiteSpace(MIMEParse::stripTags(html)), searchTextLimit);
}

void Store::setSearchBody(const QString &html, const QString &account, const QString &id)
{
    const QString text = searchText(html);
    run(m_db, StoreSql::setSearchBody, text, account, id);
    // A row whose snippet is still on its way has no entry yet: it is made now, with the
    // body, and the snippet goes into it when it comes.
    if (sqlite3_changes(m_db) == 0)
        run(m_db,
            "INSERT INTO mail_fts (body, rowid, subject, snippet, sender, to_addr) "
            "SELECT ?, rowid, subject, snippet, from_name || ' ' || from_email, to_addr FROM mail WHERE account = ? AND id = ?",
            text, account, id);
}

// ---- opened bodies ----

void Store::saveBody(const Opened &opened, const QString &account, const QString &id)
{
    const QString files = QString::fromUtf8(QJsonDocument(Attachment::toJson(opened.attachments)).toJson(QJsonDocument::Compact));
    SqlTransaction transaction(m_db);
    run(m_db, "INSERT OR REPLACE INTO body (account, id, html, files, saved, unsub, unsub_post, ics) VALUES (?,?,?,?,?,?,?,?)",
        account, id, opened.html, files, now(), opened.unsubscribe, opened.unsubscribePost, opened.ics);
    // Without a mail row this changes nothing: the body's words wait for the next save,
    // or for an open that rebuilds an empty index.
    setSearchBody(opened.html, account, id);
    // The index keeps the words of trimmed bodies.
    keepNewest(m_db, bodyRetention);
    transaction.commit();
}

namespace {

std::optional<Opened> bodyOn(sqlite3 *db, const QString &account, const QString &id)
{
    SqlStatement query(db, "SELECT html, files, unsub, unsub_post, ics FROM body WHERE account = ? AND id = ?");
    query.bind(account, id);
    std::optional<Opened> opened;
    while (query.next()) {
        Opened found;
        found.html = query.text(0);
        // An attachment list that cannot be read leaves the body readable, without them.
        found.attachments = Attachment::listFromJson(QJsonDocument::fromJson(query.bytes(1)).array()).value_or(QList<Attachment>());
        found.unsubscribe = query.text(2);
        found.unsubscribePost = query.text(3);
        found.ics = query.text(4);
        opened = found;
    }
    return opened;
}

} // namespace

std::optional<Opened> Store::body(const QString &account, const QString &id)
{
    return bodyOn(m_db, account, id);
}

std::optional<Opened> Store::Lookup::body(const QString &account, const QString &id)
{
    return bodyOn(m_db, account, id);
}

qint64 Store::bodyBytes(const QString &account, const QString &id)
{
    SqlStatement query(m_db, "SELECT rowid FROM body WHERE account = ? AND id = ?");
    query.bind(account, id);
    if (!query.next())
        return -1;
    // Through a blob handle: its size is known without reading the text.
    sqlite3_blob *blob = nullptr;
    if (sqlite3_blob_open(m_db, "main", "body", "html", query.integer(0), 0, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return -1;
    }
    const qint64 bytes = sqlite3_blob_bytes(blob);
    sqlite3_blob_close(blob);
    return bytes;
}

QSet<QString> Store::withAttachments()
{
    return attachmentsOn(m_db);
}

void Store::pruneBodies(const QDateTime &before)
{
    // By the message's date, not the time its body was saved; a body whose row is gone
    // has no date and stays.
    run(m_db, "DELETE FROM body WHERE rowid IN (SELECT b.rowid FROM body b JOIN mail m ON m.account = b.account AND m.id = b.id "
              "WHERE m.date < ?)",
        seconds(before));
}

void Store::clearBodies(const QString &account)
{
    SqlTransaction transaction(m_db);
    run(m_db, "DELETE FROM body WHERE account = ?", account);
    run(m_db, "DELETE FROM suggestion WHERE account = ?", account);
    transaction.commit();
}

QHash<QString, Store::Size> Store::cacheSizes()
{
    return sizesOn(m_db);
}

// ---- AI reply suggestions and results ----

std::optional<QString> Store::suggestion(const QString &account, const QString &id)
{
    return lastText(m_db, "SELECT text FROM suggestion WHERE account = ? AND id = ?", account, id);
}

void Store::saveSuggestion(const QString &text, const QString &account, const QString &id)
{
    run(m_db, "INSERT OR REPLACE INTO suggestion (account, id, text) VALUES (?,?,?)", account, id, text);
}

std::optional<QString> Store::aiText(const QString &key)
{
    return lastText(m_db, "SELECT text FROM ai WHERE key = ?", key);
}

void Store::saveAI(const QString &text, const QString &key)
{
    SqlTransaction transaction(m_db);
    run(m_db, "INSERT OR REPLACE INTO ai (key, text, saved) VALUES (?,?,?)", key, text, now());
    keepNewest(m_db, aiRetention);
    transaction.commit();
}

// ---- Ask conversations, meetings, timed items ----
// Their records travel as bytes and are stored as text: bytes that are not UTF-8 are
// stored with replacement characters (JSON always is UTF-8, so it comes back unchanged).

QList<QByteArray> Store::chats()
{
    return allBytes(m_db, "SELECT data FROM chat ORDER BY saved DESC, rowid DESC");
}

void Store::saveChat(const QByteArray &data, const QString &id)
{
    SqlTransaction transaction(m_db);
    run(m_db, "INSERT OR REPLACE INTO chat (id, data, saved) VALUES (?,?,?)", id, QString::fromUtf8(data), now());
    keepNewest(m_db, chatRetention);
    transaction.commit();
}

std::optional<QByteArray> Store::meeting(const QString &event)
{
    const std::optional<QString> data = lastText(m_db, "SELECT data FROM meeting WHERE event = ?", event);
    return data ? std::optional<QByteArray>(data->toUtf8()) : std::nullopt;
}

void Store::setMeeting(const QString &event, const std::optional<QByteArray> &data)
{
    if (data)
        run(m_db, "INSERT OR REPLACE INTO meeting (event, data) VALUES (?,?)", event, QString::fromUtf8(*data));
    else
        run(m_db, "DELETE FROM meeting WHERE event = ?", event);
}

QList<QByteArray> Store::timed(const QString &kind)
{
    return allBytes(m_db, "SELECT data FROM timed WHERE kind = ? ORDER BY at", kind);
}

QList<Store::TimedRow> Store::timedRows(const QString &kind)
{
    SqlStatement query(m_db, "SELECT key, at, data FROM timed WHERE kind = ? ORDER BY at");
    query.bind(kind);
    QList<TimedRow> rows;
    while (query.next())
        rows.append({query.text(0), Epoch::fromUnix(query.real(1)), query.bytes(2)});
    return rows;
}

void Store::setTimed(const QString &kind, const QList<TimedRow> &rows)
{
    // One transaction: the other process never sees a kind half written.
    SqlTransaction transaction(m_db);
    run(m_db, "DELETE FROM timed WHERE kind = ?", kind);
    SqlStatement insert(m_db, "INSERT OR REPLACE INTO timed (kind, key, at, data) VALUES (?,?,?,?)");
    for (const TimedRow &row : rows) {
        insert.reset();
        insert.bind(kind, row.key, seconds(row.at), QString::fromUtf8(row.data));
        insert.run();
    }
    transaction.commit();
}
