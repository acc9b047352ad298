#pragma once

// A small disk for the cache's tests, under every SQLite connection of the process: a VFS
// over the system's default one, installed as the default. Once a test says how much room
// is left, files grow only by that much in all; a write that would grow one further fails
// with SQLITE_FULL, as on a real full disk. Writes inside a file's present length still
// succeed, and reads are untouched. Install it before the first connection opens.

#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace FullDisk {

namespace detail {

struct File {
    sqlite3_file base;
    sqlite3_file *real; // the default VFS's file, right after this one
};

inline std::mutex lock; // writes come from the cache's writer thread too
inline sqlite3_int64 room = -1; // bytes the files may still grow by; -1: no limit
inline std::atomic<int> refused{0};
inline sqlite3_vfs *below = nullptr;
inline sqlite3_vfs vfs{};
inline sqlite3_io_methods methods{};

inline sqlite3_file *real(sqlite3_file *file) { return reinterpret_cast<File *>(file)->real; }
inline const sqlite3_io_methods &on(sqlite3_file *file) { return *real(file)->pMethods; }

inline int write(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset)
{
    std::lock_guard held(lock);
    if (room >= 0) {
        sqlite3_int64 size = 0;
        if (on(file).xFileSize(real(file), &size) != SQLITE_OK)
            return SQLITE_IOERR_FSTAT;
        const sqlite3_int64 growth = std::max<sqlite3_int64>(0, offset + amount - size);
        if (growth > room) {
            ++refused;
            return SQLITE_FULL;
        }
        room -= growth;
    }
    return on(file).xWrite(real(file), data, amount, offset);
}

inline int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *self = reinterpret_cast<File *>(file);
    self->real = reinterpret_cast<sqlite3_file *>(self + 1);
    self->real->pMethods = nullptr;
    const int code = below->xOpen(below, name, self->real, flags, outFlags);
    // SQLite closes a file whose methods are set, also after a failed open.
    self->base.pMethods = self->real->pMethods ? &methods : nullptr;
    return code;
}

} // namespace detail

inline void install()
{
    using namespace detail;
    if (below)
        return;
    below = sqlite3_vfs_find(nullptr);
    methods.iVersion = 2; // no memory-mapped reads: every byte goes through these calls
    methods.xClose = [](sqlite3_file *f) { return on(f).xClose(real(f)); };
    methods.xRead = [](sqlite3_file *f, void *data, int amount, sqlite3_int64 offset) {
        return on(f).xRead(real(f), data, amount, offset);
    };
    methods.xWrite = write;
    methods.xTruncate = [](sqlite3_file *f, sqlite3_int64 size) { return on(f).xTruncate(real(f), size); };
    methods.xSync = [](sqlite3_file *f, int flags) { return on(f).xSync(real(f), flags); };
    methods.xFileSize = [](sqlite3_file *f, sqlite3_int64 *size) { return on(f).xFileSize(real(f), size); };
    methods.xLock = [](sqlite3_file *f, int lock) { return on(f).xLock(real(f), lock); };
    methods.xUnlock = [](sqlite3_file *f, int lock) { return on(f).xUnlock(real(f), lock); };
    methods.xCheckReservedLock = [](sqlite3_file *f, int *out) { return on(f).xCheckReservedLock(real(f), out); };
    methods.xFileControl = [](sqlite3_file *f, int op, void *arg) { return on(f).xFileControl(real(f), op, arg); };
    methods.xSectorSize = [](sqlite3_file *f) { return on(f).xSectorSize(real(f)); };
    methods.xDeviceCharacteristics = [](sqlite3_file *f) { return on(f).xDeviceCharacteristics(real(f)); };
    methods.xShmMap = [](sqlite3_file *f, int region, int size, int extend, void volatile **out) {
        return on(f).xShmMap(real(f), region, size, extend, out);
    };
    methods.xShmLock = [](sqlite3_file *f, int offset, int n, int flags) { return on(f).xShmLock(real(f), offset, n, flags); };
    methods.xShmBarrier = [](sqlite3_file *f) { on(f).xShmBarrier(real(f)); };
    methods.xShmUnmap = [](sqlite3_file *f, int remove) { return on(f).xShmUnmap(real(f), remove); };

    vfs.iVersion = 2;
    vfs.szOsFile = int(sizeof(File)) + below->szOsFile;
    vfs.mxPathname = below->mxPathname;
    vfs.zName = "fulldisk";
    vfs.xOpen = open;
    vfs.xDelete = [](sqlite3_vfs *, const char *name, int sync) { return below->xDelete(below, name, sync); };
    vfs.xAccess = [](sqlite3_vfs *, const char *name, int flags, int *out) { return below->xAccess(below, name, flags, out); };
    vfs.xFullPathname = [](sqlite3_vfs *, const char *name, int size, char *out) {
        return below->xFullPathname(below, name, size, out);
    };
    vfs.xDlOpen = [](sqlite3_vfs *, const char *name) { return below->xDlOpen(below, name); };
    vfs.xDlError = [](sqlite3_vfs *, int size, char *out) { below->xDlError(below, size, out); };
    vfs.xDlSym = [](sqlite3_vfs *, void *handle, const char *symbol) { return below->xDlSym(below, handle, symbol); };
    vfs.xDlClose = [](sqlite3_vfs *, void *handle) { below->xDlClose(below, handle); };
    vfs.xRandomness = [](sqlite3_vfs *, int size, char *out) { return below->xRandomness(below, size, out); };
    vfs.xSleep = [](sqlite3_vfs *, int micro) { return below->xSleep(below, micro); };
    vfs.xCurrentTime = [](sqlite3_vfs *, double *out) { return below->xCurrentTime(below, out); };
    vfs.xGetLastError = [](sqlite3_vfs *, int size, char *out) { return below->xGetLastError(below, size, out); };
    vfs.xCurrentTimeInt64 = [](sqlite3_vfs *, sqlite3_int64 *out) { return below->xCurrentTimeInt64(below, out); };
    sqlite3_vfs_register(&vfs, 1);
}

// From now on the files may grow by `bytes` in all (a file that shrinks gives nothing back).
inline void leave(sqlite3_int64 bytes)
{
    std::lock_guard held(detail::lock);
    detail::room = bytes;
}
// From now on no file grows.
inline void fill() { leave(0); }
// Room without limit again.
inline void makeRoom() { leave(-1); }
// Writes refused since the start.
inline int refused() { return detail::refused; }

// What SQLite's integrity check says of the database file ("ok" when intact).
inline QString integrity(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    QString result;
    while (sqlite3_step(check) == SQLITE_ROW)
        result += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)));
    sqlite3_finalize(check);
    sqlite3_close(db);
    return result;
}

// Writes the database's log into its file and empties it, so that the next write to the
// database has to grow a file.
inline void settle(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace FullDisk
