#pragma once

// The statements of the store's busiest operations, shared with the benchmark so that
// its "SQLite alone" figures run exactly what the store runs.
namespace StoreSql {

// A label test on the space-joined label text that matches whole labels only, case
// sensitively: " DRAFT " is found in " Drafts-2024 DRAFT " but not in " Drafts-2024 ".
#define STORE_HAS_LABEL(column, label) "instr(' ' || coalesce(" column ", '') || ' ', ' " label " ') > 0"

// Writes one row. Without RETURNING: that clause makes SQLite run each write in a
// statement savepoint, which costs more than the write itself, and at each savepoint
// FTS5 writes the index entries it holds in memory out as a segment of their own (a
// segment per row, all merged again later).
inline constexpr const char *upsertRow =
    "INSERT INTO mail (account, id, thread, from_name, from_email, subject, snippet, date, labels, to_addr, cc_addr, reply_to,"
    " message_id) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)\n"
    "ON CONFLICT (account, id) DO UPDATE SET labels = excluded.labels, snippet = excluded.snippet, subject = excluded.subject,\n"
    "  to_addr = CASE WHEN excluded.to_addr <> '' THEN excluded.to_addr ELSE mail.to_addr END,\n"
    "  cc_addr = CASE WHEN excluded.cc_addr <> '' THEN excluded.cc_addr ELSE mail.cc_addr END,\n"
    "  reply_to = CASE WHEN excluded.reply_to <> '' THEN excluded.reply_to ELSE mail.reply_to END,\n"
    "  message_id = CASE WHEN excluded.message_id <> '' THEN excluded.message_id ELSE mail.message_id END";
// A written row as it now stands (account, id), for its index entry: rowid, subject,
// snippet, sender, to.
inline constexpr const char *rowEntry =
    "SELECT rowid, subject, snippet, from_name || ' ' || from_email, to_addr FROM mail WHERE account = ? AND id = ?";
// Rewrites an index entry from those five values (subject, snippet, sender, to, rowid),
// keeping its body text.
inline constexpr const char *updateIndex = "UPDATE mail_fts SET subject = ?, snippet = ?, sender = ?, to_addr = ? WHERE rowid = ?";
// Makes a missing index entry (rowid, subject, snippet, sender, to) with no body text.
inline constexpr const char *insertIndex = "INSERT INTO mail_fts (rowid, subject, snippet, sender, to_addr, body) VALUES (?,?,?,?,?,'')";
// Sets one message's indexed body text (text, account, id).
inline constexpr const char *setSearchBody =
    "UPDATE mail_fts SET body = ? WHERE rowid = (SELECT rowid FROM mail WHERE account = ? AND id = ?)";
// The folder part of an IMAP row's id ("uid|folder"), as the mail_folder index holds it.
#define STORE_FOLDER_OF_ID "substr(id, instr(id, '|') + 1)"

// A row that is a draft, as the draft index picks them: a statement finds drafts through
// that index only when its test is written exactly so.
#define STORE_IS_DRAFT STORE_HAS_LABEL("labels", "DRAFT")
inline constexpr const char *draftIndex = "CREATE INDEX IF NOT EXISTS mail_drafts ON mail (account) WHERE " STORE_IS_DRAFT;
// Removes every draft row with its index entry.
inline constexpr const char *dropDrafts =
    "DELETE FROM mail_fts WHERE rowid IN (SELECT rowid FROM mail WHERE " STORE_IS_DRAFT ");\n"
    "DELETE FROM mail WHERE " STORE_IS_DRAFT;

// The columns a listed row is read from.
#define STORE_ROW_COLUMNS \
    "SELECT account, id, thread, from_name, from_email, subject, snippet, date, labels, category, needs_reply, to_addr, cc_addr, " \
    "reply_to FROM mail"

// An IMAP row's UID ("uid|folder"), -1 for other rows: as MailOrder::imapUid reads it.
#define STORE_IMAP_UID "CASE WHEN instr(id, '|') > 0 THEN CAST(id AS INTEGER) ELSE -1 END"

// The newest rows (limit), in MailOrder::newer's order: between equal dates the higher UID
// first, then the row stored first. The date index still gives the order; only the rows
// of one date are sorted among themselves.
inline constexpr const char *newest = STORE_ROW_COLUMNS " ORDER BY date DESC, " STORE_IMAP_UID " DESC, rowid LIMIT ?";
// One row by its key (account, id).
inline constexpr const char *oneRow = STORE_ROW_COLUMNS " WHERE account = ? AND id = ?";
// The rows whose index entry matches, newest first: the matches' rowids are read once
// into memory, then the rows are read in one of two ways that give the same rows in the
// same order (rows of one date in the order they were first stored).
// Two functions of the store's own connection: an aggregate that keeps the rowids it is
// given in the store's memory, and one that answers whether a rowid is among them.
#define STORE_SEARCH_KEEP "search_keep"
#define STORE_SEARCH_HIT "search_hit"
// Keeps the matches (match); gives how many there are.
inline constexpr const char *searchMatches = "SELECT " STORE_SEARCH_KEEP "(rowid) FROM mail_fts WHERE mail_fts MATCH ?";
// Keeps the matches whose rowids lie in a range (match, first, last).
inline constexpr const char *searchMatchesBetween =
    "SELECT " STORE_SEARCH_KEEP "(rowid) FROM mail_fts WHERE mail_fts MATCH ? AND rowid BETWEEN ? AND ?";
// The index's terms, each once for every place it stands, on the connection alone.
inline constexpr const char *termList = "CREATE VIRTUAL TABLE IF NOT EXISTS temp.mail_terms USING fts5vocab(main, mail_fts, instance)";
// The first term from a text up to (not including) another (from, before).
inline constexpr const char *nextTerm = "SELECT term FROM temp.mail_terms WHERE term >= ? AND term < ? LIMIT 1";
// The newest rows' rowids (limit), in the order searchRowsByDate walks them.
inline constexpr const char *newestRowids = "SELECT rowid FROM mail INDEXED BY mail_date ORDER BY date DESC, rowid LIMIT ?";
// Reads every matching row (a JSON array of their rowids) and keeps the newest (limit):
// quick when few match.
inline constexpr const char *searchRows =
    STORE_ROW_COLUMNS " NOT INDEXED WHERE rowid IN (SELECT value FROM json_each(?)) ORDER BY date DESC, rowid LIMIT ?";
// Walks the rows newest first and stops at the limit, reading only the rows it keeps:
// quick when many match, but it walks every row when few do.
inline constexpr const char *searchRowsByDate =
    STORE_ROW_COLUMNS " INDEXED BY mail_date WHERE " STORE_SEARCH_HIT "(rowid) ORDER BY date DESC, rowid LIMIT ?";
// The highest rowid: about the number of rows, without counting them.
inline constexpr const char *rowsAbout = "SELECT coalesce(max(rowid), 0) FROM mail";
// One IMAP folder's rows (account, folder), through the mail_folder index.
inline constexpr const char *folderRows =
    STORE_ROW_COLUMNS " WHERE account = ? AND " STORE_FOLDER_OF_ID " = ? AND instr(id, '|') > 0";
// Full-text search (match, limit), best first.
inline constexpr const char *search =
    "SELECT m.account, m.id, mail_fts.body FROM mail_fts JOIN mail m ON m.rowid = mail_fts.rowid\n"
    "WHERE mail_fts MATCH ? AND NOT " STORE_HAS_LABEL("m.labels", "TRASH") " AND NOT " STORE_HAS_LABEL("m.labels", "SPAM") "\n"
    "ORDER BY bm25(mail_fts, 4.0, 1.0, 2.0, 1.0, 1.0) LIMIT ?";

} // namespace StoreSql
