#include "tallix/core/cdr_import.h"

#include <cstdio>
#include <thread>

#include "tallix/core/cdr_binary.h"
#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_csv.h"
#include "tallix/core/cdr_record.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/regular_file.h"
#include "zub3/zub_fs.h"
#include "zub3/zub_mem.h"
#include "zub3/zub_str.h"

#include "batch_handoff.h"

namespace {

// Big reads: the binary reader asks for one record at a time.
const size_t kReadBuffer = 1 << 20;
// How often the reading thread looks at the clock and the stop request.
const int kRecordsPerLook = 1024;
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
    Creader(Crow_queue &queue, const std::function<void(const Ccdr_record &, const Ccdr_texts &)> &onRecord,
            Ccdr_import_progress *progress)
        : m_queue(queue), m_onRecord(onRecord), m_progress(progress)
    {
    }

    // Takes one record (valid or not); false once the import is to stop.
    bool add(const Ccdr_record &record, int64_t done, int64_t total)
    {
        if (++m_sinceLook >= kRecordsPerLook) {
            m_sinceLook = 0;
            if (m_progress && !m_progress->reach(done, total))
                m_stopped = true;
        }
        if (m_stopped)
            return false;
        if (!record.isValid())
            return true;
        if (!m_rows)
            m_rows = m_queue.fill(m_batch);
        Cread_row &row = m_rows[m_count];
        row.record = record;
        row.texts.make(row.record);
        if (m_onRecord)
            m_onRecord(row.record, row.texts);
        ++m_records;
        if (++m_count == Crow_queue::kRows)
            flush();
        return true;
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

    bool stopped() const { return m_stopped; }
    int64_t records() const { return m_records; }

private:
    Crow_queue &m_queue;
    const std::function<void(const Ccdr_record &, const Ccdr_texts &)> &m_onRecord;
    Ccdr_import_progress *m_progress;
    Cread_row *m_rows = nullptr;
    size_t m_batch = 0;
    size_t m_count = 0;
    int m_sinceLook = 0;
    int64_t m_records = 0;
    bool m_stopped = false;
};

// 1 read, -1 not opened.
int readBinaryFile(const char *path, Creader &reader)
{
    FILE *file = OpenRegularFileForReading(path);
    if (!file)
        return -1;
    std::setvbuf(file, nullptr, _IOFBF, kReadBuffer);
    // The file's size, for the progress only.
    long size = 0;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    std::rewind(file);

    Ccdr_record record;
    int64_t offset = 0;
    while (CdrReadBinaryRecord(file, &record) == CDR_BIN_RECORD) {
        offset += static_cast<int64_t>(CdrBinaryRecordLength(record.version));
        if (!reader.add(record, offset, size))
            break;
    }
    std::fclose(file);
    return 1;
}

// 1 read, -1 not opened (an empty file among them), -2 not opened.
int readCsvFile(const char *path, Creader &reader)
{
    int size = 0;
    if (ZubGetFileSize(path, size) != ERR_OK || size <= 0)
        return -1;
    FILE *file = OpenRegularFileForReading(path);
    if (!file)
        return -2;

    // Always larger than the file, as the parser's views never need.
    char *buffer = static_cast<char *>(ZubMemAlloc(static_cast<size_t>(size) / 4 * 4 + 4));
    size_t got = 0;
    if (buffer)
        got = std::fread(buffer, 1, static_cast<size_t>(size), file);
    std::fclose(file);
    if (!buffer)
        return -1;

    // Only the bytes that were read are parsed: the file may have shrunk.
    Ccdr_record record;
    bool going = true;
    CdrForEachCsvLine(buffer, got, [&](Czub_buf_str line) {
        if (!going)
            return;
        CdrParseCsvLine(line, &record);
        going = reader.add(record, line.data() - buffer, static_cast<int64_t>(got));
    });
    ZubMemFree(buffer);
    return 1;
}

// An empty file is refused by the CSV reader like a missing one, yet it
// was opened: it just holds no calls.
bool isEmptyReadableFile(const char *path)
{
    FILE *file = OpenRegularFileForReading(path);
    if (!file)
        return false;
    const bool empty = std::fgetc(file) == EOF && !std::ferror(file);
    std::fclose(file);
    return empty;
}

// The store's side, on a thread of its own: every batch into the store.
void insertAll(Ccdr_store &store, bool tableJustEmptied, Crow_queue &queue)
{
    {
        Ccdr_store::Bulk_load load(store, tableJustEmptied);
        for (size_t b = 0;; b = (b + 1) % Crow_queue::kBatches) {
            const Cread_row *rows = nullptr;
            const size_t count = queue.take(b, rows);
            if (count == 0)
                break;
            for (size_t i = 0; i < count; ++i)
                store.insert(rows[i].record, rows[i].texts, true);
            queue.done(b);
        }
    }
    queue.consumed();
}

} // namespace

