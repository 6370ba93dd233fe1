#include "tallix/core/result_csv.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "stowix2/db_query.h"
#include "tallix/core/safe_file.h"
#include "tallix/core/sql_runner.h"

#ifdef __linux__
#include <fcntl.h>
#endif

namespace {

// Lines gather in memory and go to the file in pieces of about this size,
// at most this many pieces waiting.
const size_t kChunk = 1 << 20;
const size_t kChunksWaiting = 4;

// Writes the pieces on a thread of its own: the file's writing, and the
// system's writing it to disk, overlap the reading and shaping of the next
// rows instead of following them.
class Cchunk_writer {
public:
    explicit Cchunk_writer(Csafe_file &file) : m_file(file), m_thread([this] { writeAll(); }) {}
    ~Cchunk_writer() { finish(); }
    Cchunk_writer(const Cchunk_writer &) = delete;
    Cchunk_writer &operator=(const Cchunk_writer &) = delete;

    // Takes the text of chunk, leaving it empty; false once a write failed.
    bool put(std::string &chunk)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_room.wait(hold, [this] { return m_waiting.size() < kChunksWaiting || m_failed; });
        if (m_failed)
            return false;
        m_waiting.emplace_back();
        m_waiting.back().swap(chunk);
        if (!m_spare.empty()) {
            chunk.swap(m_spare.back());
            m_spare.pop_back();
        }
        m_ready.notify_one();
        return true;
    }

    // Waits until all is written; false when a write failed (the file then
    // says why).
    bool finish()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_ending = true;
        }
        m_ready.notify_one();
        if (m_thread.joinable())
            m_thread.join();
        return !m_failed;
    }

private:
    void writeAll()
    {
        long long offset = 0;
        for (;;) {
            std::string chunk;
            {
                std::unique_lock<std::mutex> hold(m_lock);
                m_ready.wait(hold, [this] { return !m_waiting.empty() || m_ending; });
                if (m_waiting.empty())
                    return;
                chunk.swap(m_waiting.front());
                m_waiting.pop_front();
            }
            // checkWrites right after the write, while errno says why.
            const bool whole = std::fwrite(chunk.data(), 1, chunk.size(), m_file.stream()) == chunk.size();
            const bool written = m_file.checkWrites() && whole;
#ifdef __linux__
            // To disk from now on, not all at once when the file is
            // committed.
            if (written && std::fflush(m_file.stream()) == 0)
                sync_file_range(fileno(m_file.stream()), offset, static_cast<off64_t>(chunk.size()),
                                SYNC_FILE_RANGE_WRITE);
#endif
            offset += static_cast<long long>(chunk.size());
            std::lock_guard<std::mutex> hold(m_lock);
            if (!written)
                m_failed = true;
            chunk.clear();
            m_spare.push_back(std::move(chunk));
            m_room.notify_one();
            if (m_failed)
                return;
        }
    }

    Csafe_file &m_file;
    std::mutex m_lock;
    std::condition_variable m_ready; // a chunk waits, or the end came
    std::condition_variable m_room;  // a chunk was written, or a write failed
    std::deque<std::string> m_waiting;
    std::deque<std::string> m_spare;
    bool m_ending = false;
    bool m_failed = false;
    std::thread m_thread;
};

} // namespace

void CsvAppendField(const char *value, size_t length, std::string &line)
{
    const char *const end = value + length;
    const auto special = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
    // Most values need no quotes: one look at each byte, then one copy.
    const char *c = value;
    while (c != end && !special(*c))
        ++c;
    if (c == end) {
        line.append(value, length);
        return;
    }
    line += '"';
    for (c = value; c != end; ++c) {
        if (*c == '"')
            line += '"';
        line += *c;
    }
    line += '"';
}

namespace {

// Runs the statement and shapes its result into lines, handing them on in
// pieces of about kChunk bytes (and the rest at the end) to put, which
// returns false once it cannot write. False when the statement failed or
// was stopped (reason says so) or put failed (reason left empty).
template <typename Put>
bool shapeResult(Clocal_db *db, const char *statement, const std::atomic<bool> *stop,
                 std::atomic<long long> *rowsWritten, Put put, std::string &reason)
{
    std::string pending;
    pending.reserve(kChunk + 4096);
    bool written = true;
    // One line of the header or of a row: field(query, i) gives the text
    // of column i. (Cut at a zero byte, as the console shows it: the
    // engine's own length costs more than counting the few bytes again.)
    const auto writeLine = [&](Cdb_query &query, const char *(Cdb_query::*field)(unsigned)) {
        const unsigned columns = query.getColumnCnt();
        for (unsigned i = 0; i < columns; ++i) {
            if (i > 0)
                pending += ',';
            const char *text = (query.*field)(i);
            CsvAppendField(text, std::strlen(text), pending);
        }
        pending += "\r\n";
        if (pending.size() >= kChunk) {
            written = written && put(pending);
            pending.clear();
            pending.reserve(kChunk + 4096);
        }
        return written;
    };

    Csql_run_options options;
    options.stop = stop;
    options.readOnlyOnly = true;
    options.onStart = [&](Cdb_query &query) { writeLine(query, &Cdb_query::getColumnName); };
    long long rows = 0;
    options.onRow = [&](Cdb_query &query) {
        const bool more = writeLine(query, &Cdb_query::getRow);
        if (rowsWritten)
            rowsWritten->store(++rows, std::memory_order_relaxed);
        return more;
    };
    const Csql_run_outcome outcome = SqlRunRows(db, statement, options);

    if (outcome.end == SQL_RUN_STOPPED) {
        reason = "stopped";
        return false;
    }
    if (outcome.end == SQL_RUN_FAILED) {
        reason = outcome.error;
        return false;
    }
    return written && (pending.empty() || put(pending));
}

} // namespace

bool SaveResultCsv(Clocal_db *db, const char *statement, const char *path, const std::atomic<bool> *stop,
                   std::atomic<long long> *rowsWritten, std::string &reason)
{
    Csafe_file file;
    if (!file.open(path)) {
        reason = file.error();
        return false;
    }
    bool shaped = false;
    {
        Cchunk_writer writer(file);
        shaped = shapeResult(db, statement, stop, rowsWritten, [&writer](std::string &chunk) { return writer.put(chunk); },
                             reason);
        if (!shaped && !reason.empty())
            return false;
        shaped = writer.finish() && shaped;
    }
    if (!shaped || !file.commit()) {
        reason = file.error().empty() ? std::string("the file could not be written") : file.error();
        return false;
    }
    return true;
}

bool WriteResultCsv(Clocal_db *db, const char *statement, FILE *out, std::string &reason)
{
    const bool shaped = shapeResult(db, statement, nullptr, nullptr, [out](std::string &chunk) {
        return std::fwrite(chunk.data(), 1, chunk.size(), out) == chunk.size();
    }, reason);
    if (shaped && std::fflush(out) == 0)
        return true;
    if (reason.empty())
        reason = std::string("the result could not be written: ") + std::strerror(errno);
    return false;
}
