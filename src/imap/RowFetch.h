#pragma once

#include "imap/IMAPConnection.h"
#include "imap/IMAPSync.h"
#include "model/Account.h"
#include "model/Mail.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// What IMAPSync::fetchRows brings into the cache: the rows of each of `rowSets` (UID
// sets), stored as each reply is read, then the snippets of each of `snippetSets`, also
// for the `known` rows already stored, in `folder` under `label`.
struct IMAPSync::RowFetch {
    IMAPConnection &connection;
    const Account &account;
    QStringList rowSets;
    QStringList snippetSets;
    QString folder;
    QString label;
    // Rows below this UID are left out: "n:*" names the last message even when its UID
    // is below n.
    quint32 from = 0;
    QList<Mail> known = {};
    // The fetched rows, with their snippets, are returned; else nothing (a first sync's
    // rows may be a whole large folder).
    bool keepRows = false;
    // When set, hears the index of each row set once its rows are committed.
    std::function<void(qsizetype)> batchStored = {};
};
