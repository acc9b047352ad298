// search_mail of the MCP server, two ways.
//
// The aim: `tidewick --mcp` started as an assistant starts it (a child process speaking
// JSON-RPC on its standard input and output, in a throwaway home whose cache holds the
// 100,000 messages of make_corpus.py: the rows as the IMAP engine writes them, and the
// body of every third as an opened message leaves it) answers search_mail "invoice
// budget" in 20 ms or less at the median. The account is an IMAP one on a private Dovecot
// whose inbox is empty: the tool asks the server each time, as it must, but the server's
// own search over 100,000 messages (seconds, without a full-text plugin) is not ours to
// measure. Rounds alternate with the anchor, the same full-text match read straight from
// the cache file with SQLite; each round's figure is its p50 over 30 calls.
//
// Beside it, indicative: one tools/call in this process over 100,000 made-up rows, p50
// and p90 over 200 queries of whole subjects (each must be found unless the answer is full
// of newer matches), and the list's rows read alone.
//
// Run as root (the private Dovecot needs it) with throwaway folders and a key ring:
//   scripts/with-services scripts/isolated build/bench/bench_mcp_search [MAILDIR]
// Without MAILDIR the corpus is made first (about a quarter of an hour). The server's port
// is TIDEWICK_BENCH_PORT when set. Exit status 1 when an aim is missed.

#include "Aims.h"
#include "MadeRows.h"
#include "imap/BenchDovecot.h"

#include "mailbox/Mailbox.h"
#include "mailbox/QueryFilter.h"
#include "mcp/MCP.h"
#include "model/Address.h"
#include "model/MIMEParse.h"
#include "model/SearchQuery.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "platform/Keychain.h"
#include "sync/Accounts.h"
#include "sync/Sync.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int messageCount = 100000;
constexpr int queryCount = 200;
constexpr int limit = 100;
constexpr double goalMs = 20;
constexpr int pairs = 5;
constexpr int callsPerRound = 30;
const QString aimQuery = QStringLiteral("invoice budget");

double percentile(std::vector<double> values, int p)
{
    std::sort(values.begin(), values.end());
    return values[values.size() * size_t(p) / 100];
}

// One tools/call in this process over made-up rows; true when every message was found.
bool madeUp()
{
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
    std::printf("in this process, %d made-up rows, %zu queries: p50 %.1f ms, p90 %.1f ms; "
                "the list's 5,000 rows read alone: p50 %.1f ms; missed %d (indicative)\n",
                messageCount, times.size(), percentile(times, 50), percentile(times, 90), percentile(reads, 50), missed);
    return missed == 0;
}

// The corpus's messages as the IMAP engine files them: the row from the headers and the
// snippet from the body; the shown body of every third, as if it had been opened.
void fillFromCorpus(Store &store, const QString &maildir, const QString &account)
{
    QStringList files;
    for (const QString &sub : {QStringLiteral("cur"), QStringLiteral("new")})
        for (const QFileInfo &file : QDir(maildir + QLatin1Char('/') + sub).entryInfoList(QDir::Files, QDir::Name))
            files.append(file.filePath());
    std::printf("filing %lld messages of %s...\n", qlonglong(files.size()), qPrintable(maildir));
    std::fflush(stdout);
    for (qsizetype at = 0; at < files.size(); at += 2000) {
        const QStringList chunk = files.mid(at, 2000);
        const QList<ParsedMail> parsed = QtConcurrent::blockingMapped(chunk, [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? MIMEParse::parse(file.readAll()) : ParsedMail();
        });
        QList<Mail> rows;
        QList<std::pair<QString, Opened>> bodies;
        for (qsizetype i = 0; i < parsed.size(); ++i) {
            const ParsedMail &mail = parsed[i];
            const Address::Pair sender = Address::parse(mail.header(QStringLiteral("from")).value_or(QString()));
            Mail row;
            row.gid = QString::number(at + i + 1) + QStringLiteral("|INBOX");
            row.account = account;
            row.thread = account + QLatin1Char(':') + mail.threadID();
            row.fromName = sender.name;
            row.fromEmail = sender.email;
            row.subject = mail.header(QStringLiteral("subject")).value_or(QString());
            row.snippet = mail.snippet();
            row.date = QDateTime::fromString(mail.header(QStringLiteral("date")).value_or(QString()), Qt::RFC2822Date);
            row.labels = {QStringLiteral("INBOX")};
            row.to = mail.header(QStringLiteral("to")).value_or(QString());
            row.cc = mail.header(QStringLiteral("cc")).value_or(QString());
            rows.append(row);
            if ((at + i) % 3 == 0)
                bodies.append({row.gid, Opened{mail.shownHtml(), {}, {}, {}, {}}});
        }
        store.upsert(rows);
        for (const auto &[gid, opened] : bodies)
            store.saveBody(opened, account, gid);
    }
}

