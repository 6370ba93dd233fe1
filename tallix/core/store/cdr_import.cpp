#include "tallix/core/cdr_import.h"

#include <atomic>
#include <thread>

#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_follow.h"
#include "tallix/core/cdr_record.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/regular_file.h"
#include "zub3/zub_fs.h"
#include "zub3/zub_str.h"

#include "tallix/core/batch_handoff.h"

namespace {

// How long the reading thread waits at a time for the store to finish,
// telling the progress in between.
const int kWaitMs = 50;

// A record with its column texts, on its way to the store.
struct Cread_row {
    Ccdr_record record;
    Ccdr_texts texts;
};

typedef Cbatch_handoff<Cread_row, 4, 1024> Crow_queue;

// The reading side: records into the queue's batches, in file order.
class Creader {
public:
    Creader(Crow_queue &queue, const std::function<void(const Ccdr_record &, const Ccdr_texts &)> &onRecord)
        : m_queue(queue), m_onRecord(onRecord)
    {
    }

    // Takes one record that gives a row.
    void add(const Ccdr_record &record)
    {
        if (!m_rows)
            m_rows = m_queue.fill(m_batch);
        Cread_row &row = m_rows[m_count];
        row.record = record;
        row.texts.make(row.record);
        if (m_onRecord)
            m_onRecord(row.record, row.texts);
        if (++m_count == Crow_queue::kRows)
            flush();
    }

    void flush()
    {
        if (!m_rows || m_count == 0)
            return;
        m_queue.filled(m_batch, m_count);
        m_batch = (m_batch + 1) % Crow_queue::kBatches;
        m_rows = nullptr;
        m_count = 0;
    }

private:
    Crow_queue &m_queue;
    const std::function<void(const Ccdr_record &, const Ccdr_texts &)> &m_onRecord;
    Cread_row *m_rows = nullptr;
    size_t m_batch = 0;
    size_t m_count = 0;
};

// The reader's own word of old: 1 read, -1 not opened (an empty CSV file
// among them), -2 a CSV file there that could not be opened.
int readerWord(ECdrFileKind kind, ECdrFileRead read, const char *path)
{
    int64_t size = 0;
    const bool sized = ZubGetFileSize64(path, size) == ERR_OK;
    if (read == CDR_READ_DONE)
        return kind == CDR_FILE_CSV && sized && size == 0 ? -1 : 1;
    return kind == CDR_FILE_CSV && sized && size > 0 ? -2 : -1;
}

// The store's side, on a thread of its own: every batch into the store.
// readStopped is set before the queue is finished.
void insertAll(Ccdr_store &store, bool tableJustEmptied, Crow_queue &queue, const std::atomic<bool> &readStopped,
               std::atomic<int64_t> &refused)
{
    {
        Ccdr_store::Bulk_load load(store, tableJustEmptied);
        for (size_t b = 0;; b = (b + 1) % Crow_queue::kBatches) {
            const Cread_row *rows = nullptr;
            const size_t count = queue.take(b, rows);
            if (count == 0)
                break;
            {
                Ccdr_store::Bulk_load::Turn turn(store);
                for (size_t i = 0; i < count; ++i) {
                    if (store.insert(rows[i].record, rows[i].texts, true) != ERR_OK)
                        ++refused;
                }
            }
            queue.done(b);
        }
        if (readStopped.load())
            load.stopped();
    }
    queue.consumed();
}

} // namespace

std::string Ccdr_imported_file::reportText() const
{
    if (outcome.result == Ccdr_file_outcome::READ)
        return report.text();
    return CdrNotReadText(outcome, why) + "\n";
}

std::vector<Ccdr_read_report> Ccdr_import_result::reports() const
{
    std::vector<Ccdr_read_report> all;
    for (const Ccdr_imported_file &file : files)
        all.push_back(file.report);
    return all;
}

std::vector<Ccdr_file_outcome> Ccdr_import_result::outcomes() const
{
    std::vector<Ccdr_file_outcome> all;
    for (const Ccdr_imported_file &file : files)
        all.push_back(file.outcome);
    return all;
}

