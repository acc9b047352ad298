#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Where a folder's sync stands, as its stored text says:
// - "validity uidNext": synced up to uidNext;
// - "validity uidNext floor resume": a first sync under way. It wants the folder's UIDs
//   from floor up to uidNext and has stored the rows of those from resume up; the
//   snippets may still be missing. Written before the first batch and after each one,
//   so an interrupted first sync resumes instead of starting over;
// - "validity": rows were cached (search hits) before any sync.
// Rows are dropped only when the server's UIDVALIDITY differs from the stored one.
struct FolderPosition {
    quint32 validity = 0;
    std::optional<quint32> uidNext;
    std::optional<std::pair<quint32, quint32>> pending; // (floor, resume); only with uidNext

    // None for no text, or a text of another shape (which then counts as no position).
    static std::optional<FolderPosition> read(const std::optional<QString> &text)
    {
        const QStringList parts = text.value_or(QString()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QList<quint32> numbers;
        for (const QString &part : parts) {
            bool ok = false;
            numbers << part.toUInt(&ok);
            if (!ok)
                return std::nullopt;
        }
        FolderPosition p;
        switch (numbers.size()) {
        case 4:
            p.pending = std::pair{numbers[2], numbers[3]};
            [[fallthrough]];
        case 2:
            p.uidNext = numbers[1];
            [[fallthrough]];
        case 1:
            p.validity = numbers[0];
            return p;
        default:
            return std::nullopt;
        }
    }

    QString text() const
    {
        QStringList parts{QString::number(validity)};
        if (uidNext)
            parts << QString::number(*uidNext);
        if (uidNext && pending)
            parts << QString::number(pending->first) << QString::number(pending->second);
        return parts.join(QLatin1Char(' '));
    }

    bool operator==(const FolderPosition &) const = default;

    // The key a folder's position is stored under in the cache.
    static QString key(const QString &address, const QString &folder) { return address + QLatin1Char('|') + folder; }
};
