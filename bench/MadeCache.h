#pragma once

// A mail cache of generated rows on disk, for the benchmarks that start over a large cache.

#include "MadeRows.h"

#include "model/Store.h"

#include <QString>

#include <algorithm>
#include <cstdio>

// Writes `count` made-up rows (a multiple of 100,000) into the cache at `path`, newest first.
inline void makeCache(const QString &path, int count)
{
    std::printf("making a cache of %d messages...\n", count);
    std::fflush(stdout);
    Store store(path);
    constexpr int chunk = 100000;
    for (int start = 0; start < count; start += chunk) {
        // Made a chunk at a time, each chunk older than the last, to bound the memory.
        const QDateTime newest = QDateTime(QDate(2026, 6, 1), QTime(8, 0), Qt::UTC).addDays(-start / 50);
        const std::vector<Mail> rows = makeRows(chunk, newest);
        for (size_t i = 0; i < rows.size(); i += 1000) {
            QList<Mail> batch(rows.begin() + qsizetype(i), rows.begin() + qsizetype(std::min(rows.size(), i + 1000)));
            for (Mail &mail : batch)
                mail.gid = QString::number(start) + QLatin1Char('-') + mail.gid;
            store.upsert(batch);
        }
    }
    std::printf("cached %d messages in %s\n", count, qPrintable(path));
}