Ccdr_import_result CdrReadSources(const std::vector<Ccdr_import_source> &sources,
                                  const std::function<void(const Ccdr_record &)> &onRecord,
                                  Ccdr_import_progress *progress)
{
    Ccdr_import_result result;
    Ccdr_read_hooks hooks;
    hooks.onRecord = [&result, &onRecord](const Ccdr_record &record) {
        ++result.records;
        if (record.fee != 0)
            ++result.withFee;
        if (onRecord)
            onRecord(record);
    };
    hooks.onProgress = [&result, progress](uint64_t done, uint64_t total) {
        if (!result.stopped && progress &&
            !progress->reach(static_cast<int64_t>(done), static_cast<int64_t>(total)))
            result.stopped = true;
        return !result.stopped;
    };
    for (const Ccdr_import_source &source : sources) {
        if (!source.stream && !source.read && ZubStrIsBlank(source.path.c_str()) == ZUB_TRUE)
            continue;
        if (result.stopped)
            break;
        const char *path = source.follow ? source.follow->path().c_str() : source.path.c_str();
        const ECdrFileKind kind = source.follow ? source.follow->kind()
                                  : source.kind == CDR_FILE_BY_NAME || source.kind == CDR_FILE_OTHER ? CdrFileKind(path)
                                                                                                     : source.kind;
        Ccdr_imported_file file;
        const int64_t before = result.records;
        if (progress && (source.stream || source.read || kind != CDR_FILE_OTHER))
            progress->reading(source.name);
        ECdrFileRead read = CDR_READ_NOT_CDR;
        if (source.read) {
            read = source.read(hooks, file.report, file.why);
        } else if (source.follow) {
            const bool opened = !source.follow->poll(hooks).notOpened;
            file.report = source.follow->report();
            read = opened ? CDR_READ_DONE : CDR_READ_NOT_OPENED;
        } else if (source.stream) {
            read = CdrReadStream(source.stream, source.name, hooks, file.report);
        } else {
            switch (kind) {
            case CDR_FILE_BINARY: read = CdrReadBinaryFile(path, hooks, file.report); break;
            case CDR_FILE_CSV: read = CdrReadCsvFile(path, hooks, file.report); break;
            default: read = CdrReadFile(path, hooks, file.report); break;
            }
        }
        file.report.setName(source.name);
        file.outcome.name = source.name;
        file.outcome.result = read == CDR_READ_DONE     ? Ccdr_file_outcome::READ
                              : read == CDR_READ_NOT_CDR ? Ccdr_file_outcome::NOT_CDR
                                                         : Ccdr_file_outcome::NOT_OPENED;
        if (read == CDR_READ_NOT_CDR)
            file.read = 0;
        else if (source.stream || source.read)
            file.read = read == CDR_READ_DONE ? 1 : -1;
        else
            file.read = readerWord(kind, read, path);
        // Asked at once, while the file is still as the reader found it.
        if (read == CDR_READ_NOT_OPENED && !source.stream && !source.read)
            file.why = WhyNotReadable(path);
        file.outcome.rows = result.records - before;
        result.files.push_back(std::move(file));
    }
    return result;
}

Ccdr_import_result CdrImportFiles(Ccdr_store &store, const std::vector<Ccdr_import_source> &sources, bool replace,
                                  const std::function<void(const Ccdr_record &, const Ccdr_texts &)> &onRecord,
                                  Ccdr_import_progress *progress)
{
    if (replace)
        store.deleteAll();
    // Asked before the load takes it.
    const bool indexesDeferred = store.nextLoadsIndexesDeferred();

    // The store's thread never calls the engine's handler, which may paint
    // a window: the store calls it only on the thread that set it.
    Crow_queue queue;
    Creader reader(queue, onRecord);
    std::atomic<bool> readStopped{false};
    std::atomic<int64_t> refused{0};
    std::thread inserter(insertAll, std::ref(store), replace, std::ref(queue), std::cref(readStopped),
                         std::ref(refused));

    Ccdr_import_result result =
        CdrReadSources(sources, [&reader](const Ccdr_record &record) { reader.add(record); }, progress);
    reader.flush();
    readStopped.store(result.stopped);
    queue.finished();

    // After a stop too, every record read so far goes into the store, as
    // it is in the table already: a few batches at most are still on their
    // way. The indexes are then left to the store's next use.
    if (progress && !result.stopped && !indexesDeferred)
        progress->indexing();
    while (!queue.waitConsumed(kWaitMs)) {
        if (progress)
            progress->reach(0, 0);
    }
    inserter.join();
    result.refused = refused.load();
    return result;
}
