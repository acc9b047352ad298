// A second process of the program working on one cache file, as the window and the
// --mcp server do. Used by tst_store_processes.
//   store_peer write <path> <prefix> <count> <batch>: upserts <count> rows in batches,
//       saving a body and an AI text per batch
//   store_peer read <path> <rounds>: lists and searches the file <rounds> times
// Prints the failure and exits with 1 when any operation of the store fails.

#include "model/Store.h"
#include "model/StoreError.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

int write(const QString &path, const QString &prefix, int count, int batch)
{
    Store store(path);
    for (int start = 0; start < count; start += batch) {
        QList<Mail> rows;
        for (int i = start; i < std::min(count, start + batch); ++i) {
            Mail mail;
            mail.account = prefix + QStringLiteral("@x.org");
            mail.gid = QString::number(i);
            mail.thread = mail.gid;
            mail.subject = QStringLiteral("harbour %1 %2").arg(prefix).arg(i);
            mail.date = QDateTime::currentDateTimeUtc();
            mail.labels = {QStringLiteral("INBOX")};
            rows.append(mail);
        }
        store.upsert(rows);
        Opened opened;
        opened.html = QStringLiteral("<p>lantern %1</p>").arg(prefix);
        store.saveBody(opened, prefix + QStringLiteral("@x.org"), QString::number(start));
        store.saveAI(prefix, prefix + QLatin1Char('|') + QString::number(start));
    }
    return 0;
}

int read(const QString &path, int rounds)
{
    Store store(path);
    for (int round = 0; round < rounds; ++round) {
        store.all(5000);
        store.search(QStringLiteral("harbour"), 40);
        store.search(QStringLiteral("\"lant\"*"), 40);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 6 && args[1] == QLatin1String("write"))
            return write(args[2], args[3], args[4].toInt(), args[5].toInt());
        if (args.size() == 4 && args[1] == QLatin1String("read"))
            return read(args[2], args[3].toInt());
    } catch (const StoreError &error) {
        std::fprintf(stderr, "%s (%d)\n", error.what(), error.code());
        return 1;
    }
    std::fprintf(stderr, "usage: store_peer write <path> <prefix> <count> <batch> | read <path> <rounds>\n");
    return 2;
}
