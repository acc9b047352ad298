#pragma once

#include "model/Mail.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <exception>
#include <utility>

// The writes a fetch handed to the cache's writer thread, told in the order they were
// made, each once it has committed; and the fetch's back-pressure: drained() holds the
// reading of replies while too many writes wait for the writer, or too many committed
// ones wait to be told (the window tells a write in steps).
//
// Invariants:
// 1. Entries are told in the order added; none before every earlier one is told.
// 2. One step per turn of the event loop: a whole entry, or a slice of its rows. The writer
//    often commits many at once, and while the window's list fills each row told is
//    merged on its thread: telling them all in one go took longer than a frame. With a
//    step budget, a slice grows while steps take less of this thread's time than that,
//    and shrinks when one takes more, never below `slice`: each step also costs as much
//    as the list is long, so small slices of a long list cost more in all.
// 3. The first failed write is kept (failure()); from then on nothing more is told and no
//    batch is reported committed. A later turn of the writer may commit an entry's
//    snippets after its rows' turn failed: both of an entry's writes are checked.
class PendingWrites : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QFuture<void> write;     // the entry's last write: its others end before it
        QFuture<void> rowsWrite; // the rows' write, when the snippets' came after it
        QList<Mail> rows;
        QList<std::pair<QString, QString>> snippets; // (gid, snippet)
        int shown = -1;       // the fetch's rows so far, when worth saying
        qsizetype batch = -1; // the row set whose rows the entry holds
    };

    explicit PendingWrites(qsizetype slice, QObject *parent = nullptr);

    // Slices grow up to `largest` rows while a step takes less than `cpu` of this thread's
    // time (invariant 2). Without it, every slice is `slice` rows.
    void setStepBudget(std::chrono::microseconds cpu, qsizetype largest);
    // The rows the next step may tell.
    qsizetype slice() const { return m_next; }

    // Adds an entry. An entry without a write counts as committed (it is told in its turn).
    void add(Entry entry);
    // Returns once at most `unwritten` entries wait for their write and at most `untold` are
    // not yet told; drained(0, 0) once every entry is told. A failed write does not throw
    // here: see failure(). Stays suspended when this object is deleted meanwhile.
    QCoro::Task<> drained(qsizetype unwritten, qsizetype untold);
    // The first write that failed; none while all went well.
    std::exception_ptr failure() const { return m_failure; }

signals:
    void rowsCommitted(const QList<Mail> &rows);
    void snippetsCommitted(const QList<std::pair<QString, QString>> &snippets);
    // An entry with a `shown` count was told in full.
    void shown(int rows);
    // The entry of row set `batch` committed without fault (told before its rows).
    void batchCommitted(qsizetype batch);

private:
    struct Held : Entry {
        qsizetype told = 0;   // of rows
        bool checked = false; // its writes' outcome read
    };
    // One step of telling (invariant 2); schedules the next when the front is committed.
    void tell();
    // The next slice, after a step told `told` rows in `cost` of this thread's time.
    void resize(qsizetype told, std::chrono::microseconds cost);

    std::deque<Held> m_entries;
    std::exception_ptr m_failure;
    qsizetype m_slice;
    qsizetype m_next;
    qsizetype m_largest;
    std::chrono::microseconds m_budget{0};
};
