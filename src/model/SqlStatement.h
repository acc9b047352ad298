#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One prepared SQLite statement, finalized when it goes out of scope. Every value goes
// in as a bound parameter, never into the SQL text. Any failure throws StoreError with
// SQLite's own message, so no caller can miss it.
// A statement and its connection are used by one thread at a time: a thread that reads
// the cache opens a connection of its own (only sqlite3_interrupt comes from another).
class SqlStatement {
public:
    // Prepares `sql` on `db`; blocks only as long as preparing takes.
    SqlStatement(sqlite3 *db, const char *sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;

    // Binds the values to parameters 1, 2, … in order. Texts are kept by the statement
    // until bound again, reset or finalized; an absent optional is NULL.
    template <typename... Values>
    SqlStatement &bind(const Values &...values)
    {
        int index = 0;
        (bindAt(++index, values), ...);
        return *this;
    }

    // Binds the value of `column` in `source`'s current row to parameter `index`, as it
    // is (no conversion through text).
    SqlStatement &bindColumn(int index, const SqlStatement &source, int column);

    // Steps once: true when a row is ready to read, false when the statement is done.
    bool next();
    // Steps to the end, for statements that return no rows.
    void run();
    // Makes the statement ready to bind and run again.
    void reset();
    // How many rows the last write statement on the connection changed.
    int changes() const;

    // Column readers of the current row; a NULL reads as an empty text, 0 or no bytes.
    QString text(int column) const;
    QByteArray bytes(int column) const;
    // The column's UTF-8 bytes in SQLite's own buffer, valid until the next step.
    std::string_view view(int column) const;
    double real(int column) const;
    qint64 integer(int column) const;
    bool isNull(int column) const;

    // Throws StoreError for `code` when it is not a success, with the connection's message.
    static void check(sqlite3 *db, int code);

private:
    void bindAt(int index, const QString &value);
    void bindAt(int index, const std::optional<QString> &value);
    void bindAt(int index, double value);
    void bindAt(int index, qint64 value);
    void bindAt(int index, int value) { bindAt(index, qint64(value)); }

    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    std::vector<QByteArray> m_texts; // the bound texts, by parameter
};

// Runs a fixed SQL script (no values in it) on `db`; throws StoreError on failure.
void runScript(sqlite3 *db, const char *sql);

// BEGIN IMMEDIATE … COMMIT around a batch. Taking the write lock at the start (waiting
// through the busy timeout for the other process) means a batch never fails halfway for
// a lock; whatever ends the scope without commit() rolls the whole batch back.
class SqlTransaction {
public:
    explicit SqlTransaction(sqlite3 *db);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;

    void commit();

private:
    sqlite3 *m_db;
    bool m_open = true;
};
