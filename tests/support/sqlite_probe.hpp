// A test probe under SQLite: a file-system layer, made the default, that passes everything
// to the real one while counting flushes, and that can kill the process in the middle of
// the first write to a database file (half of the page written), as a crash would.
#pragma once
#include <sqlite3.h>

#include <csignal>

namespace orvane::workspace::outline_test {

class SqliteProbe {
public:
    // Installs the probe as the default layer for connections opened from now on.
    static void install() {
        static bool installed = [] {
            real_ = sqlite3_vfs_find(nullptr);
            probe_ = *real_;
            probe_.zName = "orvane-probe";
            probe_.xOpen = &open;
            return sqlite3_vfs_register(&probe_, 1) == SQLITE_OK;
        }();
        (void)installed;
    }

    static inline int syncs = 0;  // flushes of any file since the last reset
    static inline bool kill_on_db_write = false;

private:
    // The real layer gives database files and journals different methods (journals take no
    // locks), so each kind keeps its own pair of tables.
    template <bool Db>
    struct Kind {
        static inline const sqlite3_io_methods* real = nullptr;
        static inline sqlite3_io_methods probe{};

        static int sync(sqlite3_file* file, int flags) {
            ++syncs;
            return real->xSync(file, flags);
        }
        static int write(sqlite3_file* file, const void* data, int bytes, sqlite3_int64 offset) {
            if (!Db || !kill_on_db_write)
                return real->xWrite(file, data, bytes, offset);
            real->xWrite(file, data, bytes / 2, offset);
            std::raise(SIGKILL);
            return SQLITE_IOERR_WRITE;
        }
        static const sqlite3_io_methods* wrap(const sqlite3_io_methods* methods) {
            if (real != methods) {
                real = methods;
                probe = *methods;
                probe.xSync = &sync;
                probe.xWrite = &write;
            }
            return &probe;
        }
    };

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
        const int rc = real_->xOpen(real_, name, file, flags, out_flags);
        if (rc == SQLITE_OK && file->pMethods != nullptr)
            file->pMethods =
                (flags & SQLITE_OPEN_MAIN_DB) ? Kind<true>::wrap(file->pMethods) : Kind<false>::wrap(file->pMethods);
        return rc;
    }

    static inline sqlite3_vfs* real_ = nullptr;
    static inline sqlite3_vfs probe_{};
};

}  // namespace orvane::workspace::outline_test
