#include "model/Store.h"

#include "model/Epoch.h"
#include "model/SqlStatement.h"
#include "model/StoreError.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>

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
};

// A label test on the space-joined label text that matches whole labels only, case
// sensitively: " DRAFT " is found in " Drafts-2024 DRAFT " but not in " Drafts-2024 ".
#define HAS_LABEL(column, label) "instr(' ' || coalesce(" column ", '') || ' ', ' " label " ') > 0"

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

QSet<QString> labelSet(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QSet<QString>(parts.begin(), parts.end());
}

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
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int count = 0; count < limit; ++count)
        if (finder.toNextBoundary() < 0)
            return text;
    return text.left(finder.position());
}

// TEMPORARY stand-ins for the MIME reader's stripTags and cleanSnippet, until it lands.
namespace MIMEParse {
QString stripTags(const QString &html)
{
    static const QRegularExpression style(QStringLiteral("<style[^>]*>[\\s\\S]*?</style>"));
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    QString text = html;
    text.replace(style, QStringLiteral(" ")).replace(tag, QStringLiteral(" "));
    return text.replace(QLatin1String("&nbsp;"), QLatin1String(" "))
        .replace(QLatin1String("&amp;"), QLatin1String("&"))
        .replace(QLatin1String("&#39;"), QLatin1String("'"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""));
}
QString cleanSnippet(const QString &text);
} // namespace MIMEParse

QString collapseWhiteSpace(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool gap = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            gap = !out.isEmpty();
            continue;
        }
        if (gap)
            out += QLatin1Char(' ');
        gap = false;
        out += c;
    }
    return out;
}

} // namespace

QString MIMEParse::cleanSnippet(const QString &text)
{
    QString visible = text;
    for (const char16_t c : {u'\u034F', u'\u200B', u'\u200C', u'\u200D', u'\u2060', u'\uFEFF', u'\u00AD', u'\u180E'})
        visible.remove(QChar(c));
    return collapseWhiteSpace(visible);
}

// ---- opening ----

QString Store::folder()
{
    const QString path = Paths::dataDir();
    if (!QDir().mkpath(path))
        throw StoreError(SQLITE_CANTOPEN, QStringLiteral("the folder %1 could not be created").arg(path));
    return path;
}

Store::Store(const QString &path)
{
    const int code = sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    try {
        SqlStatement::check(m_db, code);
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, busyTimeoutMs);
        createSchema();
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
    fillSearch();
    transaction.commit();
}

