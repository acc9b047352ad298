// Throughput of the text engines on a generated maildir of realistic mail: the MIME
// reader (MB/s and messages/s), HTML to text (MB/s) and the search language's local
// matching over 100,000 rows (ms per query; aim: a two-term query under 10 ms). One
// core, best of a few rounds; indicative on a machine other work shares.
//
//   bench_text_engines [MAILDIR]
// Without MAILDIR a corpus of 10,000 messages is made with make_corpus.py first.

#include "model/Address.h"
#include "model/MCPPlain.h"
#include "model/MIMEParse.h"
#include "model/SearchQuery.h"
#include "model/SearchText.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int corpusSize = 10000;
constexpr int rowCount = 100000;
constexpr int rounds = 3;

// The best of `rounds` timings of `work`, in seconds.
double best(const std::function<void()> &work)
{
    double fastest = 1e30;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        fastest = std::min(fastest, double(timer.nsecsElapsed()) / 1e9);
    }
    return fastest;
}

QList<QByteArray> load(const QString &maildir)
{
    QList<QByteArray> messages;
    QDirIterator files(maildir, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            messages.append(file.readAll());
    }
    return messages;
}

// 100,000 cached rows made from the parsed corpus, spread over two years of dates.
QList<Mail> rows(const QList<ParsedMail> &parsed, const QDateTime &now)
{
    QList<Mail> result;
    result.reserve(rowCount);
    for (int i = 0; i < rowCount; ++i) {
        const ParsedMail &mail = parsed[i % parsed.size()];
        const Address::Pair from = Address::parse(mail.header(QStringLiteral("From")).value_or(QString()));
        Mail row;
        row.gid = QString::number(i);
        row.account = QStringLiteral("me@example.com");
        row.thread = mail.threadID();
        row.fromName = from.name;
        row.fromEmail = from.email;
        row.subject = mail.header(QStringLiteral("Subject")).value_or(QString());
        row.snippet = mail.snippet();
        row.to = mail.header(QStringLiteral("To")).value_or(QString());
        row.date = now.addSecs(-qint64(i) * 631);
        row.labels = {QStringLiteral("INBOX")};
        if (i % 3 == 0)
            row.labels.insert(QStringLiteral("UNREAD"));
        if (i % 17 == 0)
            row.labels.insert(QStringLiteral("STARRED"));
        result.append(row);
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::unique_ptr<QTemporaryDir> scratch;
    QString maildir = app.arguments().value(1);
    if (maildir.isEmpty()) {
        scratch = std::make_unique<QTemporaryDir>();
        maildir = scratch->path();
        std::printf("making a corpus of %d messages...\n", corpusSize);
        std::fflush(stdout);
        const int status = QProcess::execute(QStringLiteral("python3"),
                                             {QStringLiteral(TIDEWICK_CORPUS_MAKER), maildir, QString::number(corpusSize)});
        if (status != 0) {
            std::fprintf(stderr, "the corpus maker failed (%d)\n", status);
            return 1;
        }
    }

    const QList<QByteArray> messages = load(maildir);
    if (messages.isEmpty()) {
        std::fprintf(stderr, "no messages in %s\n", qPrintable(maildir));
        return 1;
    }
    qint64 bytes = 0;
    for (const QByteArray &message : messages)
        bytes += message.size();

    QList<ParsedMail> parsed;
    const double parse = best([&] {
        parsed.clear();
        parsed.reserve(messages.size());
        for (const QByteArray &message : messages)
            parsed.append(MIMEParse::parse(message));
    });
    std::printf("MIME parse: %lld messages, %.1f MB: %.1f MB/s, %.0f messages/s\n", qlonglong(messages.size()),
                double(bytes) / 1e6, double(bytes) / 1e6 / parse, double(messages.size()) / parse);

    QStringList htmls;
    qint64 htmlBytes = 0;
    for (const ParsedMail &mail : parsed) {
        if (mail.html) {
            htmls.append(*mail.html);
            htmlBytes += mail.html->toUtf8().size();
        }
    }
    qint64 plainSize = 0;
    const double plain = best([&] {
        plainSize = 0;
        for (const QString &html : htmls)
            plainSize += MCP::plain(html).size();
    });
    std::printf("HTML to text: %lld bodies, %.1f MB: %.1f MB/s\n", qlonglong(htmls.size()), double(htmlBytes) / 1e6,
                double(htmlBytes) / 1e6 / plain);

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QList<Mail> mails = rows(parsed, now);
    const QSet<QString> mine = {QStringLiteral("me@example.com")};
    const QSet<QString> attachments = {QStringLiteral("me@example.com/7")};
    const QStringList queries = {
        QStringLiteral("invoice budget"),
        QStringLiteral("zzqqxxjj"),
        QStringLiteral("\"project update\""),
        QStringLiteral("from:ada is:unread"),
        QStringLiteral("meeting OR report -draft"),
        QStringLiteral("newer_than:30d subject:review"),
        QStringLiteral("after:2025/1/1 before:2026/1/1 has:attachment"),
    };
    // What looking through every searched field of every row once costs on this
    // machine, with Qt's vectorized search for a character no mail text holds: the
    // floor under any query that has to read all of them. Each field is an
    // allocation of its own, so fetching them, not comparing, sets this floor; the
    // same text in one block shows what the memory could stream.
    const auto searched = [](const Mail &mail) {
        return std::array{&mail.fromName, &mail.fromEmail, &mail.subject, &mail.snippet, &mail.to};
    };
    constexpr char16_t absent = u'\x01';
    qsizetype found = 0;
    const double reading = best([&] {
        for (const Mail &mail : mails) {
            for (const QString *field : searched(mail))
                found += QStringView(*field).indexOf(absent) >= 0 ? 1 : 0;
        }
    });
    double streaming = 0;
    qsizetype blockSize = 0;
    {
        QString block;
        for (const Mail &mail : mails) {
            for (const QString *field : searched(mail))
                block += *field;
        }
        streaming = best([&] { found += QStringView(block).indexOf(absent) >= 0 ? 1 : 0; });
        blockSize = block.size();
    }
    std::printf("looking through the searched fields of %d rows once: %.2f ms (%.2f ms as one block of %.1f MB; %lld found)\n",
                rowCount, reading * 1e3, streaming * 1e3, double(blockSize) * 2 / 1e6, qlonglong(found));
    // The list keeps the rows' searched text folded in one block per field, folded again
    // when the rows' text changes (here one snippet each round, in buffers already made);
    // a query then looks each word up in a block at once.
    SearchText text;
    text.update(mails);
    double folding = 1e30;
    for (int round = 0; round < rounds; ++round) {
        QList<Mail> changed = mails;
        changed[round].snippet += QString::number(round);
        QElapsedTimer timer;
        timer.start();
        text.update(changed);
        folding = std::min(folding, double(timer.nsecsElapsed()) / 1e9);
    }
    text.update(mails);
    qsizetype textBytes = 0;
    for (int f = 0; f < SearchText::fieldCount; ++f)
        textBytes += text.block(SearchText::Field(f)).size();
    std::printf("folding the searched text of %d rows again after a change: %.2f ms (%.1f MB)\n", rowCount,
                folding * 1e3, double(textBytes) / 1e6);
    std::printf("local matching over %d rows, as the list does it (the old row-by-row way beside it):\n", rowCount);
    for (const QString &typed : queries) {
        int hits = 0, rowHits = 0;
        const double match = best([&] {
            const SearchQuery query(typed);
            const SearchQuery::Found found = query.find(text);
            hits = 0;
            for (qsizetype i = 0; i < mails.size(); ++i)
                hits += query.matches(mails[i], i, found, mine, attachments, now) ? 1 : 0;
        });
        const double rowByRow = best([&] {
            const SearchQuery query(typed);
            rowHits = 0;
            for (const Mail &mail : mails)
                rowHits += query.matches(mail, mine, attachments, now) ? 1 : 0;
        });
        std::printf("  %-50s %7.2f ms  (%d hits)   row by row %7.2f ms%s\n", qPrintable(typed), match * 1e3, hits,
                    rowByRow * 1e3, hits == rowHits ? "" : "  (DIFFERENT HITS)");
    }
    return 0;
}
