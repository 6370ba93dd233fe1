/*
 * Reads one call record file, binary or CSV, front to back. Each record is decoded into a single
 * reused Ccdr_record, noted in the report and, when valid, passed to hooks.onRecord. CdrReadFile
 * picks the reader from the path alone. The report is replaced before anything is opened, so it
 * names the file even on failure. CDR_READ_DONE also covers a stop by the progress hook and a read
 * error; the error shows only in the report.
 */
#include "tallix/core/cdr_file_read.h"

#include <cstdio>
#include <cstring>

#include "tallix/core/cdr_binary.h"
#include "tallix/core/cdr_csv.h"
#include "tallix/core/cdr_record.h"
#include "tallix/core/regular_file.h"
#include "zub3/zub_fs.h"
#include "zub3/zub_mem.h"
#include "zub3/zub_str.h"

namespace {

// Big reads: the binary reader asks for one record at a time.
const size_t kReadBuffer = 1 << 20;
// Records between two progress calls: a few milliseconds of reading.
const uint64_t kProgressEvery = 4096;

// The path's last part, as the user knows the file.
std::string fileName(const char *path)
{
    // "in/day.csv" gives "day.csv"; a path without a separator is returned whole, one ending in a
    // separator gives an empty name.
    const char *name = path;
    for (const char *c = path; *c; ++c) {
        if (ZubIsPathSeparator(*c))
            name = c + 1;
    }
    return name;
}

// False when the reading is to stop.
bool progress(const Ccdr_read_hooks &hooks, uint64_t done, uint64_t total)
{
    return !hooks.onProgress || hooks.onProgress(done, total);
}

} // namespace

ECdrFileKind CdrFileKind(const char *path)
{
    // Tested first, so a path matching both, such as "day.cdr.csv", counts as binary.
    if (ZubHasStr(path, ".cdr") == ZUB_TRUE)
        return CDR_FILE_BINARY;
    if (ZubHasStr(path, ".csv") == ZUB_TRUE)
        return CDR_FILE_CSV;
    return CDR_FILE_OTHER;
}

ECdrFileRead CdrReadBinaryFile(const char *path, const Ccdr_read_hooks &hooks, Ccdr_read_report &report)
{
    report = Ccdr_read_report(fileName(path), CDR_FORMAT_BINARY);
    FILE *file = OpenRegularFileForReading(path);
    if (!file)
        return CDR_READ_NOT_OPENED;
    std::setvbuf(file, nullptr, _IOFBF, kReadBuffer);

    // The file's size, for the progress only.
    long size = 0;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    // Besides going back to the start, this clears an error flag that a failed seek may have left
    // on the stream.
    std::rewind(file);
    const uint64_t total = size > 0 ? static_cast<uint64_t>(size) : 0;

    Ccdr_record record;
    size_t got = 0;
    uint64_t done = 0;
    ECdrBinaryRead read;
    while ((read = CdrReadBinaryRecord(file, &record, &got)) == CDR_BIN_RECORD) {
        done += got;
        report.binaryRecord(record, got);
        if (hooks.onRecord && record.isValid())
            hooks.onRecord(record);
        if (report.records() % kProgressEvery == 0 && !progress(hooks, done, total))
            break;
    }
    // After a stop by the hook, read is still CDR_BIN_RECORD, so a stop is not marked as a
    // failure.
    if (read == CDR_BIN_ERROR)
        report.markReadFailed();
    std::fclose(file);
    // Also called after a stop; the answer no longer matters.
    progress(hooks, done, total);
    return CDR_READ_DONE;
}

ECdrFileRead CdrReadCsvFile(const char *path, const Ccdr_read_hooks &hooks, Ccdr_read_report &report)
{
    report = Ccdr_read_report(fileName(path), CDR_FORMAT_CSV);
    int size = 0;
    if (ZubGetFileSize(path, size) != ERR_OK || size < 0)
        return CDR_READ_NOT_OPENED;
    FILE *file = OpenRegularFileForReading(path);
    if (!file)
        return CDR_READ_NOT_OPENED;
    // Checked after opening, so an empty file that can't be opened is still CDR_READ_NOT_OPENED.
    if (size == 0) {
        std::fclose(file);
        return CDR_READ_DONE;
    }

    // Always larger than the file, as the parser's views never need.
    char *buffer = static_cast<char *>(ZubMemAlloc(static_cast<size_t>(size) / 4 * 4 + 4));
    size_t got = 0;
    if (buffer)
        got = std::fread(buffer, 1, static_cast<size_t>(size), file);
    // Must be asked before fclose, which ends the stream's life.
    const bool failed = std::ferror(file) != 0; // not a file that has shrunk meanwhile
    std::fclose(file);
    if (!buffer)
        return CDR_READ_NOT_OPENED;
    // What arrived before the error is still parsed below.
    if (failed)
        report.markReadFailed();

    // Only the bytes that were read are parsed: the file may have shrunk.
    Ccdr_csv_lines lines(buffer, got);
    if (got > 0)
        report.csvHeader(lines.header(), lines.lfLineEnds());
    Czub_buf_str line;
    Ccdr_record record;
    while (lines.next(line)) {
        const bool row = CdrParseCsvLine(line, &record);
        // Lines that give no valid record are reported too; only the hook is spared them.
        report.csvLine(line, record);
        if (hooks.onRecord && row)
            hooks.onRecord(record);
        if (report.records() % kProgressEvery == 0 &&
            !progress(hooks, static_cast<uint64_t>(line.data() - buffer), got)) {
            ZubMemFree(buffer);
            return CDR_READ_DONE;
        }
    }
    // A last line without its line end never comes out of next(), so it is reported here. The tail
    // points into buffer, which must therefore be freed afterwards.
    report.csvTail(lines.tail());
    ZubMemFree(buffer);
    progress(hooks, got, got);
    return CDR_READ_DONE;
}

ECdrFileRead CdrReadFile(const char *path, const Ccdr_read_hooks &hooks, Ccdr_read_report &report)
{
    switch (CdrFileKind(path)) {
    case CDR_FILE_BINARY: return CdrReadBinaryFile(path, hooks, report);
    case CDR_FILE_CSV: return CdrReadCsvFile(path, hooks, report);
    case CDR_FILE_OTHER:
    case CDR_FILE_BY_NAME: break;
    }
    report = Ccdr_read_report(fileName(path));
    return CDR_READ_NOT_CDR;
}
