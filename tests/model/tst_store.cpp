/*
 * Runs the mail cache's store, its queued writer and its read-only look-up against real SQLite
 * files in a temporary folder that is new for each test. Most tests write through a store and read
 * back through the same one or a second one on the same file. Where the store's own calls cannot
 * cause or show something, a separate raw connection drops a table, plants a trigger that refuses
 * a row, counts index entries or asks for a query plan. Time comes from a shared test clock that
 * is set back before each test, so ages and save times are under the test's control. Writer tests
 * hold the file's write lock while they queue their steps, then wait for the futures and read the
 * result through a fresh store.
 */
#include "model/Store.h"
#include "model/MailOrder.h"
#include "model/StoreError.h"
#include "model/StoreSql.h"
#include "model/StoreWriter.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "support/Programs.h"

#include <QDir>
#include <QFuture>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace {

// A fixed moment in UTC, so that no expected date or order depends on the day or the time zone in
// which the tests run.
const QDateTime base(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// Gives the least a stored mail needs; subject, snippet and recipients stay empty for a test to
// fill in. The thread is made from the id, so "1" lies in "t1", which lets a test tell a kept
// thread from an overwritten one.
Mail row(const QString &gid, const QSet<QString> &labels = {QStringLiteral("INBOX")}, const QString &account = QStringLiteral("a"))
{
    Mail mail;
    mail.account = account;
    mail.gid = gid;
    mail.thread = QStringLiteral("t") + gid;
    mail.fromEmail = QStringLiteral("sender@example.org");
    // A longer id is an older mail: "1" is one hour before the base and "22" two hours, so "1" is
    // listed first. Ids of equal length share a date, and their order then rests on how the store
    // breaks ties.
    mail.date = base.addSecs(-3600 * gid.size());
    mail.labels = labels;
    return mail;
}

Opened body(const QString &html)
{
    Opened opened;
    opened.html = html;
    return opened;
}

// Keeps the order of the hits, so comparing the result with a list checks the ranking too, not
// just which messages were found.
QStringList ids(const QList<Store::Hit> &hits)
{
    QStringList list;
    for (const Store::Hit &hit : hits)
        list.append(hit.id);
    return list;
}

QStringList gids(const QList<Mail> &mails)
{
    QStringList list;
    for (const Mail &mail : mails)
        list.append(mail.gid);
    return list;
}

// Raw access to the file, beside the store: what another program (or an older one) did.
class Raw {
public:
    // Opening creates the file when it is not there yet. The migration test needs this to lay down
    // an old cache before any store has touched the path.
    explicit Raw(const QString &path) { sqlite3_open(path.toUtf8().constData(), &m_db); }
    // SQLite refuses to close a connection that still has unfinalized statements, which is why
    // both query helpers finalize theirs before they return.
    ~Raw() { sqlite3_close(m_db); }
    // Runs several statements separated by semicolons and stops at the first that fails. True
    // therefore means that all of them ran.
    bool exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // A function of one argument that the store registers on its own connection, here
    // answering 1 always: enough for a plan of the statements that call it.
    bool function(const char *name)
    {
        const auto one = [](sqlite3_context *context, int, sqlite3_value **) { sqlite3_result_int(context, 1); };
        // A function belongs to the connection it is registered on, so the plan has to be asked of
        // this same object, not of another one opened on the file.
        return sqlite3_create_function_v2(m_db, name, 1, SQLITE_UTF8, nullptr, one, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // The first column of the first row, as a number or as text.
    qint64 number(const char *sql) { return first(sql).toLongLong(); }
    QByteArray text(const char *sql) { return first(sql); }
    // How SQLite means to run a query: the details of its plan, one per line.
    QByteArray plan(const QByteArray &sql)
    {
        sqlite3_stmt *statement = nullptr;
        // Nothing of the query itself is run, so its parameters can stay unbound. A statement that
        // cannot be prepared leaves the pointer null; stepping it then gives no row and the plan
        // comes back empty. A test that only looks for a text being absent would pass on that, so
        // it must also look for one that is present.
        sqlite3_prepare_v2(m_db, "EXPLAIN QUERY PLAN " + sql, -1, &statement, nullptr);
        QByteArray details;
        while (sqlite3_step(statement) == SQLITE_ROW)
            details += reinterpret_cast<const char *>(sqlite3_column_text(statement, 3)) + QByteArray("\n");
        sqlite3_finalize(statement);
        return details;
    }

private:
    QByteArray first(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        // Remains when no row comes back or the query cannot be prepared, so a comparison of texts
        // fails with a readable value. Read as a number it gives 0.
        QByteArray value("none");
        if (sqlite3_step(statement) == SQLITE_ROW)
            value = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return value;
    }

    sqlite3 *m_db = nullptr;
};

// What `sqlite3 mail.sqlite .schema` shows for a cache made or migrated by the program.
const char *expectedSchema = R"(CREATE TABLE mail (account TEXT, id TEXT, thread TEXT, from_name TEXT, from_email TEXT, subject TEXT,
  snippet TEXT, date REAL, labels TEXT, category TEXT DEFAULT '', needs_reply INTEGER DEFAULT 0, to_addr TEXT DEFAULT '', cc_addr TEXT DEFAULT '', reply_to TEXT DEFAULT '', message_id TEXT DEFAULT '', PRIMARY KEY (account, id));
CREATE INDEX mail_date ON mail (date DESC);
CREATE TABLE sync (account TEXT PRIMARY KEY, history TEXT);
CREATE TABLE body (account TEXT, id TEXT, html TEXT, files TEXT, saved REAL, unsub TEXT DEFAULT '', unsub_post TEXT DEFAULT '', ics TEXT DEFAULT '', PRIMARY KEY (account, id));
CREATE TABLE suggestion (account TEXT, id TEXT, text TEXT, PRIMARY KEY (account, id));
CREATE TABLE timed (kind TEXT, key TEXT, at REAL, data TEXT, PRIMARY KEY (kind, key));
CREATE TABLE ai (key TEXT PRIMARY KEY, text TEXT, saved REAL);
CREATE TABLE meeting (event TEXT PRIMARY KEY, data TEXT);
CREATE TABLE chat (id TEXT PRIMARY KEY, data TEXT, saved REAL);
CREATE VIRTUAL TABLE mail_fts USING fts5(subject, snippet, sender, to_addr, body)
/* mail_fts(subject,snippet,sender,to_addr,body) */;
CREATE TABLE IF NOT EXISTS 'mail_fts_data'(id INTEGER PRIMARY KEY, block BLOB);
CREATE TABLE IF NOT EXISTS 'mail_fts_idx'(segid, term, pgno, PRIMARY KEY(segid, term)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS 'mail_fts_content'(id INTEGER PRIMARY KEY, c0, c1, c2, c3, c4);
CREATE TABLE IF NOT EXISTS 'mail_fts_docsize'(id INTEGER PRIMARY KEY, sz BLOB);
CREATE TABLE IF NOT EXISTS 'mail_fts_config'(k PRIMARY KEY, v) WITHOUT ROWID;
CREATE INDEX mail_message_id ON mail (account, message_id) WHERE message_id <> '';
CREATE INDEX mail_folder ON mail (account, substr(id, instr(id, '|') + 1));
CREATE INDEX mail_drafts ON mail (account) WHERE instr(' ' || coalesce(labels, '') || ' ', ' DRAFT ') > 0;
)";

// One step of a writer test: "row ID SUBJECT [SNIPPET]", "later ID SUBJECT" (a row
// whose snippet follows; on a store, a plain row), "snippet ID [TEXT]" or
// "position KEY TEXT", written straight through a store or queued on a writer.
auto upsertStep(Store &store, const Mail &mail, bool)
{
    // The flag has no use here: a store written step by step indexes the row at once, and the
    // state that leaves is what the writer's batch is measured against.
    return store.upsert({mail});
}
// Passes the promise of a snippet on to the writer. The two overloads let one step parser serve
// both targets, though only the writer's call takes the flag.
auto upsertStep(StoreWriter &writer, const Mail &mail, bool snippetsFollow)
{
    return writer.upsert({mail}, snippetsFollow);
}
// The return type follows the target: on a writer a step gives the future of its write. All the
// return statements must agree on one type, so a new kind of step has to call something that
// returns the same as the others.
template <typename Target>
auto writeStep(Target &target, const QString &step)
{
    // Splitting at single spaces means that a subject or snippet is one word. The id and subject
    // of a row must be there, while a missing snippet reads as empty: "row 1 alpha" has none, "row
    // 1 alpha bravo" has "bravo".
    const QStringList word = step.split(QLatin1Char(' '));
    if (word[0] == QLatin1String("row") || word[0] == QLatin1String("later")) {
        Mail mail = row(word[1]);
        mail.subject = word[2];
        mail.snippet = word.value(3);
        return upsertStep(target, mail, word[0] == QLatin1String("later"));
    }
    // The account is the one row() gives by default, so that "snippet 1 bravo" meets the mail
    // written by "row 1 alpha".
    if (word[0] == QLatin1String("snippet"))
        return target.setSnippets(QStringLiteral("a"), {{word[1], word.value(2)}});
    // Whatever is not a row or a snippet ends here, and the words change places: "position k p1"
    // stores the history "p1" under the key "k".
    return target.setHistory(word[2], word[1]);
}

// Queues the steps on a writer whose thread cannot take any before all are queued (its
// connection waits for the write lock held meanwhile), so they make one batch.
QList<QFuture<void>> queueAsOneBatch(const QString &path, StoreWriter *&writer, const QStringList &steps)
{
    Raw lock(path);
    // IMMEDIATE takes the write lock now, whereas a plain BEGIN would take it only at a first
    // write and hold nobody back. It has to come before the writer is made, or the writer's thread
    // could take the first step alone and split the batch.
    lock.exec("BEGIN IMMEDIATE");
    // Handed back through the reference and owned by the caller, who waits for the futures and
    // then deletes it.
    writer = new StoreWriter(path);
    QList<QFuture<void>> futures;
    for (const QString &step : steps)
        futures << writeStep(*writer, step);
    // Nothing was written under the lock, so rolling back only frees it, and the writer finds all
    // the steps waiting in its queue.
    lock.exec("ROLLBACK");
    return futures;
}

// Uses the sqlite3 program because the expected text is in the form its .schema command prints. If
// the program cannot be started the result is empty, so the tests that call this first state that
// they need it.
QString schemaOf(const QString &path)
{
    QProcess cli;
    cli.start(QStringLiteral("sqlite3"), {path, QStringLiteral(".schema")});
    cli.waitForFinished();
    return QString::fromUtf8(cli.readAllStandardOutput());
}

} // namespace

// Each private slot is a test, and a slot ending in _data fills the table of rows its namesake
// runs through. The object lives through the whole run, but init() and cleanup() go around each
// row of each test, so members carry nothing over except what init() leaves alone.
class TestStore : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    TestClock clock{base};

    // Only names the path. The file appears when a store or a raw connection first opens it, so a
    // test can decide what is there beforehand.
    QString file() const { return dir->filePath(QStringLiteral("mail.sqlite")); }

private slots:
    void init()
    {
        // Replacing the pointer removes the folder of the test before. Stores and writers must be
        // gone by then, which holds as long as tests keep them as locals or delete them.
        dir = std::make_unique<QTemporaryDir>();
        // Takes back what a test added with advance(), so the order in which tests run does not
        // matter.
        clock.set(base);
        Clock::setShared(&clock);
    }
    // Qt Test calls this after a failed test as well, so the shared pointer does not stay behind
    // on a clock that goes away with this object.
    void cleanup() { Clock::setShared(nullptr); }

    // ---- the file and its shape ----

    void newCacheHasTheFullSchema()
    {
        TIDEWICK_NEEDS("sqlite3", "sqlite3");
        { Store store(file()); }
        QCOMPARE(schemaOf(file()), QString::fromUtf8(expectedSchema));
        // SQLite records write-ahead logging in the file itself, so a new connection sees the mode
        // even though the store that set it has closed.
        QCOMPARE(Raw(file()).text("PRAGMA journal_mode"), QByteArray("wal"));
    }

    void olderCacheIsMigratedAndIndexed()
    {
        TIDEWICK_NEEDS("sqlite3", "sqlite3");
        {
            // A cache written before the recipient, unsubscribe, calendar, Reply-To and
            // Message-ID columns and before the full-text index existed.
            Raw raw(file());
            // The line break and the two spaces inside the first statement matter. SQLite keeps
            // the text of a CREATE statement and splices an added column into it, so the schema
            // printed after migration equals that of a new cache only if the old text was laid out
            // the same way.
            QVERIFY(raw.exec(
                "CREATE TABLE mail (account TEXT, id TEXT, thread TEXT, from_name TEXT, from_email TEXT, subject TEXT,\n"
                "  snippet TEXT, date REAL, labels TEXT, category TEXT DEFAULT '', needs_reply INTEGER DEFAULT 0, PRIMARY KEY (account, id));"
                "CREATE INDEX mail_date ON mail (date DESC);"
                "CREATE TABLE sync (account TEXT PRIMARY KEY, history TEXT);"
                "CREATE TABLE body (account TEXT, id TEXT, html TEXT, files TEXT, saved REAL, PRIMARY KEY (account, id));"
                "CREATE TABLE suggestion (account TEXT, id TEXT, text TEXT, PRIMARY KEY (account, id));"
                "CREATE TABLE timed (kind TEXT, key TEXT, at REAL, data TEXT, PRIMARY KEY (kind, key));"
                "CREATE TABLE ai (key TEXT PRIMARY KEY, text TEXT, saved REAL);"
                "CREATE TABLE meeting (event TEXT PRIMARY KEY, data TEXT);"
                "CREATE TABLE chat (id TEXT PRIMARY KEY, data TEXT, saved REAL);"
                "INSERT INTO mail VALUES ('a', '1', 't1', 'Tamsin', 't@x.org', 'Harbour plans', 'see  you', 1700000000, 'INBOX UNREAD', 'receipts', 1);"
                "INSERT INTO body VALUES ('a', '1', '<p>Bring the <b>lanterns</b></p>', '[]', 1700000000);"));
        }
        Store store(file());
        QCOMPARE(schemaOf(file()), QString::fromUtf8(expectedSchema));

        const QList<Mail> rows = store.all(10);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].to, QString());
        QCOMPARE(rows[0].replyTo, QString());
        // The old row was inserted with two spaces between the words. A listed snippet has each
        // run of white space made into one space, for rows from older caches too.
        QCOMPARE(rows[0].snippet, QStringLiteral("see you"));
        QCOMPARE(rows[0].labels, (QSet<QString>{"INBOX", "UNREAD"}));
        QCOMPARE(rows[0].category, QStringLiteral("receipts"));
        QVERIFY(rows[0].needsReply);
        QCOMPARE(ids(store.search(QStringLiteral("harbour"), 10)), QStringList{"1"});
        QCOMPARE(ids(store.search(QStringLiteral("tamsin"), 10)), QStringList{"1"});
        // The word occurs only in the stored HTML, so this hit shows that the index built on
        // opening also reads the body table. The hit's text is the body with the tags removed.
        const QList<Store::Hit> byBody = store.search(QStringLiteral("lanterns"), 10);
        QCOMPARE(byBody.size(), 1);
        QCOMPARE(byBody[0].text, QStringLiteral("Bring the lanterns"));
        const std::optional<Opened> opened = store.body(QStringLiteral("a"), QStringLiteral("1"));
        QVERIFY(opened);
        QCOMPARE(opened->ics, QString());
    }

    void reopeningKeepsOneIndexRowPerMessage()
    {
        { Store(file()).upsert({row("1"), row("2")}); }
        // Opening a cache fills an index that is missing. These two further openings must see that
        // it is already there, or the count would grow from 2 with each of them.
        Store again(file());
        Store third(file());
        QCOMPARE(Raw(file()).number("SELECT count(*) FROM mail_fts"), 2);
    }

    void droppedIndexIsRebuiltWithBodies()
    {
        {
            Store store(file());
            Mail mail = row("1");
            mail.subject = QStringLiteral("Dentist");
            store.upsert({mail});
            store.saveBody(body(QStringLiteral("<p>Floss   daily</p>")), QStringLiteral("a"), QStringLiteral("1"));
        }
        // Done while no store has the file open, so the next store finds the mail and body tables
        // without their index. It must then build the index from both: "dentist" comes from the
        // row and "floss" only from the body.
        QVERIFY(Raw(file()).exec("DROP TABLE mail_fts"));
        Store store(file());
        QCOMPARE(ids(store.search(QStringLiteral("dentist"), 10)), QStringList{"1"});
        const QList<Store::Hit> hits = store.search(QStringLiteral("floss"), 10);
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits[0].text, QStringLiteral("Floss daily"));
    }

    // ---- failures reach the caller; nothing is committed half-done ----

    void openFailuresAreReported_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("missing folder") << "missing";
        QTest::newRow("a folder, not a file") << "folder";
        QTest::newRow("not a database") << "garbage";
    }
    void openFailuresAreReported()
    {
        QFETCH(QString, what);
        // SQLite creates a missing database file but not a missing folder, so opening this path
        // fails.
        QString path = dir->filePath(QStringLiteral("nowhere/mail.sqlite"));
        if (what == QLatin1String("folder")) {
            path = dir->filePath(QStringLiteral("folder"));
            QDir().mkpath(path);
        } else if (what == QLatin1String("garbage")) {
            QFile garbage(file());
            QVERIFY(garbage.open(QIODevice::WriteOnly));
            // The file must hold something that is not a database header. SQLite takes an empty
            // file for a new database and would open it without complaint.
            garbage.write(QByteArray(8192, 'x'));
            garbage.close();
            path = file();
        }
        // Written out rather than left to the macro because the wording is checked too: the
        // description has to begin with the sentence shown to the user, whatever the cause of the
        // failure.
        try {
            Store store(path);
            QFAIL("opened");
        } catch (const StoreError &error) {
            QVERIFY(error.description().startsWith(QLatin1String("Couldn't use the mail cache")));
        }
    }

    void folderThatCannotBeMadeIsReported()
    {
        // A plain file stands where the data folder's parent should be, so no folder can be made
        // below it.
        QFile blocker(dir->filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Paths::redirect(blocker.fileName());
        QVERIFY_THROWS_EXCEPTION(StoreError, Store::folder());
        Paths::redirect(dir->path());
        QCOMPARE(Store::folder(), Paths::dataDir());
        QVERIFY(QDir(Paths::dataDir()).exists());
        // The redirection is not part of the fixture and cleanup() does not touch it, so the test
        // ends it with an empty path.
        Paths::redirect({});
    }

    void failedBatchLeavesTheStoredRowsAsTheyWere()
    {
        Store store(file());
        Mail first = row("1");
        first.subject = QStringLiteral("old");
        store.upsert({first});
        // Stands in for a full disk or a broken file in the middle of a batch.
        QVERIFY(Raw(file()).exec("CREATE TRIGGER refuse BEFORE INSERT ON mail WHEN NEW.id = 'bad' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        first.subject = QStringLiteral("new");
        // By the time "bad" is refused, the change to "1" and the new row "2" have gone through.
        // ABORT undoes only the statement that failed, so the old subject, the single listed row
        // and the single index entry all depend on the store rolling back the whole batch.
        QVERIFY_THROWS_EXCEPTION(StoreError, store.upsert({first, row("2"), row("bad")}));
        QCOMPARE(gids(store.all(10)), QStringList{"1"});
        QCOMPARE(store.all(10)[0].subject, QStringLiteral("old"));
        QCOMPARE(Raw(file()).number("SELECT count(*) FROM mail_fts"), 1);

        store.setTimed(QStringLiteral("send"), {{QStringLiteral("k"), base, "kept"}});
        QVERIFY(Raw(file()).exec("CREATE TRIGGER refuseTimed BEFORE INSERT ON timed WHEN NEW.key = 'bad' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        // Setting a kind replaces all its entries, so "kept" is cleared away before "x" and "bad"
        // go in. The refusal must bring it back as well: clearing and inserting have to share one
        // transaction.
        QVERIFY_THROWS_EXCEPTION(StoreError, store.setTimed(QStringLiteral("send"), {{QStringLiteral("x"), base, "new"},
                                                                                    {QStringLiteral("bad"), base, "bad"}}));
        QCOMPARE(store.timed(QStringLiteral("send")), QList<QByteArray>{"kept"});
    }

    // ---- rows ----

    void upsertKeepsWhatTheRowAlreadyHad()
    {
        Store store(file());
        Mail mail = row("1", {"INBOX", "UNREAD"});
        mail.fromName = QStringLiteral("Tamsin");
        mail.subject = QStringLiteral("First");
        mail.to = QStringLiteral("me@x.org");
        mail.cc = QStringLiteral("Corvin <c@x.org>");
        mail.replyTo = QStringLiteral("Help <help@x.org>");
        mail.messageId = QStringLiteral("<1@x.org>");
        store.upsert({mail, row("22", {"SENT"})});
        store.setCategory(QStringLiteral("important"), true, mail);

        // Writes the same account and id again. Labels, subject and snippet take the new values;
        // thread, sender name and date stay as first stored. The recipients and the reply address
        // are empty this time and must not wipe what was there, nor may the category set in
        // between be lost.
        Mail again = row("1", {"INBOX"});
        again.thread = QStringLiteral("other");
        again.fromName = QStringLiteral("Someone else");
        again.date = base.addDays(-30);
        again.subject = QStringLiteral("Second");
        again.snippet = QStringLiteral("new snippet");
        store.upsert({again});

        const QList<Mail> rows = store.all(10);
        // Shows that the first date was kept: with the new one "1" would lie thirty days back and
        // come after "22".
        QCOMPARE(gids(rows), (QStringList{"1", "22"}));
        const Mail &stored = rows[0];
        QCOMPARE(stored.labels, QSet<QString>{"INBOX"});
        QCOMPARE(stored.subject, QStringLiteral("Second"));
        QCOMPARE(stored.snippet, QStringLiteral("new snippet"));
        QCOMPARE(stored.thread, QStringLiteral("t1"));
        QCOMPARE(stored.fromName, QStringLiteral("Tamsin"));
        QCOMPARE(stored.date, mail.date);
        QCOMPARE(stored.category, QStringLiteral("important"));
        QVERIFY(stored.needsReply);
        QCOMPARE(stored.to, QStringLiteral("me@x.org"));
        QCOMPARE(stored.cc, QStringLiteral("Corvin <c@x.org>"));
        QCOMPARE(stored.replyTo, QStringLiteral("Help <help@x.org>"));
        QCOMPARE(stored.messageId, QString()); // kept, not read back into listed rows
        // Looks the message up by the Message-ID from the first write. The second write brought
        // none, so an answer means that the stored one survived.
        QCOMPARE(store.threadsOf(QStringLiteral("a"), {QStringLiteral("<1@x.org>")}),
                 (QHash<QString, QString>{{QStringLiteral("<1@x.org>"), QStringLiteral("t1")}}));
        // The index entry was rewritten in place from the row as it now stands.
        QCOMPARE(Raw(file()).number("SELECT count(*) FROM mail_fts"), 2);
        QCOMPARE(ids(store.search(QStringLiteral("second"), 10)), QStringList{"1"});
        QCOMPARE(ids(store.search(QStringLiteral("first"), 10)), QStringList());
        QCOMPARE(ids(store.search(QStringLiteral("tamsin"), 10)), QStringList{"1"});

        // A field that does come with a value replaces the stored one, while the recipient, still
        // empty, leaves the old one in place.
        again.cc = QStringLiteral("d@x.org");
        store.upsert({again});
        QCOMPARE(store.all(10)[0].cc, QStringLiteral("d@x.org"));
        QCOMPARE(store.all(10)[0].to, QStringLiteral("me@x.org"));
        QVERIFY(!store.all(10)[0].bulk);
        // Another account's message of the same id is another conversation.
        Mail elsewhere = row("5", {"INBOX"}, QStringLiteral("b"));
        // The same Message-ID now belongs to a mail in account "a" and one in account "b". Each
        // account must get its own thread, "t1" and "t5", so the look-up has to go by both
        // columns.
        elsewhere.messageId = mail.messageId;
        store.upsert({elsewhere});
        QCOMPARE(store.threadsOf(QStringLiteral("a"), {mail.messageId, QStringLiteral("<none@x.org>")}).value(mail.messageId),
                 QStringLiteral("t1"));
        QCOMPARE(store.threadsOf(QStringLiteral("b"), {mail.messageId}).value(mail.messageId), QStringLiteral("t5"));
    }

    void labelsAndSnippetsReadBackClean()
    {
        Store store(file());
        Mail mail = row("1", {"Label Two", "INBOX"});
        // The zero-width space and the soft hyphen are dropped, each run of white space becomes
        // one space and the ends are trimmed, which leaves "Hello there friend".
        mail.snippet = QStringLiteral("\u200BHello \u00AD  there\n\tfriend ");
        store.upsert({mail});
        // Labels are joined with spaces in sorted order, so the stored text does not vary with the
        // hash order of the set. The space is also the separator on reading, which is why "Label
        // Two" comes back as two labels.
        QCOMPARE(Raw(file()).number("SELECT labels = 'INBOX Label Two' FROM mail"), 1);
        const Mail stored = store.all(1)[0];
        QCOMPARE(stored.labels, (QSet<QString>{"INBOX", "Label", "Two"}));
        QCOMPARE(stored.snippet, QStringLiteral("Hello there friend"));
        QCOMPARE(store.all(0), QList<Mail>());
    }

    // Listed rows share their repeated texts; each still reads back its own, whether it
    // repeats the row before, goes back to an earlier row's or is new.
    void listedRowsKeepTheirOwnTexts()
    {
        Store store(file());
        // Read down the columns, the six rows cover each case: the second repeats the account
        // before it, the fourth goes back to the first row's recipient, the fifth has an empty
        // recipient and the sixth brings a new copy address.
        const QStringList accounts{"a", "a", "b", "a", "b", "b"};
        const QStringList tos{"x@y.org", "z@y.org", "z@y.org", "x@y.org", "", "x@y.org"};
        const QStringList ccs{"", "", "c@y.org", "c@y.org", "", "d@y.org"};
        const QList<QSet<QString>> labels{{"INBOX"}, {"INBOX", "UNREAD"}, {"INBOX"}, {"INBOX"}, {"SENT"}, {"INBOX", "UNREAD"}};
        QList<Mail> written;
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            Mail mail = row(QString::number(i + 1), labels[i], accounts[i]);
            // The ids are all one character long and would share a date. A minute between them
            // makes the listing order the written order, so the two lists can be compared whole.
            mail.date = base.addSecs(-60 * i);
            mail.to = tos[i];
            mail.cc = ccs[i];
            written.append(mail);
        }
        store.upsert(written);
        store.setCategory(QStringLiteral("important"), true, written[2]);
        // The expected copy is changed by hand because setCategory() writes to the file, and the
        // comparison at the end covers these fields too.
        written[2].category = QStringLiteral("important");
        written[2].needsReply = true;
        QCOMPARE(store.all(10), written);
    }

    // An IMAP folder's rows come through their index: not another account's, not a
    // folder whose name merely ends alike, not a Gmail row.
    void folderRowsAreOneFoldersAlone()
    {
        Store store(file());
        // The folder is what follows the first bar, so "1|Archive|2024" lies in "Archive|2024". An
        // id without a bar needs care: instr() gives 0 for it and the indexed expression yields
        // the whole id, so the plain id "INBOX" has the same index key as "7|INBOX" and must be
        // ruled out by more than that key.
        store.upsert({row("7|INBOX"), row("8|INBOX"), row("9|Old INBOX"), row("7|INBOX", {"INBOX"}, QStringLiteral("b")),
                      row("INBOX"), row("1|Archive|2024")});
        QStringList inbox = gids(store.folderRows(QStringLiteral("a"), QStringLiteral("INBOX")));
        // Only the set of rows is under test, so both sides are put into one order first.
        inbox.sort();
        QCOMPARE(inbox, (QStringList{"7|INBOX", "8|INBOX"}));
        QCOMPARE(gids(store.folderRows(QStringLiteral("a"), QStringLiteral("Archive|2024"))), QStringList{"1|Archive|2024"});
        QCOMPARE(store.folderRows(QStringLiteral("a"), QStringLiteral("Sent")), QList<Mail>());
        // SQLite uses an index on an expression only if the query contains the same expression.
        // The check fails when the query and the index drift apart, which would otherwise show
        // only as slowness.
        const QByteArray plan = Raw(file()).plan(StoreSql::folderRows);
        QVERIFY2(plan.contains("USING INDEX mail_folder"), plan.constData());
    }

    void historyTellsAbsentFromCleared()
    {
        Store store(file());
        QCOMPARE(store.history(QStringLiteral("a")), std::nullopt);
        store.setHistory(QStringLiteral("42"), QStringLiteral("a"));
        QCOMPARE(store.history(QStringLiteral("a")), QStringLiteral("42"));
        // Clearing keeps the entry. A caller can therefore tell an account that has no history
        // stored, which gives nullopt, from one whose history was cleared, which gives an empty
        // string.
        store.setHistory(std::nullopt, QStringLiteral("a"));
        QCOMPARE(store.history(QStringLiteral("a")), QString());
    }

    // ---- search ----

    void searchFindsByEachIndexedField_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("subject") << "dentist" << QStringList{"1"};
        QTest::newRow("sender name") << "tamsin" << QStringList{"2"};
        QTest::newRow("sender address") << "quillan" << QStringList{"2"};
        QTest::newRow("recipients") << "okafor" << QStringList{"1"};
        // The quotes and the star together ask for words that begin this way, so "appointment"
        // matches. Without the star, as in the next case, only the whole word would.
        QTest::newRow("quoted prefix") << "\"appoint\"*" << QStringList{"1"};
        QTest::newRow("bare word is no prefix") << "appoint" << QStringList{};
        QTest::newRow("cc is not indexed") << "corvin" << QStringList{};
        // The expected ids are in order of rank: message 2 has the word in its subject, message 1
        // only in its snippet.
        QTest::newRow("subject outranks snippet") << "lunch" << QStringList{"2", "1"};
    }
    void searchFindsByEachIndexedField()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        Store store(file());
        Mail one = row("1");
        one.subject = QStringLiteral("Dentist appointment");
        one.snippet = QStringLiteral("after lunch maybe");
        one.to = QStringLiteral("Ilse Okafor <ilse@x.org>");
        one.cc = QStringLiteral("Corvin <c@x.org>");
        Mail two = row("2");
        two.fromName = QStringLiteral("Tamsin");
        two.fromEmail = QStringLiteral("quillan@x.org");
        two.subject = QStringLiteral("Lunch");
        store.upsert({one, two});
        QCOMPARE(ids(store.search(query, 10)), found);
    }

    // Rows found by their words come newest first, those of one date in the order they
    // were stored, and the limit keeps the newest: whether many rows match (the store
    // then walks them by date, or reads the newest rows' matches alone when the rows were
    // stored in the order of their dates) or few, and for words taken as they are or as
    // the beginnings of words, in every field or one; on the store's connection and on a
    // look-up's.
    void searchRowsKeepTheNewest_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("byDate");    // stored newest first, rather than in no order
        QTest::addColumn<QStringList>("words"); // what a match holds: every word, at the start of a word when it ends in *
        QTest::addColumn<bool>("subjectOnly");
        const QStringList harbour{"harbour"}, ferry{"ferry"};
        for (const bool byDate : {false, true}) {
            const char *order = byDate ? "stored by date" : "stored in no order";
            // The limits lie on both sides of the number of matches. As a whole word, "harbour" is
            // in 140 subjects, since "Harbourside" is another word, so 1 and 20 cut the result and
            // 199 and above return all of it. "ferry" is in 40, so 20 cuts it and 199 does not.
            for (const int limit : {1, 20, 199, 200, 1000}) {
                QTest::addRow("most rows, %d, %s", limit, order) << "harbour" << limit << byDate << harbour << false;
                QTest::addRow("some rows, %d, %s", limit, order) << "ferry" << limit << byDate << ferry << false;
            }
            QTest::addRow("a few, in the Trash too, %s", order) << "lantern" << 10 << byDate << QStringList{"lantern"} << false;
            QTest::addRow("none, %s", order) << "quay" << 10 << byDate << QStringList{"quay"} << false;
            QTest::addRow("not the index's syntax: none, %s", order) << "\"harbour" << 10 << byDate << QStringList() << false;
            // The search language's own form: each word the start of a word.
            for (const int limit : {1, 20, 200}) {
                QTest::addRow("words begun, %d, %s", limit, order) << "\"HARBOUR\"*" << limit << byDate << QStringList{"harbour*"} << false;
                // Restricts the match to one field. The start "harb" occurs in 200 subjects, while
                // over all fields it would also find the 20 ferry mails whose snippet has
                // "harbourmaster".
                QTest::addRow("words begun, in the subject, %d, %s", limit, order)
                    << "subject : \"harb\"*" << limit << byDate << QStringList{"harb*"} << true;
                QTest::addRow("two words begun, %d, %s", limit, order)
                    << "\"harbour\"* \"plan\"*" << limit << byDate << QStringList{"harbour*", "plan*"} << false;
                QTest::addRow("a start of many words, %d, %s", limit, order) << "\"hx\"*" << limit << byDate << QStringList{"hx*"} << false;
                // Matches "hx1" and "hx10" to "hx19", eleven rows in all, so the limit of 1 cuts
                // and 20 does not.
                QTest::addRow("a start of some of them, %d, %s", limit, order)
                    << "\"hx1\"*" << limit << byDate << QStringList{"hx1*"} << false;
                QTest::addRow("a start of no word, %d, %s", limit, order)
                    << "\"harbour\"* \"qu\"*" << limit << byDate << QStringList() << false;
            }
        }
    }
    void searchRowsKeepTheNewest()
    {
        QFETCH(QString, query);
        QFETCH(int, limit);
        QFETCH(bool, byDate);
        QFETCH(QStringList, words);
        QFETCH(bool, subjectOnly);
        Store store(file());
        // 240 rows over 30 dates; "harbour" in 200 subjects (one in four as "Harbourside"),
        // "ferry" in 40, "lantern" in 3 snippets, "harbourmaster" in 20 of the ferries'
        // snippets, and 40 words "hx0" … "hx39" (more than a search names one by one).
        QList<Mail> written;
        for (int n = 0; n < 240; ++n) {
            // The remainder is 3 for 3, 53, 103, 153 and 203. These rows are in the Trash and are
            // also the ones that get the lantern snippet, so the "lantern" case shows that this
            // search lists Trash mail, unlike search().
            Mail mail = row(QString::number(n), n % 50 == 3 ? QSet<QString>{"TRASH"} : QSet<QString>{"INBOX"});
            // As 7 and 30 share no factor, the dates run through all 30 days before one repeats: n
            // = 1 is 7 days back, n = 5 is 5 days back, n = 30 is at the base again. Each date
            // ends up with 8 rows, so ties are common and the order within a date is tested as
            // well.
            mail.date = base.addDays(-(n * 7 % 30));
            // For n = 5 the subject is "Harbourside plans", for n = 7 "harbour plans" and for n =
            // 12 "ferry times". No multiple of 6 leaves 1 when divided by 4, so the two conditions
            // never compete.
            mail.subject = n % 6 ? (n % 4 == 1 ? QStringLiteral("Harbourside plans") : QStringLiteral("harbour plans"))
                                 : QStringLiteral("ferry times");
            if (n % 50 == 3)
                mail.snippet = QStringLiteral("bring a lantern");
            else if (n % 12 == 0)
                mail.snippet = QStringLiteral("ask the harbourmaster");
            if (n < 40)
                mail.snippet += QStringLiteral(" hx%1").arg(n);
            written.append(mail);
        }
        // Sorted before storing, so that storage order and date order agree. The sort is stable,
        // which keeps rows of one date in a known order for the expected result.
        if (byDate)
            std::stable_sort(written.begin(), written.end(), [](const Mail &a, const Mail &b) { return a.date > b.date; });
        for (qsizetype at = 0; at < written.size(); at += 60)
            store.upsert(written.mid(at, 60));
        // Works out the matches without the index, from the words a case lists. Subject and
        // snippet are enough to look at: the sender is the same in all rows and holds none of the
        // searched words, and no row has a recipient or a body.
        const auto holds = [&](const Mail &mail) {
            const QString text = subjectOnly ? mail.subject : mail.subject + u' ' + mail.snippet;
            const QStringList held = text.toLower().split(u' ', Qt::SkipEmptyParts);
            // The test for an empty list is needed because all_of() is true for an empty range.
            // Without it the cases that expect nothing would expect all 240 rows.
            return !words.isEmpty() && std::all_of(words.begin(), words.end(), [&](const QString &word) {
                const bool begun = word.endsWith(u'*');
                const QString stem = begun ? word.chopped(1) : word;
                return std::any_of(held.begin(), held.end(), [&](const QString &w) { return begun ? w.startsWith(stem) : w == stem; });
            });
        };
        QList<Mail> wanted;
        for (const Mail &mail : std::as_const(written))
            if (holds(mail))
                wanted.append(mail);
        // Stability carries the second half of the rule: matches of one date stay in the order
        // they were stored.
        std::stable_sort(wanted.begin(), wanted.end(), [](const Mail &a, const Mail &b) { return a.date > b.date; });
        const auto revision = store.revision();
        QCOMPARE(gids(store.searchRows(query, limit)), gids(wanted.mid(0, limit)));
        QCOMPARE(store.revision(), revision); // a search changes nothing in the file
        // A read-only connection of its own finds the same.
        QCOMPARE(gids(Store::Lookup(file()).searchRows(query, limit)), gids(wanted.mid(0, limit)));
    }

    // Rows of one date (a server dates mail to the second) come newest first all the same:
    // the higher UID first, rows without one in the order they were stored; the window's
    // own order (MailOrder::newer) agrees, and the date index still orders the list.
    void newestBreaksDateTies_data()
    {
        QTest::addColumn<QStringList>("stored"); // gid, or gid@seconds before the common date
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a thread stored as it arrived") << QStringList{"1|INBOX", "2|INBOX", "3|INBOX"}
                                                       << QStringList{"3|INBOX", "2|INBOX", "1|INBOX"};
        QTest::newRow("stored out of order") << QStringList{"2|INBOX", "3|INBOX", "1|INBOX"}
                                             << QStringList{"3|INBOX", "2|INBOX", "1|INBOX"};
        QTest::newRow("UIDs compared as numbers") << QStringList{"10|INBOX", "9|INBOX", "100|INBOX"}
                                                  << QStringList{"100|INBOX", "10|INBOX", "9|INBOX"};
        QTest::newRow("a later date before a higher UID") << QStringList{"5|INBOX", "7|INBOX@1", "6|INBOX"}
                                                          << QStringList{"6|INBOX", "5|INBOX", "7|INBOX"};
        QTest::newRow("no UID: the order they were stored") << QStringList{"b", "c", "a"} << QStringList{"b", "c", "a"};
        // Although "g" was stored first, the row with a UID goes ahead of it, so storage order
        // counts only between rows that have none.
        QTest::newRow("a UID before none") << QStringList{"g", "4|Sent"} << QStringList{"4|Sent", "g"};
    }

    void newestBreaksDateTies()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, expected);
        Store store(file());
        QList<Mail> rows;
        for (const QString &entry : std::as_const(stored)) {
            Mail mail = row(entry.section(u'@', 0, 0));
            mail.thread = QStringLiteral("t");
            // Without an "@" the section is empty and reads as 0, the common date; "7|INBOX@1"
            // lies one second before it.
            mail.date = base.addSecs(-entry.section(u'@', 1).toInt());
            // One call for each row, so the order of the list in the table is the order of
            // storing.
            store.upsert({mail});
            rows.append(mail);
        }
        QCOMPARE(gids(store.all(10)), expected);
        // Stable, so that rows which newer() ranks alike stay in the order they were stored, just
        // as the store lists them.
        std::stable_sort(rows.begin(), rows.end(), &MailOrder::newer);
        QCOMPARE(gids(rows), expected);
        // The wanted plan takes the dates in order from the index and sorts only within one date,
        // which SQLite reports as sorting the right part of the ORDER BY. A full sort would report
        // neither.
        const QByteArray plan = Raw(file()).plan(StoreSql::newest);
        QVERIFY2(plan.contains("INDEX mail_date") && plan.contains("RIGHT PART OF ORDER BY"), plan.constData());
    }

    // Many matches are walked by date and the walk ends at the limit: no sort of them all.
    void searchRowsWalkByDate()
    {
        { Store store(file()); }
        Raw raw(file());
        // The statement calls this function, and without it SQLite could not prepare it, so there
        // would be no plan to look at.
        QVERIFY(raw.function(STORE_SEARCH_HIT));
        const QByteArray plan = raw.plan(StoreSql::searchRowsByDate);
        // A temporary B-tree is how SQLite reports a sort. The index is asked for as well because
        // an empty plan would satisfy the second condition by itself.
        QVERIFY2(plan.contains("INDEX mail_date") && !plan.contains("TEMP B-TREE"), plan.constData());
    }

    void trashAndSpamAreWholeLabels_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<bool>("found");
        QTest::newRow("inbox") << QStringList{"INBOX"} << true;
        QTest::newRow("trash") << QStringList{"TRASH"} << false;
        QTest::newRow("spam among others") << QStringList{"INBOX", "SPAM", "UNREAD"} << false;
        // Contains "SPAM" as a part, so a plain substring test would wrongly hide the mail.
        QTest::newRow("user label NONSPAM") << QStringList{"NONSPAM"} << true;
        QTest::newRow("user label Trash-old") << QStringList{"Trash-old"} << true;
        // Only the upper-case label counts. SQLite's LIKE ignores the case of ASCII letters and
        // would hide this mail too.
        QTest::newRow("lower-case spam label") << QStringList{"spam"} << true;
    }
    void trashAndSpamAreWholeLabels()
    {
        QFETCH(QStringList, labels);
        QFETCH(bool, found);
        Store store(file());
        Mail mail = row("1", QSet<QString>(labels.begin(), labels.end()));
        mail.subject = QStringLiteral("Dentist");
        store.upsert({mail});
        QCOMPARE(store.search(QStringLiteral("dentist"), 10).size(), found ? 1 : 0);
    }

    void malformedQueriesFindNothing_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("empty") << "";
        QTest::newRow("unbalanced quote") << "\"dentist";
        QTest::newRow("bare operator") << "AND";
        QTest::newRow("trailing operator") << "dentist OR";
        QTest::newRow("open parenthesis") << "(dentist";
        QTest::newRow("lone star") << "*";
        // Reads as a filter on a column the index does not have, which FTS5 reports as an error
        // although the form is right.
        QTest::newRow("unknown column") << "nosuch:dentist";
        QTest::newRow("punctuation") << "dentist's";
    }
    void malformedQueriesFindNothing()
    {
        QFETCH(QString, query);
        Store store(file());
        Mail mail = row("1");
        mail.subject = QStringLiteral("Dentist");
        store.upsert({mail});
        // These texts must give an empty list rather than an exception, since a user may have
        // typed just half of a query.
        QCOMPARE(store.search(query, 10), QList<Store::Hit>());
        QCOMPARE(store.search(QStringLiteral("dentist"), 10).size(), 1); // the store still works
    }

    void bodyWordsBecomeSearchableAndStay()
    {
        Store store(file());
        // Saved before the row exists: stored, but not indexed until saved again.
        store.saveBody(body(QStringLiteral("<style>p{color:red}</style><p>Bring your <b>insurance</b> card</p>")),
                       QStringLiteral("a"), QStringLiteral("1"));
        store.upsert({row("1")});
        QCOMPARE(store.search(QStringLiteral("insurance"), 10), QList<Store::Hit>());
        store.saveBody(body(QStringLiteral("<style>p{color:red}</style><p>Bring your <b>insurance</b> card</p>")),
                       QStringLiteral("a"), QStringLiteral("1"));
        // Writing the row again rewrites its index entry. The words of the body are not part of
        // the mail passed in, so they must be carried over; the next checks look for both the old
        // body word and the new snippet word.
        Mail again = row("1");
        again.snippet = QStringLiteral("at noon");
        store.upsert({again});
        const QList<Store::Hit> hits = store.search(QStringLiteral("insurance"), 10);
        QCOMPARE(ids(hits), QStringList{"1"});
        QCOMPARE(hits[0].text, QStringLiteral("Bring your insurance card"));
        QCOMPARE(ids(store.search(QStringLiteral("noon"), 10)), QStringList{"1"});
        // The word stands only inside the style element, whose content is not text that a reader
        // sees.
        QCOMPARE(store.search(QStringLiteral("color"), 10), QList<Store::Hit>());
    }

    void searchTextIsCutAtWholeCharacters()
    {
        // Each family emoji is one user-perceived character made of several code points.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        QString html;
        for (int i = 0; i < 20001; ++i)
            html += family;
        const QString text = Store::searchText(html);
        // One family is 8 UTF-16 units: three emoji of two units each and two joiners. The limit
        // counts 20000 characters as a reader sees them, not units, so of the 20001 families
        // exactly one is dropped and none is split.
        QCOMPARE(text.size(), 20000 * family.size());
        // A long body is segmented a window at a time: the cut is the same.
        const QString mixed = QString(19000, u'a') + family.repeated(2000) + QString(100000, u'b');
        QCOMPARE(Store::searchText(mixed), QString(19000, u'a') + family.repeated(1000));
        // A line separator, a no-break space and an ideographic space all count as white space; a
        // run of them becomes one plain space and the ends are trimmed.
        QCOMPARE(Store::searchText(QStringLiteral(" a\u2028b\u00A0\u3000c\n")), QStringLiteral("a b c"));
    }

    // ---- deletion and removal ----

    void deletingTakesBodySuggestionAndIndexAlong()
    {
        Store store(file());
        Mail mail = row("1");
        mail.subject = QStringLiteral("Dentist");
        store.upsert({mail, row("2")});
        store.saveBody(body(QStringLiteral("floss")), QStringLiteral("a"), QStringLiteral("1"));
        store.saveSuggestion(QStringLiteral("Sounds good!"), QStringLiteral("a"), QStringLiteral("1"));
        // An empty list of ids deletes nothing; it must not be taken to mean the whole account.
        store.deleteMessages(QStringLiteral("a"), {});
        QCOMPARE(store.all(10).size(), 2);
        store.deleteMessages(QStringLiteral("a"), {QStringLiteral("1")});
        QCOMPARE(gids(store.all(10)), QStringList{"2"});
        QCOMPARE(store.search(QStringLiteral("dentist"), 10), QList<Store::Hit>());
        QCOMPARE(store.body(QStringLiteral("a"), QStringLiteral("1")), std::nullopt);
        QCOMPARE(store.suggestion(QStringLiteral("a"), QStringLiteral("1")), std::nullopt);
        QCOMPARE(Raw(file()).number("SELECT count(*) FROM mail_fts"), 1);
    }

    void removingAnAccountTouchesOnlyItsData_data()
    {
        QTest::addColumn<QString>("gone");
        QTest::addColumn<QString>("kept");
        QTest::newRow("suffix of another") << "ob@x.com" << "bob@x.com";
        QTest::newRow("longer than another") << "bob@x.com" << "ob@x.com";
        QTest::newRow("underscore is no wildcard") << "a_b@x.com" << "axb@x.com";
        QTest::newRow("percent is no wildcard") << "%@x.com" << "z@x.com";
        QTest::newRow("case matters") << "Bob@x.com" << "bob@x.com";
    }
    void removingAnAccountTouchesOnlyItsData()
    {
        QFETCH(QString, gone);
        QFETCH(QString, kept);
        Store store(file());
        // Both accounts get the same set of entries, down to the same message id, and differ only
        // by their address. Whatever goes missing from the kept one was removed by too wide a
        // match.
        for (const QString &account : {gone, kept}) {
            Mail mail = row("1", {"INBOX"}, account);
            mail.subject = QStringLiteral("Dentist");
            store.upsert({mail});
            store.saveBody(body(QStringLiteral("floss")), account, QStringLiteral("1"));
            store.saveSuggestion(QStringLiteral("ok"), account, QStringLiteral("1"));
            store.setHistory(QStringLiteral("7"), account);
            // Histories are also kept under the address followed by a bar and a folder, so
            // removing an account has to cover these longer keys as well as the address itself.
            store.setHistory(QStringLiteral("8"), account + QStringLiteral("|INBOX"));
            store.saveAI(QStringLiteral("sum"), QStringLiteral("summary|") + account + QStringLiteral("/t1|1"));
            store.saveAI(QStringLiteral("Reply to ") + account + QStringLiteral("/1 today"), QStringLiteral("briefing|") + account);
            store.saveChat("{\"cites\":[\"" + account.toUtf8() + "/1\"]}", account);
        }
        store.remove(gone);

        QCOMPARE(store.all(10).size(), 1);
        QCOMPARE(store.all(10)[0].account, kept);
        QCOMPARE(store.search(QStringLiteral("dentist"), 10).size(), 1);
        QVERIFY(store.body(kept, QStringLiteral("1")));
        QCOMPARE(store.body(gone, QStringLiteral("1")), std::nullopt);
        QVERIFY(store.suggestion(kept, QStringLiteral("1")));
        QCOMPARE(store.suggestion(gone, QStringLiteral("1")), std::nullopt);
        QCOMPARE(store.history(kept), QStringLiteral("7"));
        QCOMPARE(store.history(kept + QStringLiteral("|INBOX")), QStringLiteral("8"));
        QCOMPARE(store.history(gone), std::nullopt);
        QCOMPARE(store.history(gone + QStringLiteral("|INBOX")), std::nullopt);
        QVERIFY(store.aiText(QStringLiteral("summary|") + kept + QStringLiteral("/t1|1")));
        QCOMPARE(store.aiText(QStringLiteral("summary|") + gone + QStringLiteral("/t1|1")), std::nullopt);
        QVERIFY(store.aiText(QStringLiteral("briefing|") + kept));
        QCOMPARE(store.aiText(QStringLiteral("briefing|") + gone), std::nullopt);
        QCOMPARE(store.chats().size(), 1);
        QVERIFY(store.chats()[0].contains(kept.toUtf8()));
    }

    void draftsAndSentAreWholeLabels()
    {
        Store store(file());
        // 7 was a draft and has been sent; 8 became a draft after it was stored.
        store.upsert({row("1", {"DRAFT"}), row("2", {"Drafts-2024"}), row("3", {"draft", "INBOX"}), row("4", {"SENT"}),
                      row("5", {"SENTINEL"}), row("6", {"SENT", "DRAFT"}), row("7", {"DRAFT"}), row("8", {"INBOX"})});
        // Writes 7 again without the DRAFT label and with a recipient, and 8 with the label it
        // lacked, so the drop has to go by the labels as they now stand.
        Mail sentDraft = row("7", {"SENT"});
        sentDraft.to = QStringLiteral("x@y.org");
        store.upsert({sentDraft, row("8", {"DRAFT"})});
        store.dropDrafts();
        // Rows 1, 6 and 8 carry DRAFT and are gone, 6 despite its SENT label. "Drafts-2024" and
        // the lower-case "draft" are other labels, so 2 and 3 stay.
        QCOMPARE(gids(store.all(10)), (QStringList{"2", "3", "4", "5", "7"}));
        QCOMPARE(Raw(file()).number("SELECT count(*) FROM mail_fts"), 5);
        // Found through the index of drafts, not by reading every row.
        const QByteArray plan = Raw(file()).plan("SELECT rowid FROM mail WHERE " STORE_IS_DRAFT);
        QVERIFY2(plan.contains("USING INDEX mail_drafts"), plan.constData());
        // Lists sent mail that has no recipient. Row 5 is labelled SENTINEL, not SENT, and 7 got a
        // recipient above, which leaves 4.
        QCOMPARE(store.missingTo(QStringLiteral("a"), 10), QStringList{"4"});
        Mail sent = row("4", {"SENT"});
        sent.to = QStringLiteral("x@y.org");
        store.upsert({sent});
        QCOMPARE(store.missingTo(QStringLiteral("a"), 10), QStringList());
    }

    // ---- side tables ----

    void bodyComesBackWhole()
    {
        Opened opened = body(QStringLiteral("<b>x</b>"));
        Attachment file;
        file.name = QStringLiteral("a.pdf");
        file.mime = QStringLiteral("application/pdf");
        file.size = 3;
        file.id = QStringLiteral("att");
        file.message = QStringLiteral("1");
        file.account = QStringLiteral("a");
        opened.attachments = {file};
        opened.unsubscribe = QStringLiteral("<https://x.org/u>");
        opened.unsubscribePost = QStringLiteral("List-Unsubscribe=One-Click");
        opened.ics = QStringLiteral("BEGIN:VCALENDAR");
        {
            // The local attachment named file hides the method, hence the explicit this.
            Store store(this->file());
            store.saveBody(opened, QStringLiteral("a"), QStringLiteral("1"));
            store.saveBody(body(QStringLiteral("y")), QStringLiteral("a"), QStringLiteral("2"));
        }
        Store store(this->file());
        QCOMPARE(store.body(QStringLiteral("a"), QStringLiteral("1")), opened);
        QCOMPARE(store.withAttachments(), QSet<QString>{"a/1"});
        // An attachment list that cannot be read leaves the body readable.
        QVERIFY(Raw(this->file()).exec("UPDATE body SET files = '[{\"broken' WHERE id = '1'"));
        QCOMPARE(store.body(QStringLiteral("a"), QStringLiteral("1"))->attachments, QList<Attachment>());
        QCOMPARE(store.body(QStringLiteral("a"), QStringLiteral("1"))->html, QStringLiteral("<b>x</b>"));
    }

    void bodiesWithoutRowsAreCountedAndNotPrunedByAge()
    {
        Store store(file());
        store.upsert({row("1")});
        store.saveBody(body(QStringLiteral("<p>kept</p>")), QStringLiteral("a"), QStringLiteral("1"));
        store.saveBody(body(QStringLiteral("orphan")), QStringLiteral("gone"), QStringLiteral("9"));
        // Written past the store to get a body with NULL for its attachment list and the oldest
        // possible save time, which saveBody() would not produce here.
        QVERIFY(Raw(file()).exec("INSERT INTO body (account, id, html, files, saved) VALUES ('gone', '8', 'x', NULL, 0)"));
        const QHash<QString, Store::Size> sizes = store.cacheSizes();
        // The account has no rows, so no messages, but two bodies. The expected size takes 6 from
        // the text "orphan" and 2 more from that same body; the body with the NULL list adds 0,
        // though it still counts as one of the two.
        QCOMPARE(sizes.value(QStringLiteral("gone")), (Store::Size{0, 2, 6 + 2 + 0}));
        QCOMPARE(sizes.value(QStringLiteral("a")).messages, 1);
        QCOMPARE(store.withAttachments(), QSet<QString>());
        // The cutoff is a year ahead, so all the bodies here are older than it. Only the one that
        // belongs to a listed mail goes.
        store.pruneBodies(base.addYears(1));
        QCOMPARE(store.body(QStringLiteral("a"), QStringLiteral("1")), std::nullopt);
        QVERIFY(store.body(QStringLiteral("gone"), QStringLiteral("9")));
    }

    void retentionKeepsTheLastSaved()
    {
        Store store(file());
        // One more than the store keeps: body 0 falls out and 1 to 3000 stay. The test clock
        // stands still, so all the save times are equal and the order of saving has to decide
        // which one is oldest.
        for (int i = 0; i < 3001; ++i)
            store.saveBody(body(QStringLiteral("b")), QStringLiteral("a"), QString::number(i)); // same millisecond
        QCOMPARE(store.body(QStringLiteral("a"), QStringLiteral("0")), std::nullopt);
        QVERIFY(store.body(QStringLiteral("a"), QStringLiteral("1")));
        QVERIFY(store.body(QStringLiteral("a"), QStringLiteral("3000")));

        for (int i = 0; i < 2001; ++i)
            store.saveAI(QStringLiteral("t"), QString::number(i));
        QCOMPARE(store.aiText(QStringLiteral("0")), std::nullopt);
        QVERIFY(store.aiText(QStringLiteral("2000")));

        // Nine chats are saved a second apart, and 0 drops out because eight are kept. Saving 1
        // again then moves it to the front without adding an entry, so the list runs 1, 8, 7, 6,
        // 5, 4, 3, 2.
        for (int i = 0; i < 9; ++i) {
            clock.advance(std::chrono::seconds(1));
            store.saveChat(QByteArray::number(i), QString::number(i));
        }
        clock.advance(std::chrono::seconds(1));
        store.saveChat("1 again", QStringLiteral("1"));
        const QList<QByteArray> chats = store.chats();
        QCOMPARE(chats.size(), 8);
        QCOMPARE(chats.first(), QByteArray("1 again"));
        QCOMPARE(chats.last(), QByteArray("2"));
    }

    void timedKindsAreReplacedWhole()
    {
        Store store(file());
        // The key "late" is given twice and the second entry wins. Entries come back by time
        // rather than in the order given, so "early" at the base precedes "later", 120 seconds on.
        store.setTimed(QStringLiteral("snooze"), {{QStringLiteral("late"), base.addSecs(60), "late"},
                                                  {QStringLiteral("early"), base, "early"},
                                                  {QStringLiteral("late"), base.addSecs(120), "later"}});
        store.setTimed(QStringLiteral("send"), {{QStringLiteral("s"), base, "send"}});
        QCOMPARE(store.timed(QStringLiteral("snooze")), (QList<QByteArray>{"early", "later"}));
        // An empty list empties this kind alone; the "send" entry must survive it.
        store.setTimed(QStringLiteral("snooze"), {});
        QCOMPARE(store.timed(QStringLiteral("snooze")), QList<QByteArray>());
        QCOMPARE(store.timed(QStringLiteral("send")), QList<QByteArray>{"send"});
    }

    // A writer's batch leaves what writing its steps one by one leaves: a snippet of a row
    // of the same batch goes into the row, yet every write still lands in queue order.
    void writerBatchEqualsStepByStep_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("steps");
        const QStringList none;
        QTest::newRow("snippet after its row") << none << QStringList{"row 1 alpha", "snippet 1 bravo"};
        QTest::newRow("snippet of a row stored before")
            << QStringList{"row 1 alpha"} << QStringList{"row 2 delta", "snippet 1 bravo"};
        // The snippet is queued before the row, so it belongs to the row as stored earlier.
        // Merging it into the row that follows would swap two writes.
        QTest::newRow("snippet before its row") << QStringList{"row 1 alpha"} << QStringList{"snippet 1 bravo", "row 1 charlie"};
        QTest::newRow("row again after its snippet")
            << none << QStringList{"row 1 alpha", "snippet 1 bravo", "row 1 charlie echo"};
        QTest::newRow("two snippets of one row")
            << QStringList{"row 1 alpha"} << QStringList{"snippet 1 bravo", "row 2 delta", "snippet 1 foxtrot", "snippet 2 golf"};
        // There is no mail 9, so the snippet has nowhere to go. It must neither create a row nor
        // make the batch fail.
        QTest::newRow("snippet of no row") << none << QStringList{"snippet 9 bravo", "row 1 alpha"};
        QTest::newRow("position after its rows") << none << QStringList{"position k p1", "row 1 alpha", "snippet 1 bravo", "position k p2"};
        QTest::newRow("row whose snippet follows, with it") << none << QStringList{"later 1 alpha", "snippet 1 bravo"};
        QTest::newRow("row whose snippet follows, empty") << none << QStringList{"later 1 alpha", "snippet 1"};
        QTest::newRow("rows only, one twice")
            << QStringList{"row 1 alpha"} << QStringList{"row 2 bravo", "row 1 charlie", "position k p1", "row 1 delta"};
        QTest::newRow("stored row whose snippet follows")
            << QStringList{"row 1 alpha bravo"} << QStringList{"later 1 charlie", "snippet 1 delta"};
    }
    void writerBatchEqualsStepByStep()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, steps);
        const QString byWriter = dir->filePath(QStringLiteral("writer.sqlite"));
        const QString oneByOne = dir->filePath(QStringLiteral("steps.sqlite"));
        {
            // Both files get the same starting rows through stores. The second then takes the
            // steps one at a time as the reference, while the first is closed and left for the
            // writer.
            Store first(byWriter), second(oneByOne);
            for (const QString &step : std::as_const(before)) {
                writeStep(first, step);
                writeStep(second, step);
            }
            for (const QString &step : std::as_const(steps))
                writeStep(second, step);
        }
        StoreWriter *writer = nullptr;
        const QList<QFuture<void>> futures = queueAsOneBatch(byWriter, writer, steps);
        for (QFuture<void> future : futures)
            future.waitForFinished(); // rethrows a failure
        delete writer;

        // Fresh stores read both files after the writer is gone, so only what reached the disk is
        // compared.
        Store written(byWriter), expected(oneByOne);
        QCOMPARE(written.all(10), expected.all(10));
        for (const char *word : {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf"})
            QCOMPARE(ids(written.search(QString::fromLatin1(word), 10)), ids(expected.search(QString::fromLatin1(word), 10)));
        QCOMPARE(written.history(QStringLiteral("k")), expected.history(QStringLiteral("k")));
        Raw raw(byWriter);
        // The searches could agree even with a stray index entry left behind, so the entries are
        // also counted: one for each mail.
        QCOMPARE(raw.number("SELECT count(*) FROM mail_fts"), raw.number("SELECT count(*) FROM mail"));
    }

    // A row whose snippet is on its way is found once the snippet is set, an empty one
    // too, and only once; one that came with its snippet, or without the promise of one,
    // is found at once.
    void rowsAwaitingSnippetsAreIndexedWithThem()
    {
        Store store(file());
        Mail waiting = row(QStringLiteral("1")), came = row(QStringLiteral("2")), plain = row(QStringLiteral("3"));
        waiting.subject = QStringLiteral("alpha");
        came.subject = QStringLiteral("bravo");
        came.snippet = QStringLiteral("charlie");
        plain.subject = QStringLiteral("delta");
        // The flags go with the rows by position and say whether a snippet is still to come.
        // "came" is flagged but already has its snippet, so it is indexed at once; of the three
        // only "waiting" stays out of the index.
        store.write({{waiting, came, plain}, {true, true, false}, {}, {}});
        QCOMPARE(ids(store.search(QStringLiteral("alpha"), 10)), QStringList());
        QCOMPARE(ids(store.search(QStringLiteral("bravo charlie"), 10)), QStringList{"2"});
        QCOMPARE(ids(store.search(QStringLiteral("delta"), 10)), QStringList{"3"});

        // An empty snippet still ends the wait. A message without any text would otherwise stay
        // out of every search.
        store.setSnippets(QStringLiteral("a"), {{QStringLiteral("1"), QString()}});
        QCOMPARE(ids(store.search(QStringLiteral("alpha"), 10)), QStringList{"1"});
        store.setSnippets(QStringLiteral("a"), {{QStringLiteral("1"), QStringLiteral("echo")}});
        QCOMPARE(ids(store.search(QStringLiteral("alpha echo"), 10)), QStringList{"1"});

        // Opened while its snippet is on its way: its body's words are kept.
        Mail opened = row(QStringLiteral("4"));
        opened.subject = QStringLiteral("foxtrot");
        store.write({{opened}, {true}, {}, {}});
        // Saving the body puts the waiting row into the index before its snippet has come. The
        // snippet set afterwards must extend that entry, so the last search asks for subject, body
        // and snippet words together.
        store.saveBody(body(QStringLiteral("<p>golf</p>")), QStringLiteral("a"), QStringLiteral("4"));
        QCOMPARE(ids(store.search(QStringLiteral("foxtrot golf"), 10)), QStringList{"4"});
        store.setSnippets(QStringLiteral("a"), {{QStringLiteral("4"), QStringLiteral("hotel")}});
        QCOMPARE(ids(store.search(QStringLiteral("foxtrot golf hotel"), 10)), QStringList{"4"});

        // Stored before and written again while a snippet is on its way: its entry takes
        // the new subject at once (only a new row waits for its snippet).
        Mail again = plain;
        again.subject = QStringLiteral("india");
        store.write({{again}, {true}, {}, {}});
        QCOMPARE(ids(store.search(QStringLiteral("india"), 10)), QStringList{"3"});
        QCOMPARE(ids(store.search(QStringLiteral("delta"), 10)), QStringList());
        Raw raw(file());
        // Four mails and four entries: neither the second snippet of row 1 nor the rewriting of
        // row 3 left a duplicate.
        QCOMPARE(raw.number("SELECT count(*) FROM mail_fts"), 4);
    }

    // One write of a batch that fails fails every write taken with it, and none of them
    // is stored; the writer goes on with the next batch.
    void failedWriterBatchFailsEveryWrite()
    {
        {
            // Opened and closed only to create the tables, since the trigger below needs the sync
            // table to exist.
            Store store(file());
        }
        Raw raw(file());
        // The refused position is written last: the rows and snippets before it are undone.
        QVERIFY(raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON sync WHEN NEW.history = 'refused' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        StoreWriter *writer = nullptr;
        const QList<QFuture<void>> futures =
            queueAsOneBatch(file(), writer, {"row 1 alpha", "snippet 1 bravo", "position k p1", "position j refused"});
        for (QFuture<void> future : futures)
            QVERIFY_THROWS_EXCEPTION(StoreError, future.waitForFinished());
        // Sent to the same writer, to show that its thread and connection outlive a failed batch;
        // waiting would rethrow if this write had failed as well.
        QFuture<void> later = writeStep(*writer, QStringLiteral("row 2 delta"));
        later.waitForFinished();
        delete writer;

        Store store(file());
        QCOMPARE(gids(store.all(10)), QStringList{"2"});
        // nullopt rather than an empty string: the position written just before the refused one
        // was undone, not cleared.
        QCOMPARE(store.history(QStringLiteral("k")), std::nullopt);
        QCOMPARE(ids(store.search(QStringLiteral("alpha OR bravo"), 10)), QStringList());
        QCOMPARE(ids(store.search(QStringLiteral("delta"), 10)), QStringList{"2"});
    }

    void recordsTravelAsUtf8()
    {
        Store store(file());
        store.setMeeting(QStringLiteral("e"), QByteArray("{\"t\":\"Ondë\"}"));
        QCOMPARE(store.meeting(QStringLiteral("e")), QByteArray("{\"t\":\"Ondë\"}"));
        // The literal is split because the compiler would otherwise read the "b" as a further hex
        // digit of the escape. The lone byte 0xff is not valid UTF-8 and comes back as the
        // replacement character, the three bytes EF BF BD.
        store.setMeeting(QStringLiteral("bad"), QByteArray("a\xff" "b"));
        QCOMPARE(store.meeting(QStringLiteral("bad")), QByteArray("a\xef\xbf\xbd" "b"));
        // nullopt deletes the record, so reading it again gives nullopt and not an empty value.
        store.setMeeting(QStringLiteral("e"), std::nullopt);
        QCOMPARE(store.meeting(QStringLiteral("e")), std::nullopt);
    }
};

// Makes a main() with a core application only, so the tests run without a display. The generated
// moc source has to be included here because the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
