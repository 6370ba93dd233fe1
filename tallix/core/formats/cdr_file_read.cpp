#include "tallix/core/cdr_file_read.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "tallix/core/cdr_binary.h"
#include "tallix/core/cdr_csv.h"
#include "tallix/core/cdr_record.h"
#include "tallix/core/regular_file.h"
#include "zub3/zub_fs.h"
#include "zub3/zub_str.h"

#include "csv_text_read.h"

#ifdef TALLIX_HAVE_ZLIB
#include <zlib.h>
#endif
#if defined(TALLIX_HAVE_ZLIB) && defined(__GLIBC__)
#include <unistd.h>
#define TALLIX_GZIP_STREAMS 1
#endif

namespace {

// The path's last part, as the user knows the file.
std::string fileName(const char *path)
{
    const char *name = path;
    for (const char *c = path; *c; ++c) {
        if (ZubIsPathSeparator(*c))
            name = c + 1;
    }
    return name;
}

// Archives are kept gzipped: a name ending in ".gz" is read through zlib.
bool isGzipName(const char *path)
{
    const size_t length = std::strlen(path);
    return length >= 3 && std::strcmp(path + length - 3, ".gz") == 0;
}

#ifdef TALLIX_GZIP_STREAMS
// The decompressed bytes of a gzip stream (any other bytes as they are:
// zlib passes data without a gzip header through), with the first bytes
// that were looked at before the readers were chosen given again.
struct Cgzip_source {
    gzFile gz;
    char ahead[8];
    size_t aheadLength = 0;
    size_t aheadUsed = 0;
};

ssize_t gzipRead(void *cookie, char *buffer, size_t size)
{
    Cgzip_source &source = *static_cast<Cgzip_source *>(cookie);
    if (source.aheadUsed < source.aheadLength) {
        const size_t n = std::min(size, source.aheadLength - source.aheadUsed);
        std::memcpy(buffer, source.ahead + source.aheadUsed, n);
        source.aheadUsed += n;
        return static_cast<ssize_t>(n);
    }
    const unsigned ask = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    const int got = gzread(source.gz, buffer, ask);
    return got < 0 ? -1 : got;
}

int gzipClose(void *cookie)
{
    Cgzip_source *source = static_cast<Cgzip_source *>(cookie);
    const int result = gzclose(source->gz) == Z_OK ? 0 : EOF;
    delete source;
    return result;
}

// A stream of the data of fd, decompressed; takes fd over (closed also on
// failure). peek, when given, receives up to peekSize of the first bytes,
// which the stream gives again; peeked says how many there were.
FILE *openGzip(int fd, char *peek = nullptr, size_t peekSize = 0, size_t *peeked = nullptr)
{
    gzFile gz = gzdopen(fd, "rb");
    if (!gz) {
        ::close(fd);
        return nullptr;
    }
    gzbuffer(gz, 1 << 17);
    Cgzip_source *source = new Cgzip_source{gz, {}, 0, 0};
    if (peek) {
        const int got = gzread(gz, source->ahead, static_cast<unsigned>(std::min(peekSize, sizeof source->ahead)));
        source->aheadLength = got > 0 ? static_cast<size_t>(got) : 0;
        std::memcpy(peek, source->ahead, source->aheadLength);
        *peeked = source->aheadLength;
    }
    cookie_io_functions_t io = {gzipRead, nullptr, nullptr, gzipClose};
    FILE *stream = fopencookie(source, "rb", io);
    if (!stream)
        gzipClose(source);
    return stream;
}
#endif

// The file at path as a stream of its records' bytes, decompressed when
// its name ends in ".gz"; null when it cannot be opened. total: its size
// when that is what the stream gives, else 0. Big reads, as the binary
// reader asks for one record at a time: buffer is the stream's memory.
FILE *openCdrFile(const char *path, uint64_t &total, std::unique_ptr<char[]> &buffer)
{
    total = 0;
    FILE *file = OpenRegularFileForReading(path);
    if (!file || !isGzipName(path)) {
        if (file) {
            buffer = GiveStreamBuffer(file);
            int64_t size = 0; // long, as ftell has it, is 32 bits on Windows
            total = ZubGetFileSize64(path, size) == ERR_OK ? static_cast<uint64_t>(size) : 0;
        }
        return file;
    }
#ifdef TALLIX_GZIP_STREAMS
    const int fd = ::dup(fileno(file));
    std::fclose(file);
    FILE *stream = fd < 0 ? nullptr : openGzip(fd);
    buffer = GiveStreamBuffer(stream);
    return stream;
#else
    std::fclose(file);
    return nullptr;
#endif
}

void readBinaryStream(FILE *file, uint64_t total, const Ccdr_read_hooks &hooks, Ccdr_read_report &report)
{
    Ccdr_record record;
    size_t got = 0;
    uint64_t done = 0;
    ECdrBinaryRead read;
    while ((read = CdrReadBinaryRecord(file, &record, &got)) == CDR_BIN_RECORD) {
        done += got;
        report.binaryRecord(record, got);
        if (hooks.onRecord && record.isValid())
            hooks.onRecord(record);
        if (report.records() % kCdrProgressEvery == 0 && !CdrReadProgress(hooks, done, total))
            break;
    }
    if (read == CDR_BIN_ERROR)
        report.markReadFailed();
    CdrReadProgress(hooks, done, total);
}

// A stream of unknown size read whole, then its CSV lines; false when
// there is no memory for it.
bool readCsvStream(FILE *file, const Ccdr_read_hooks &hooks, Ccdr_read_report &report)
{
    std::string text;
    char chunk[1 << 16];
    size_t got;
    try {
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            text.append(chunk, got);
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (std::ferror(file))
        report.markReadFailed();
    const size_t size = text.size();
    text.append(4, '\0');
    CdrReadCsvText(text.data(), size, hooks, report);
    return true;
}

} // namespace

ECdrFileKind CdrFileKind(const char *path)
{
    if (ZubHasStr(path, ".cdr") == ZUB_TRUE)
        return CDR_FILE_BINARY;
    if (ZubHasStr(path, ".csv") == ZUB_TRUE)
        return CDR_FILE_CSV;
    return CDR_FILE_OTHER;
}

const char *CdrFileNamePatterns()
{
#ifdef TALLIX_GZIP_STREAMS
    return "*.cdr *.csv *.cdr.gz *.csv.gz";
#else
    return "*.cdr *.csv";
#endif
}

ECdrFileRead CdrReadBinaryFile(const char *path, const Ccdr_read_hooks &hooks, Ccdr_read_report &report)
{
    report = Ccdr_read_report(fileName(path), CDR_FORMAT_BINARY);
    uint64_t total = 0;
    std::unique_ptr<char[]> buffer;
    FILE *file = openCdrFile(path, total, buffer);
    if (!file)
        return CDR_READ_NOT_OPENED;
    readBinaryStream(file, total, hooks, report);
    std::fclose(file);
    return CDR_READ_DONE;
}

ECdrFileRead CdrReadCsvFile(const char *path, const Ccdr_read_hooks &hooks, Ccdr_read_report &report)
{
    report = Ccdr_read_report(fileName(path), CDR_FORMAT_CSV);
    if (isGzipName(path)) {
        uint64_t total = 0;
        std::unique_ptr<char[]> buffer;
        FILE *file = openCdrFile(path, total, buffer);
        if (!file)
            return CDR_READ_NOT_OPENED;
        const bool read = readCsvStream(file, hooks, report);
        std::fclose(file);
        return read ? CDR_READ_DONE : CDR_READ_NOT_OPENED;
    }
    int64_t size = 0;
    if (ZubGetFileSize64(path, size) != ERR_OK)
        return CDR_READ_NOT_OPENED;
    FILE *file = OpenRegularFileForReading(path);
    if (!file)
        return CDR_READ_NOT_OPENED;
    if (size == 0) {
        std::fclose(file);
        return CDR_READ_DONE;
    }

    // Only the bytes there now are read: the file may grow meanwhile, or
    // shrink (then what was read is all there is).
    if (!CdrReadCsvPieces(file, static_cast<uint64_t>(size), hooks, report)) {
        std::fclose(file);
        return CDR_READ_NOT_OPENED;
    }
    const bool failed = std::ferror(file) != 0; // not a file that has shrunk meanwhile
    std::fclose(file);
    if (failed)
        report.markReadFailed();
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

ECdrFileKind CdrStreamKind(const char *firstBytes, size_t length)
{
    if (length >= 4 && firstBytes[1] == 0 && firstBytes[2] == 0 && firstBytes[3] == 0)
        return CDR_FILE_BINARY;
    return length == 0 ? CDR_FILE_BINARY : CDR_FILE_CSV;
}

ECdrFileRead CdrReadStream(FILE *stream, const std::string &name, const Ccdr_read_hooks &hooks,
                           Ccdr_read_report &report)
{
    report = Ccdr_read_report(name);
#ifdef TALLIX_GZIP_STREAMS
    const int fd = ::dup(fileno(stream));
    if (fd < 0)
        return CDR_READ_NOT_OPENED;
    char first[4];
    size_t peeked = 0;
    FILE *data = openGzip(fd, first, sizeof first, &peeked);
    if (!data)
        return CDR_READ_NOT_OPENED;
    const std::unique_ptr<char[]> buffer = GiveStreamBuffer(data);
    bool read = true;
    if (CdrStreamKind(first, peeked) == CDR_FILE_BINARY) {
        report = Ccdr_read_report(name, CDR_FORMAT_BINARY);
        readBinaryStream(data, 0, hooks, report);
    } else {
        report = Ccdr_read_report(name, CDR_FORMAT_CSV);
        read = readCsvStream(data, hooks, report);
    }
    std::fclose(data);
    return read ? CDR_READ_DONE : CDR_READ_NOT_OPENED;
#else
    (void)stream;
    (void)hooks;
    return CDR_READ_NOT_OPENED;
#endif
}
