#include "stowix2/local_db.h"
#include "local_db_engine.h"
#include "stowix2/db_function_call.h"
#include "engine_memory.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <string>
#include <utility>
#include <vector>

struct Clocal_db::Impl {
    struct Kept {
        std::string sql;
        sqlite3_stmt *stmt;
    };

    sqlite3 *db = nullptr;
    Clocal_db::Progress progress; // what setProgressHandler was given
    // Least recently given first. Sixteen entries: a linear search costs
    // less than hashing a long insert text.
    std::vector<Kept> kept;
};

Clocal_db::Clocal_db(const char *name) : m_impl(new Impl)
{
    if (!name)
        return;
    DbUsePieceHeap();
    // No URI names: a file name is a file name. No mutex: the viewer uses
    // the connection from one thread, and a million inserts each take and
    // drop it a dozen times.
    sqlite3 *db = nullptr;
    const int rc =
        sqlite3_open_v2(name, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db); // a handle may come back even on failure
        return;
    }
    // Off by default already; said again so that no build option of the
    // system's library can let SQL text load code.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    m_impl->db = db;
}

Clocal_db::~Clocal_db()
{
    for (Impl::Kept &k : m_impl->kept)
        sqlite3_finalize(k.stmt);
    m_impl->kept.clear();
    if (m_impl->db)
        sqlite3_close_v2(m_impl->db);
}

bool Clocal_db::isOpen() const
{
    return m_impl->db != nullptr;
}

bool Clocal_db::createFunction(const char *name, int argCount, Function callback)
{
    if (!m_impl->db || !name || !callback)
        return false;
    // Owned by the engine from here on: it runs the destructor when the
    // function is replaced, when the connection closes, and when the
    // creation fails.
    Function *kept = new Function(std::move(callback));
    const int rc = sqlite3_create_function_v2(
        m_impl->db, name, argCount, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, kept,
        &Clocal_db_engine::callFunction, nullptr, nullptr,
        [](void *function) { delete static_cast<Function *>(function); });
    return rc == SQLITE_OK;
}

void Clocal_db::setProgressHandler(int steps, Progress callback)
{
    if (!m_impl->db)
        return;
    m_impl->progress = std::move(callback);
    if (!m_impl->progress || steps <= 0) {
        m_impl->progress = nullptr;
        sqlite3_progress_handler(m_impl->db, 0, nullptr, nullptr);
        return;
    }
    sqlite3_progress_handler(m_impl->db, steps, &Clocal_db_engine::callProgress, m_impl.get());
}

int Clocal_db_engine::callProgress(void *impl)
{
    // A non-zero answer makes the engine stop the statement.
    try {
        return static_cast<Clocal_db::Impl *>(impl)->progress() ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

void Clocal_db_engine::callFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    const Clocal_db::Function &function = *static_cast<Clocal_db::Function *>(sqlite3_user_data(context));
    Cdb_function_call call(context, argc, reinterpret_cast<void **>(argv));
    // Nothing may be thrown through the engine's C frames.
    try {
        function(call);
    } catch (...) {
        sqlite3_result_error(context, "the function failed", -1);
    }
}

bool Clocal_db::setMemoryBytes(long long bytes)
{
    if (!m_impl->db || bytes < 0)
        return false;
    // Negative sizes are in KiB. The spill threshold is what a change may
    // hold in memory before pages go to the file; the cache size, which
    // the sorter also takes as its own measure, stays the engine's default
    // unless that is more than the budget.
    const long long kib = std::min(std::max(bytes / 1024, 1LL), 2000000000LL);
    const long long kDefaultCacheKib = 2000;
    const std::string sql = "pragma main.cache_spill = " + std::to_string(-kib) +
                            "; pragma main.cache_size = " + std::to_string(-std::min(kib, kDefaultCacheKib));
    return sqlite3_exec(m_impl->db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

long long Clocal_db::fileBytes() const
{
    sqlite3_file *file = nullptr;
    if (!m_impl->db || sqlite3_file_control(m_impl->db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK)
        return 0;
    // A temporary database's file is opened only when its first page
    // leaves the cache; until then it has no methods.
    sqlite3_int64 size = 0;
    if (!file || !file->pMethods || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return 0;
    return static_cast<long long>(size);
}

bool Clocal_db::setTemporaryDirectory(const char *dir)
{
    // The copy below is the engine's first block, which starts it: what
    // must be set before then is set now.
    DbSetUpEngine();
    char *kept = nullptr;
    if (dir && *dir) {
        std::error_code ec;
        if (!std::filesystem::is_directory(dir, ec))
            return false;
        // The engine frees the one before with sqlite3_free: it must come
        // from sqlite3_malloc.
        kept = sqlite3_mprintf("%s", dir);
        if (!kept)
            return false;
    }
    sqlite3_free(sqlite3_temp_directory);
    sqlite3_temp_directory = kept;
    return true;
}

long long Clocal_db::changeCount() const
{
    return m_impl->db ? static_cast<long long>(sqlite3_total_changes64(m_impl->db)) : 0;
}

sqlite3 *Clocal_db_engine::handle(const Clocal_db &db)
{
    return db.m_impl->db;
}

sqlite3_stmt *Clocal_db_engine::take(Clocal_db &db, const char *sql)
{
    if (!sql)
        return nullptr;
    std::vector<Clocal_db::Impl::Kept> &kept = db.m_impl->kept;
    const size_t len = std::strlen(sql);
    for (size_t i = kept.size(); i-- > 0;) {
        const std::string &text = kept[i].sql;
        if (text.size() == len && std::memcmp(text.data(), sql, len) == 0) {
            sqlite3_stmt *stmt = kept[i].stmt;
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
            return stmt; // reset when it was given
        }
    }
    return nullptr;
}

void Clocal_db_engine::give(Clocal_db &db, const char *sql, sqlite3_stmt *stmt)
{
    if (!stmt)
        return;
    // Reset at once, not when taken again: a select left half read would
    // otherwise keep its read transaction open, and with it block "commit",
    // "drop table" and the like for as long as it is kept.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (!sql || !db.m_impl->db || sqlite3_db_handle(stmt) != db.m_impl->db) {
        sqlite3_finalize(stmt);
        return;
    }
    std::vector<Clocal_db::Impl::Kept> &kept = db.m_impl->kept;
    for (const Clocal_db::Impl::Kept &k : kept) {
        // Two queries on the same text at once: one copy is enough.
        if (k.sql == sql) {
            sqlite3_finalize(stmt);
            return;
        }
    }
    if (kept.size() >= Clocal_db::KEPT_STATEMENTS) {
        sqlite3_finalize(kept.front().stmt);
        kept.erase(kept.begin());
    }
    kept.push_back(Clocal_db::Impl::Kept{sql, stmt});
}
