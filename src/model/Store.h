#pragma once

#include "model/Mail.h"
#include "model/Opened.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct sqlite3;

// The local mail cache: one SQLite file with a full-text index, reached through one
// connection. The list, search, the assistant and the MCP server all work from it; the
// database is the truth and the store keeps no state besides the connection (and, while
// a search reads its rows, that search's matches).
//
// Every operation blocks on SQLite (at most the 5-second busy timeout while the other
// process of the program writes) and throws StoreError when the database could not be
// opened or a statement failed; a batch that fails is rolled back whole. The one
// exception is a full-text query that SQLite cannot parse: it simply finds nothing.
// All calls of one Store come from one thread.
class Store {
public:
    // One full-text hit: the message and the body text indexed for it ("" when no body
    // was opened).
    struct Hit {
        QString account;
        QString id;
        QString text;
        bool operator==(const Hit &) const = default;
    };

    // What one account takes in the cache: rows, stored bodies and an estimate of bytes.
    struct Size {
        qint64 messages = 0;
        qint64 opened = 0;
        qint64 bytes = 0;
        bool operator==(const Size &) const = default;
    };

    // One timed item as the timer service hands it over.
    struct TimedRow {
        QString key;
        QDateTime at;
        QByteArray data;
    };

    // The application's data folder, created (with its parents) when missing. Throws
    // StoreError when it cannot be made.
    static QString folder();

    // Opens or creates the database at `path`, brings its tables up to date and, when
    // the full-text index is empty (an older cache, or one whose index was dropped),
    // fills it from the rows and stored bodies.
    explicit Store(const QString &path);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // The database file this store opened.
    QString path() const;

    // A read-only connection of its own to a store's file, for look-ups that must not
    // wait on (or hold up) the thread that owns the store: write-ahead logging lets it
    // read while the owner writes. Calls come from one thread at a time, except
    // interrupt(), which any thread may call to end a running look-up early (it then
    // finds nothing). Throws StoreError as the store does.
    class Lookup {
    public:
        explicit Lookup(const QString &path);
        ~Lookup();
        Lookup(const Lookup &) = delete;
        Lookup &operator=(const Lookup &) = delete;

        QList<Hit> search(const QString &query, int limit);
        // As Store::searchRows.
        QList<Mail> searchRows(const QString &query, int limit);
        // As Store::all.
        QList<Mail> all(int limit);
        QSet<QString> withAttachments();
        // As Store::cacheSizes, off the owner's thread.
        QHash<QString, Size> cacheSizes();
        // As Store::body.
        std::optional<Opened> body(const QString &account, const QString &id);
        void interrupt();

    private:
        sqlite3 *m_db = nullptr;
        std::vector<qint64> m_searchHits;
    };

    // ---- message rows ----

    // Changes whenever the file changed since it was last asked: a write through this
    // store, or a commit by another connection (the other process of the program).
    // Equal revisions mean rows read in between are still what the file holds.
    std::pair<qint64, qint64> revision();
    // The newest `limit` rows, newest first.
    QList<Mail> all(int limit);
    // One row by its key, if cached.
    std::optional<Mail> row(const QString &account, const QString &id);
    // The conversation (thread) of each cached message of an account whose Message-ID is
    // among `messageIds`, by that id; ids no row keeps are left out.
    QHash<QString, QString> threadsOf(const QString &account, const QStringList &messageIds);
    // The rows of one IMAP folder of an account (ids "uid|folder"), in no set order.
    QList<Mail> folderRows(const QString &account, const QString &folder);
    // Writes the rows and their index entries in one transaction. A row already stored
    // takes the new labels, snippet and subject, and the new To and Cc when not empty;
    // it keeps its thread, sender, date, category and needs-reply flag, and the body
    // text already indexed for it.
    void upsert(const QList<Mail> &mails);
    // A written row as all() reads it back (the snippet cleaned, nothing the cache does
    // not keep), and what upsert() makes of a stored row when `written` goes over it:
    // the window shows what was written without reading it again.
    static Mail asRead(Mail written);
    static Mail merged(Mail stored, const Mail &written);
    // Gives stored rows of one account their snippets ((id, snippet) pairs), and their
    // index entries too (made when missing), in one transaction; nothing else of the
    // rows changes. Ids not stored are passed over.
    void setSnippets(const QString &account, const QList<std::pair<QString, QString>> &snippets);
    // What one turn of a writer stores: the rows as upsert() writes them, then the
    // snippets as setSnippets() gives them (per account), then the sync positions as
    // setHistory() stores them ((position, key) pairs).
    // `snippetsFollow` (as long as rows, or empty for none) marks rows whose snippets
    // are on their way: one with no snippet yet gets no index entry until its snippet is
    // set, so the entry is written once, not written and then rewritten.
    struct Writes {
        QList<Mail> rows;
        QList<bool> snippetsFollow;
        QList<std::pair<QString, QList<std::pair<QString, QString>>>> snippets;
        QList<std::pair<QString, QString>> positions;
    };
    // Stores them in that order in one transaction: readers see all of it or none.
    void write(const Writes &writes);
    // The rows whose index entry matches the FTS5 expression `query`, newest first,
    // Trash and Spam included; none for an empty or unparsable query.
    QList<Mail> searchRows(const QString &query, int limit);
    // Full-text search, best match first; `query` is an FTS5 expression passed as is.
    // Mail labelled TRASH or SPAM is left out. Empty or unparsable queries find nothing.
    QList<Hit> search(const QString &query, int limit);
    // Removes those messages of one account with their index entries, bodies and reply
    // suggestions, in one transaction.
    void deleteMessages(const QString &account, const QStringList &ids);
    // deleteMessages() then upsert(), in one transaction: a message that moved on the
    // server never loses its old row without gaining the new one.
    void replace(const QString &account, const QStringList &dropped, const QList<Mail> &rows);
    // Removes everything cached for one account, and the AI texts, briefings and chats
    // that cite its mail.
    void remove(const QString &account);
    // Removes every row labelled DRAFT, with its index entry.
    void dropDrafts();
    // Ids of the account's sent rows whose To list is not stored yet, newest first.
    QStringList missingTo(const QString &account, int limit);
    // Stores the AI sorter's or a rule's verdict on that message's row.
    void setCategory(const QString &category, bool needsReply, const Mail &mail);
    // A rule's category: the stored needs-reply verdict stays as it is.
    void setCategory(const QString &category, const Mail &mail);

