#pragma once

#include "model/Mail.h"

#include <QHash>
#include <QList>
#include <QString>

#include <utility>

// Pairs the rows and snippets of one fetch's replies. A server answering pipelined
// commands may send them in any order and a row more than once: each UID's row is taken
// once; a snippet that came before its row goes into the row, one that came after is
// written to the row by its gid, as is one of a row stored before the fetch (`known`).
// Every row taken waits for its snippet, an empty one too: a first sync writes a row's
// index entry with it. Pure; lives on one thread.
class FetchedRows {
public:
    // `keepRows`: the rows taken are kept, with their snippets, for rows().
    FetchedRows(QString folder, const QList<Mail> &known, bool keepRows);

    struct Sorted {
        QList<Mail> fresh;                           // rows to store, taken for the first time
        QList<std::pair<QString, QString>> snippets; // (gid, snippet), written after them
    };
    // One reply's rows (each with its UID in `uids`, in step) and snippets by UID.
    Sorted take(QList<Mail> rows, const QList<quint32> &uids, const QList<std::pair<quint32, QString>> &snippets);

    // How many rows were taken so far.
    qsizetype taken() const { return m_byUid.size(); }
    // With keepRows: every row taken, with its snippet once it came.
    const QList<Mail> &rows() const { return m_rows; }

private:
    QString m_folder;
    bool m_keepRows;
    QList<Mail> m_rows;
    QHash<quint32, qsizetype> m_byUid; // each row taken: its place in m_rows, or -1 when not kept
    QHash<quint32, QString> m_early;   // snippets that came before their rows
    QHash<quint32, QString> m_known;   // gids of rows stored before, by UID
};