QByteArray searchCall(int id)
{
    const QJsonObject params{{"name", "search_mail"}, {"arguments", QJsonObject{{"query", aimQuery}}}};
    return QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", params}})
               .toJson(QJsonDocument::Compact)
           + '\n';
}

// One answer line of the server; empty when it did not come.
QByteArray answer(QProcess &server)
{
    while (!server.canReadLine())
        if (!server.waitForReadyRead(60000))
            return {};
    return server.readLine();
}

// The hits of one answer; -1 for a failed call.
qsizetype hits(const QByteArray &line)
{
    const QJsonObject result = QJsonDocument::fromJson(line).object().value("result").toObject();
    if (result.isEmpty() || result.value("isError").toBool())
        return -1;
    return QJsonDocument::fromJson(result.value("content").toArray().first().toObject().value("text").toString().toUtf8())
        .array()
        .size();
}

// One round of the program: a fresh server, a first call that signs in, then the timed
// calls; their p50, or -1 when a call failed.
double programRound()
{
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(TIDEWICK_BINARY), {QStringLiteral("--mcp")});
    if (!server.waitForStarted(60000))
        return -1;
    server.write(searchCall(0));
    const qsizetype found = hits(answer(server));
    if (found <= 0) {
        std::fprintf(stderr, "the first search_mail found nothing or failed\n");
        return -1;
    }
    std::vector<double> times;
    for (int i = 1; i <= callsPerRound; ++i) {
        QElapsedTimer timer;
        timer.start();
        server.write(searchCall(i));
        const qsizetype again = hits(answer(server));
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (again != found)
            return -1;
    }
    server.closeWriteChannel();
    if (!server.waitForFinished(60000))
        server.kill();
    return percentile(times, 50);
}

// One round of the anchor: the same match read straight from the cache file, the newest
// 500 matching rows' columns stepped through by the date index.
double anchorRound(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray match = SearchQuery(aimQuery).fullText().value_or(aimQuery).toUtf8();
    std::vector<double> times;
    for (int i = 0; i < callsPerRound; ++i) {
        QElapsedTimer timer;
        timer.start();
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT account, id, thread, from_name, from_email, subject, snippet, date, labels FROM mail "
                           "INDEXED BY mail_date WHERE rowid IN (SELECT rowid FROM mail_fts WHERE mail_fts MATCH ?) "
                           "ORDER BY date DESC, rowid LIMIT 500",
                           -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, match.constData(), int(match.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int column = 0; column < 9; ++column)
                sqlite3_column_text(statement, column);
        sqlite3_finalize(statement);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    sqlite3_close(db);
    return percentile(times, 50);
}

// The aim over the corpus; false when it was missed or could not be measured.
bool overCorpus(QString maildir)
{
    if (!qEnvironmentVariable("XDG_DATA_HOME").contains(QLatin1String("tidewick-test-"))) {
        std::fprintf(stderr, "run under scripts/isolated (and scripts/with-services for the key ring)\n");
        return false;
    }
    QTemporaryDir scratch;
    if (maildir.isEmpty()) {
        maildir = scratch.path();
        std::printf("making a corpus of %d messages...\n", messageCount);
        std::fflush(stdout);
        if (QProcess::execute(QStringLiteral("python3"), {QStringLiteral(TIDEWICK_SOURCE_DIR "/bench/make_corpus.py"), maildir,
                                                          QString::number(messageCount)})
            != 0)
            return false;
    }
    BenchDovecot dovecot;
    if (!dovecot.start())
        return false;
    const auto stop = qScopeGuard([&] { dovecot.stop(); });
    dovecot.deliver(QStringLiteral("hello"), "From: a@example.test\r\nSubject: hello\r\n\r\nhello\r\n");
    dovecot.handOver();
    const Account account = dovecot.account();
    Accounts::save({account});
    Async::wait(Keychain::set(dovecot.password, QStringLiteral("imap:") + account.email, Keychain::gmailService));
    const QString path = QDir(Store::folder()).filePath(QStringLiteral("mail.sqlite"));
    {
        Store store(path);
        fillFromCorpus(store, maildir, account.email);
        if (store.all(messageCount + 1).size() < messageCount) {
            std::fprintf(stderr, "the cache holds fewer than %d messages\n", messageCount);
            return false;
        }
    }
    const Aims::Pairs figures = Aims::alternate(pairs, [&](bool program) { return program ? programRound() : anchorRound(path); });
    if (std::any_of(figures.measured.begin(), figures.measured.end(), [](double ms) { return ms < 0; })) {
        std::fprintf(stderr, "a search_mail call failed or changed its answer\n");
        return false;
    }
    return Aims::atMost("`tidewick --mcp` search_mail \"invoice budget\" over the 100,000-message corpus: p50 <= 20 ms "
                        "(anchor: the same match read straight from the cache)",
                        figures, goalMs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool found = madeUp();
    const bool met = overCorpus(app.arguments().value(1));
    return found && met ? 0 : 1;
}