    // ---- sync positions ----

    // The stored position for a key: absent without a row, "" when it was cleared.
    std::optional<QString> history(const QString &key);
    // Stores, replaces or (absent) clears the position of a key.
    void setHistory(const std::optional<QString> &position, const QString &key);

    // ---- opened bodies ----

    // Stores the body, indexes its text for search and keeps the 3000 saved last.
    void saveBody(const Opened &opened, const QString &account, const QString &id);
    std::optional<Opened> body(const QString &account, const QString &id);
    // The stored body's HTML in bytes, without reading it; -1 when none is stored.
    qint64 bodyBytes(const QString &account, const QString &id);
    // account + "/" + id of every stored body with at least one attachment.
    QSet<QString> withAttachments();
    // Deletes the bodies of messages dated before `before` (by message date).
    void pruneBodies(const QDateTime &before);
    // Deletes one account's bodies and reply suggestions; its rows stay.
    void clearBodies(const QString &account);
    // Per account: rows, stored bodies and an estimate of their characters.
    QHash<QString, Size> cacheSizes();

    // ---- AI reply suggestions and results ----

    std::optional<QString> suggestion(const QString &account, const QString &id);
    void saveSuggestion(const QString &text, const QString &account, const QString &id);
    std::optional<QString> aiText(const QString &key);
    // Stores the result and keeps the 2000 saved last.
    void saveAI(const QString &text, const QString &key);

    // ---- Ask conversations, meetings, timed items (opaque JSON records) ----

    // Every saved conversation, saved last first.
    QList<QByteArray> chats();
    // Stores the conversation and keeps the 8 saved last.
    void saveChat(const QByteArray &data, const QString &id);
    std::optional<QByteArray> meeting(const QString &event);
    // Stores or replaces the record; an absent one deletes it.
    void setMeeting(const QString &event, const std::optional<QByteArray> &data);
    // The records of one kind, earliest time first.
    QList<QByteArray> timed(const QString &kind);
    // The same rows whole, with their keys and times.
    QList<TimedRow> timedRows(const QString &kind);
    // Replaces every record of that kind by the given ones, in one transaction.
    void setTimed(const QString &kind, const QList<TimedRow> &rows);

    // The text a body is indexed by: tags stripped, white space collapsed to single
    // spaces, at most 20000 user-perceived characters.
    static QString searchText(const QString &html);

private:
    void createSchema();
    void fillSearch();
    void setSearchBody(const QString &html, const QString &account, const QString &id);
    // upsert(), setSnippets() and deleteMessages() inside a transaction the caller holds.
    void writeRows(const QList<Mail> &mails, const QList<bool> &snippetsFollow = {});
    void writeSnippets(const QString &account, const QList<std::pair<QString, QString>> &snippets);
    void dropRows(const QString &account, const QStringList &ids);

    sqlite3 *m_db = nullptr;
    // The rowids of searchRows()'s matches, ascending, while it reads their rows; the
    // connection's search_hit() function looks them up.
    std::vector<qint64> m_searchHits;
};
