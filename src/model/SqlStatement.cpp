/*
 * Runs SQLite statements and transactions, turning failures into StoreError. A statement is
 * prepared on construction, bound, stepped by next() or run(), and read while a row is current;
 * reset() comes before binding it again. The codes from preparing, binding and stepping go through
 * check(), as do those of runScript(), which SqlTransaction uses to begin and commit.
 */
#include "model/SqlStatement.h"

#include "model/StoreError.h"

#include <sqlite3.h>

SqlStatement::SqlStatement(sqlite3 *db, const char *sql) : m_db(db)
{
    // A throw here skips the destructor, but SQLite leaves the handle null when preparing fails,
    // so nothing is left to finalize.
    check(db, sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr));
}

SqlStatement::~SqlStatement()
{
    sqlite3_finalize(m_statement);
}

void SqlStatement::check(sqlite3 *db, int code)
{
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE)
        return;
    const char *message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw StoreError(db ? sqlite3_extended_errcode(db) : code, QString::fromUtf8(message));
}

bool SqlStatement::next()
{
    const int code = sqlite3_step(m_statement);
    // Errors throw here, so a false result means SQLITE_DONE, not a failure.
    check(m_db, code);
    return code == SQLITE_ROW;
}

void SqlStatement::run()
{
    while (next()) {
    }
}

void SqlStatement::reset()
{
    // Rewinding alone would keep the old bindings; clearing them makes each parameter NULL until
    // bound again.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

int SqlStatement::changes() const
{
    return sqlite3_changes(m_db);
}

SqlStatement &SqlStatement::bindColumn(int index, const SqlStatement &source, int column)
{
    check(m_db, sqlite3_bind_value(m_statement, index, sqlite3_column_value(source.m_statement, column)));
    return *this;
}

void SqlStatement::bindAt(int index, const QString &value)
{
    // Held here until bound again or the statement goes, so SQLite need not copy it.
    if (size_t(index) >= m_texts.size())
        m_texts.resize(size_t(index) + 1);
    // Parameters count from 1, so index 3 needs four slots. Growing the vector moves the
    // QByteArray objects but not their heap data, so pointers bound earlier stay valid.
    QByteArray &utf8 = m_texts[size_t(index)];
    utf8 = value.toUtf8();
    check(m_db, sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC));
}

void SqlStatement::bindAt(int index, const std::optional<QString> &value)
{
    if (value)
        bindAt(index, *value);
    else
        check(m_db, sqlite3_bind_null(m_statement, index));
}

void SqlStatement::bindAt(int index, double value)
{
    check(m_db, sqlite3_bind_double(m_statement, index, value));
}

void SqlStatement::bindAt(int index, qint64 value)
{
    check(m_db, sqlite3_bind_int64(m_statement, index, value));
}

QString SqlStatement::text(int column) const
{
    const std::string_view utf8 = view(column);
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QByteArray SqlStatement::bytes(int column) const
{
    const std::string_view utf8 = view(column);
    return QByteArray(utf8.data(), qsizetype(utf8.size()));
}

std::string_view SqlStatement::view(int column) const
{
    // Through the column's value: its text and length then take the connection's lock
    // once, not twice, which shows when thousands of rows are listed. That needs the
    // connection used by one thread at a time, as every one here is (see the header).
    sqlite3_value *value = sqlite3_column_value(m_statement, column);
    // The text call comes first because it may convert the value, such as the integer 42 to "42";
    // the byte count is then that of the converted text.
    const auto *data = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return data ? std::string_view(data, size_t(sqlite3_value_bytes(value))) : std::string_view();
}

double SqlStatement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

qint64 SqlStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

bool SqlStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

void runScript(sqlite3 *db, const char *sql)
{
    SqlStatement::check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

SqlTransaction::SqlTransaction(sqlite3 *db) : m_db(db)
{
    runScript(db, "BEGIN IMMEDIATE");
}

SqlTransaction::~SqlTransaction()
{
    // Calls sqlite3_exec directly, since a throw out of a destructor would end the program.
    if (m_open)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqlTransaction::commit()
{
    runScript(m_db, "COMMIT");
    // Reached only once COMMIT has succeeded; after a failure m_open stays true and the destructor
    // rolls back.
    m_open = false;
}