// An index with any entry is left alone; an empty one (an older cache, or one whose
// index was dropped) is filled from every row and every stored body. Runs inside the
// opening transaction.
void Store::fillSearch()
{
    SqlStatement count(m_db, "SELECT count(*) FROM mail_fts");
    if (count.next() && count.integer(0) > 0)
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

QList<Mail> Store::all(int limit)
{
    SqlStatement query(m_db,
                       "SELECT account, id, thread, from_name, from_email, subject, snippet, date, labels, category, "
                       "needs_reply, to_addr, cc_addr FROM mail ORDER BY date DESC LIMIT ?");
    query.bind(limit);
    QList<Mail> rows;
    while (query.next()) {
        Mail mail;
        mail.account = query.text(0);
        mail.gid = query.text(1);
        mail.thread = query.text(2);
        mail.fromName = query.text(3);
        mail.fromEmail = query.text(4);
        mail.subject = query.text(5);
        mail.snippet = MIMEParse::cleanSnippet(query.text(6));
        mail.date = Epoch::fromUnix(query.real(7));
        mail.labels = labelSet(query.text(8));
        mail.category = query.text(9);
        mail.needsReply = query.integer(10) != 0;
        mail.to = query.text(11);
        mail.cc = query.text(12);
        rows.append(mail);
    }
    return rows;
}

void Store::upsert(const QList<Mail> &mails)
{
    SqlTransaction transaction(m_db);
    // The row as it now stands comes back from the write, for its index entry.
    SqlStatement row(m_db,
                     "INSERT INTO mail (account, id, thread, from_name, from_email, subject, snippet, date, labels, to_addr, cc_addr) "
                     "VALUES (?,?,?,?,?,?,?,?,?,?,?)\n"
                     "ON CONFLICT (account, id) DO UPDATE SET labels = excluded.labels, snippet = excluded.snippet, subject = excluded.subject,\n"
                     "  to_addr = CASE WHEN excluded.to_addr <> '' THEN excluded.to_addr ELSE mail.to_addr END,\n"
                     "  cc_addr = CASE WHEN excluded.cc_addr <> '' THEN excluded.cc_addr ELSE mail.cc_addr END\n"
                     "RETURNING rowid, subject, snippet, from_name || ' ' || from_email, to_addr");
    // An index entry that exists is rewritten and keeps its body text, so an opened
    // message stays findable by its body's words; a missing one is made with no body.
    // (Two plain statements: copying the row into the index with INSERT … SELECT, and
    // looking its old body up inside it, cost three times as much per row.)
    SqlStatement update(m_db, "UPDATE mail_fts SET subject = ?, snippet = ?, sender = ?, to_addr = ? WHERE rowid = ?");
    SqlStatement insert(m_db, "INSERT INTO mail_fts (rowid, subject, snippet, sender, to_addr, body) VALUES (?,?,?,?,?,'')");
    for (const Mail &mail : mails) {
        row.reset();
        row.bind(mail.account, mail.gid, mail.thread, mail.fromName, mail.fromEmail, mail.subject, mail.snippet,
                 seconds(mail.date), labelText(mail.labels), mail.to, mail.cc);
        if (!row.next())
            throw StoreError(SQLITE_INTERNAL, QStringLiteral("a written row did not come back"));
        update.reset();
        update.bindColumn(1, row, 1).bindColumn(2, row, 2).bindColumn(3, row, 3).bindColumn(4, row, 4).bindColumn(5, row, 0);
        update.run();
        if (update.changes() == 0) {
            insert.reset();
            insert.bindColumn(1, row, 0).bindColumn(2, row, 1).bindColumn(3, row, 2).bindColumn(4, row, 3).bindColumn(5, row, 4);
            insert.run();
        }
        row.run();
    }
    transaction.commit();
}

QList<Store::Hit> Store::search(const QString &query, int limit)
{
    if (query.isEmpty())
        return {};
    SqlStatement statement(m_db,
                           "SELECT m.account, m.id, mail_fts.body FROM mail_fts JOIN mail m ON m.rowid = mail_fts.rowid\n"
                           "WHERE mail_fts MATCH ? AND NOT " HAS_LABEL("m.labels", "TRASH") " AND NOT " HAS_LABEL("m.labels", "SPAM") "\n"
                           "ORDER BY bm25(mail_fts, 4.0, 1.0, 2.0, 1.0, 1.0) LIMIT ?");
    statement.bind(query, limit);
    QList<Hit> hits;
    try {
        while (statement.next())
            hits.append({statement.text(0), statement.text(1), statement.text(2)});
    } catch (const StoreError &error) {
        // The query is typed by the user or an outside assistant: FTS5 refuses one it
        // cannot parse with a plain SQLITE_ERROR, and that only means nothing matches.
        // Locks, I/O and damage have codes of their own and still reach the caller.
        if ((error.code() & 0xff) != SQLITE_ERROR)
            throw;
        return {};
    }
    return hits;
}

void Store::deleteMessages(const QString &account, const QStringList &ids)
{
    SqlTransaction transaction(m_db);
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
    transaction.commit();
}

void Store::remove(const QString &account)
{
    const auto run = [this](const char *sql, const auto &...values) {
        SqlStatement statement(m_db, sql);
        statement.bind(values...);
        statement.run();
    };
    // Every test here is an exact text comparison: an address holding "_" or "%" is no
    // pattern, and "ob@x.com" never reaches "bob@x.com"'s data.
    SqlTransaction transaction(m_db);
    run("DELETE FROM mail_fts WHERE rowid IN (SELECT rowid FROM mail WHERE account = ?)", account);
    // Summaries and task lists: "summary|" or "tasks|", the account, "/", …
    run("DELETE FROM ai WHERE instr(key, ?) > 0", QLatin1Char('|') + account + QLatin1Char('/'));
    // Saved chats cite messages as JSON texts that begin with the account and "/".
    run("DELETE FROM chat WHERE instr(data, ?) > 0", QLatin1Char('"') + account + QLatin1Char('/'));
    run("DELETE FROM mail WHERE account = ?", account);
    // The account's own position and every IMAP folder position ("account|folder").
    run("DELETE FROM sync WHERE account = ? OR instr(account, ?) = 1", account, account + QLatin1Char('|'));
    // Briefings name the messages they cite as "account/gid" in free text.
    QStringList briefings;
    SqlStatement read(m_db, "SELECT key, text FROM ai WHERE substr(key, 1, 9) = 'briefing|'");
    while (read.next())
        if (cites(read.text(1), account))
            briefings.append(read.text(0));
    for (const QString &key : briefings)
        run("DELETE FROM ai WHERE key = ?", key);
    run("DELETE FROM body WHERE account = ?", account);
    run("DELETE FROM suggestion WHERE account = ?", account);
    transaction.commit();
}

void Store::dropDrafts()
{
    SqlTransaction transaction(m_db);
    runScript(m_db, "DELETE FROM mail_fts WHERE rowid IN (SELECT rowid FROM mail WHERE " HAS_LABEL("labels", "DRAFT") ");\n"
                    "DELETE FROM mail WHERE " HAS_LABEL("labels", "DRAFT"));
    transaction.commit();
}

QStringList Store::missingTo(const QString &account, int limit)
{
    SqlStatement query(m_db, "SELECT id FROM mail WHERE account = ? AND " HAS_LABEL("labels", "SENT")
                             " AND (to_addr IS NULL OR to_addr = '') ORDER BY date DESC LIMIT ?");
    query.bind(account, limit);
    QStringList ids;
    while (query.next())
        ids.append(query.text(0));
    return ids;
}

void Store::setCategory(const QString &category, bool needsReply, const Mail &mail)
{
    SqlStatement statement(m_db, "UPDATE mail SET category = ?, needs_reply = ? WHERE account = ? AND id = ?");
    statement.bind(category, needsReply ? 1 : 0, mail.account, mail.gid);
    statement.run();
}

// ---- sync positions ----

std::optional<QString> Store::history(const QString &key)
{
    SqlStatement query(m_db, "SELECT history FROM sync WHERE account = ?");
    query.bind(key);
    std::optional<QString> position;
    while (query.next())
        position = query.text(0);
    return position;
}

void Store::setHistory(const std::optional<QString> &position, const QString &key)
{
    SqlStatement statement(m_db, "INSERT INTO sync (account, history) VALUES (?, ?) "
                                 "ON CONFLICT (account) DO UPDATE SET history = excluded.history");
    statement.bind(key, position);
    statement.run();
}

// ---- the searchable body text ----

QString Store::searchText(const QString &html)
{
    return leftGraphemes(collapseWhiteSpace(MIMEParse::stripTags(html)), searchTextLimit);
}

void Store::setSearchBody(const QString &html, const QString &account, const QString &id)
{
    SqlStatement statement(m_db, "UPDATE mail_fts SET body = ? WHERE rowid = (SELECT rowid FROM mail WHERE account = ? AND id = ?)");
    statement.bind(searchText(html), account, id);
    statement.run();
}

// ---- opened bodies ----

void Store::saveBody(const Opened &opened, const QString &account, const QString &id)
{
    const QString files = QString::fromUtf8(QJsonDocument(Attachment::toJson(opened.attachments)).toJson(QJsonDocument::Compact));
    SqlTransaction transaction(m_db);
    SqlStatement insert(m_db, "INSERT OR REPLACE INTO body (account, id, html, files, saved, unsub, unsub_post, ics) "
                              "VALUES (?,?,?,?,?,?,?,?)");
    insert.bind(account, id, opened.html, files, now(), opened.unsubscribe, opened.unsubscribePost, opened.ics);
    insert.run();
    // Without a mail row this changes nothing: the body's words wait for the next save,
    // or for an open that rebuilds an empty index.
    setSearchBody(opened.html, account, id);
    // The index keeps the words of trimmed bodies.
    keepNewest(m_db, bodyRetention);
    transaction.commit();
}

std::optional<Opened> Store::body(const QString &account, const QString &id)
{
    SqlStatement query(m_db, "SELECT html, files, unsub, unsub_post, ics FROM body WHERE account = ? AND id = ?");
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

QSet<QString> Store::withAttachments()
{
    SqlStatement query(m_db, "SELECT account, id FROM body WHERE files NOT IN ('', '[]')");
    QSet<QString> keys;
    while (query.next())
        keys.insert(query.text(0) + QLatin1Char('/') + query.text(1));
    return keys;
}

void Store::pruneBodies(const QDateTime &before)
{
    // By the message's date, not the time its body was saved; a body whose row is gone
    // has no date and stays.
    SqlStatement statement(m_db, "DELETE FROM body WHERE rowid IN (SELECT b.rowid FROM body b JOIN mail m "
                                 "ON m.account = b.account AND m.id = b.id WHERE m.date < ?)");
    statement.bind(seconds(before));
    statement.run();
}

void Store::clearBodies(const QString &account)
{
    SqlTransaction transaction(m_db);
    for (const char *sql : {"DELETE FROM body WHERE account = ?", "DELETE FROM suggestion WHERE account = ?"}) {
        SqlStatement statement(m_db, sql);
        statement.bind(account);
        statement.run();
    }
    transaction.commit();
}

QHash<QString, Store::Size> Store::cacheSizes()
{
    // An estimate in characters from two grouped queries, instead of measuring the file:
    // every row counts its texts plus 64, every body its HTML and attachment JSON.
    QHash<QString, Size> sizes;
    SqlStatement rows(m_db, "SELECT account, count(*), sum(length(subject) + length(snippet) + length(from_name) + "
                            "length(from_email) + length(to_addr) + 64) FROM mail GROUP BY account");
    while (rows.next())
        sizes[rows.text(0)] = {rows.integer(1), 0, rows.integer(2)};
    SqlStatement bodies(m_db, "SELECT account, count(*), sum(length(html) + length(files)) FROM body GROUP BY account");
    while (bodies.next()) {
        Size &size = sizes[bodies.text(0)];
        size.opened = bodies.integer(1);
        size.bytes += bodies.integer(2);
    }
    return sizes;
}

// ---- AI reply suggestions and results ----

std::optional<QString> Store::suggestion(const QString &account, const QString &id)
{
    SqlStatement query(m_db, "SELECT text FROM suggestion WHERE account = ? AND id = ?");
    query.bind(account, id);
    std::optional<QString> text;
    while (query.next())
        text = query.text(0);
    return text;
}

void Store::saveSuggestion(const QString &text, const QString &account, const QString &id)
{
    SqlStatement statement(m_db, "INSERT OR REPLACE INTO suggestion (account, id, text) VALUES (?,?,?)");
    statement.bind(account, id, text);
    statement.run();
}

std::optional<QString> Store::aiText(const QString &key)
{
    SqlStatement query(m_db, "SELECT text FROM ai WHERE key = ?");
    query.bind(key);
    std::optional<QString> text;
    while (query.next())
        text = query.text(0);
    return text;
}

void Store::saveAI(const QString &text, const QString &key)
{
    SqlTransaction transaction(m_db);
    SqlStatement insert(m_db, "INSERT OR REPLACE INTO ai (key, text, saved) VALUES (?,?,?)");
    insert.bind(key, text, now());
    insert.run();
    keepNewest(m_db, aiRetention);
    transaction.commit();
}

// ---- Ask conversations, meetings, timed items ----
// Their records travel as bytes and are stored as text: bytes that are not UTF-8 are
// stored with replacement characters (JSON always is UTF-8, so it comes back unchanged).

QList<QByteArray> Store::chats()
{
    SqlStatement query(m_db, "SELECT data FROM chat ORDER BY saved DESC, rowid DESC");
    QList<QByteArray> list;
    while (query.next())
        list.append(query.bytes(0));
    return list;
}

void Store::saveChat(const QByteArray &data, const QString &id)
{
    SqlTransaction transaction(m_db);
    SqlStatement insert(m_db, "INSERT OR REPLACE INTO chat (id, data, saved) VALUES (?,?,?)");
    insert.bind(id, QString::fromUtf8(data), now());
    insert.run();
    keepNewest(m_db, chatRetention);
    transaction.commit();
}

std::optional<QByteArray> Store::meeting(const QString &event)
{
    SqlStatement query(m_db, "SELECT data FROM meeting WHERE event = ?");
    query.bind(event);
    std::optional<QByteArray> data;
    while (query.next())
        data = query.bytes(0);
    return data;
}

void Store::setMeeting(const QString &event, const std::optional<QByteArray> &data)
{
    if (!data) {
        SqlStatement statement(m_db, "DELETE FROM meeting WHERE event = ?");
        statement.bind(event);
        statement.run();
        return;
    }
    SqlStatement statement(m_db, "INSERT OR REPLACE INTO meeting (event, data) VALUES (?,?)");
    statement.bind(event, QString::fromUtf8(*data));
    statement.run();
}

QList<QByteArray> Store::timed(const QString &kind)
{
    SqlStatement query(m_db, "SELECT data FROM timed WHERE kind = ? ORDER BY at");
    query.bind(kind);
    QList<QByteArray> list;
    while (query.next())
        list.append(query.bytes(0));
    return list;
}

void Store::setTimed(const QString &kind, const QList<TimedRow> &rows)
{
    // One transaction: the other process never sees a kind half written.
    SqlTransaction transaction(m_db);
    SqlStatement clear(m_db, "DELETE FROM timed WHERE kind = ?");
    clear.bind(kind);
    clear.run();
    SqlStatement insert(m_db, "INSERT OR REPLACE INTO timed (kind, key, at, data) VALUES (?,?,?,?)");
    for (const TimedRow &row : rows) {
        insert.reset();
        insert.bind(kind, row.key, seconds(row.at), QString::fromUtf8(row.data));
        insert.run();
    }
    transaction.commit();
}