std::vector<Ccdr_file_outcome> Ccdr_import_result::outcomes() const
{
    std::vector<Ccdr_file_outcome> all;
    for (const Ccdr_imported_file &file : files)
        all.push_back(file.outcome);
    return all;
}

ECdrFileKind CdrFileKind(const char *path)
{
    if (ZubHasStr(path, ".cdr") == ZUB_TRUE)
        return CDR_FILE_BINARY;
    if (ZubHasStr(path, ".csv") == ZUB_TRUE)
        return CDR_FILE_CSV;
    return CDR_FILE_OTHER;
}

Ccdr_import_result CdrImportFiles(Ccdr_store &store, const std::vector<Ccdr_import_source> &sources, bool replace,
                                  const std::function<void(const Ccdr_record &, const Ccdr_texts &)> &onRecord,
                                  Ccdr_import_progress *progress)
{
    Ccdr_import_result result;
    if (replace)
        store.deleteAll();

    // The engine's handler may paint a window: not on the store's thread.
    const std::function<bool()> handler = store.progressHandler();
    store.setProgressHandler(0, nullptr);

    Crow_queue queue;
    Creader reader(queue, onRecord, progress);
    std::thread inserter(insertAll, std::ref(store), replace, std::ref(queue));

    for (const Ccdr_import_source &source : sources) {
        if (ZubStrIsBlank(source.path.c_str()) == ZUB_TRUE)
            continue;
        if (reader.stopped())
            break;
        Ccdr_file_outcome outcome{source.name, Ccdr_file_outcome::READ, 0};
        const int64_t before = reader.records();
        if (progress)
            progress->reading(source.name);
        int read = 0;
        switch (source.kind == CDR_FILE_BY_NAME ? CdrFileKind(source.path.c_str()) : source.kind) {
        case CDR_FILE_BINARY: read = readBinaryFile(source.path.c_str(), reader); break;
        case CDR_FILE_CSV: read = readCsvFile(source.path.c_str(), reader); break;
        case CDR_FILE_OTHER:
        case CDR_FILE_BY_NAME: outcome.result = Ccdr_file_outcome::NOT_CDR; break;
        }
        if (read < 0 && !isEmptyReadableFile(source.path.c_str()))
            outcome.result = Ccdr_file_outcome::NOT_OPENED;
        outcome.rows = reader.records() - before;
        result.files.push_back({outcome, read});
    }
    reader.flush();
    queue.finished();

    // After a stop too, every record read so far goes into the store, as
    // it is in the table already, and the indexes are built: a few batches
    // at most are still on their way.
    if (progress)
        progress->indexing();
    while (!queue.waitConsumed(kWaitMs)) {
        if (progress)
            progress->reach(0, 0);
    }
    inserter.join();

    store.setProgressHandler(0, handler);
    result.stopped = reader.stopped();
    result.records = reader.records();
    return result;
}
