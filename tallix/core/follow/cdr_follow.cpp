#include "tallix/core/cdr_follow.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "tallix/core/cdr_binary.h"
#include "tallix/core/cdr_csv.h"
#include "tallix/core/cdr_record.h"
#include "tallix/core/regular_file.h"
#include "zub3/zub_str.h"

namespace {

// Bytes asked of the file at a time: a poll that catches up on a large
// file never holds more than this and one record or line.
const size_t kChunk = 1 << 16;
// Records between two progress calls, as for whole files.
const int64_t kProgressEvery = 4096;
// The file's first bytes kept to tell a file begun anew: beyond every CSV
// file's same header line, its first lines of calls, and the first binary
// records, whose times differ from one file to the next. Read again at
// every poll, so no more than that.
const size_t kStart = 4096;

} // namespace

Ccdr_follow::Ccdr_follow(std::string path, std::string name, ECdrFileKind kind, std::chrono::milliseconds goneAfter)
    : m_path(std::move(path)), m_name(std::move(name)), m_kind(kind), m_goneAfter(goneAfter)
{
    if (m_kind != CDR_FILE_BINARY && m_kind != CDR_FILE_CSV)
        m_kind = CdrFileKind(m_path.c_str());
}

Ccdr_follow::~Ccdr_follow()
{
    close();
}

#ifdef _WIN32
namespace {
bool handleIdentity(HANDLE handle, uint64_t &device, uint64_t &file, uint64_t &size)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return false;
    device = info.dwVolumeSerialNumber;
    file = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    return true;
}
} // namespace

bool Ccdr_follow::identityOfPath(const std::string &path, Cidentity &identity)
{
    // Opened without any access, sharing everything: the writer may go on
    // writing, renaming and deleting meanwhile.
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    uint64_t size = 0;
    const bool known = handleIdentity(handle, identity.device, identity.file, size);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return known;
}

bool Ccdr_follow::identityOfFile(FILE *file, Cidentity &identity, uint64_t &size)
{
    return handleIdentity(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), identity.device, identity.file,
                          size);
}
#else
bool Ccdr_follow::identityOfPath(const std::string &path, Cidentity &identity)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    identity.device = static_cast<uint64_t>(st.st_dev);
    identity.file = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool Ccdr_follow::identityOfFile(FILE *file, Cidentity &identity, uint64_t &size)
{
    struct stat st;
    if (fstat(fileno(file), &st) != 0)
        return false;
    identity.device = static_cast<uint64_t>(st.st_dev);
    identity.file = static_cast<uint64_t>(st.st_ino);
    size = static_cast<uint64_t>(st.st_size);
    return true;
}
#endif

void Ccdr_follow::seekTo(FILE *file, uint64_t offset)
{
#ifdef _WIN32
    _fseeki64(file, static_cast<__int64>(offset), SEEK_SET);
#else
    fseeko(file, static_cast<off_t>(offset), SEEK_SET);
#endif
}

bool Ccdr_follow::open()
{
    m_file = OpenRegularFileForReading(m_path.c_str());
    if (!m_file)
        return false;
    uint64_t size = 0;
    if (!identityOfFile(m_file, m_identity, size)) {
        close();
        return false;
    }
    // Reads are of whole chunks into m_pending: a stream buffer would only
    // copy them once more.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    m_state = OPEN;
    startFile();
    return true;
}

void Ccdr_follow::close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

void Ccdr_follow::startFile()
{
    m_offset = 0;
    m_start.clear();
    m_pending.clear();
    m_used = 0;
    m_scanned = 0;
    m_headerSeen = false;
    m_layout = Ccdr_csv_layout();
    m_lf = false;
    m_reports.emplace_back(m_name, m_kind == CDR_FILE_CSV ? CDR_FORMAT_CSV : CDR_FORMAT_BINARY);
}

Ccdr_follow_poll Ccdr_follow::poll(const Ccdr_read_hooks &hooks)
{
    m_last = pollFile(hooks);
    return m_last;
}

Ccdr_follow_poll Ccdr_follow::pollFile(const Ccdr_read_hooks &hooks)
{
    Ccdr_follow_poll result;
    if (m_state == NOT_OPENED) {
        const bool first = m_reports.empty();
        if (!open()) {
            if (!first)
                return missing(result);
            m_state = ENDED;
            result.notOpened = true;
        }
        // A name that had no file to read at the last poll has a new one.
        result.replaced = !first && m_state == OPEN;
    }
    if (m_state == ENDED) {
        result.ended = true;
        return result;
    }

    // The file read so far first: once replaced or deleted, what was
    // written to it before is still there to read through the open handle.
    Cidentity opened;
    uint64_t size = 0;
    // What waited is read again: a writer that died in the middle of a
    // record may have taken the part back and written whole records since.
    const bool waited = waiting() > 0;
    const Ccdr_read_report asItWas = waited ? report() : Ccdr_read_report();
    if (waited) {
        m_offset -= waiting();
        m_pending.erase(m_used);
        m_scanned = m_used;
        if (m_start.size() > m_offset)
            m_start.resize(static_cast<size_t>(m_offset));
        seekTo(m_file, m_offset);
    }
    if (identityOfFile(m_file, opened, size) && (size < m_offset || !sameStart())) {
        result.truncated = true;
        std::rewind(m_file);
        if (waited)
            m_reports.back() = asItWas; // what waited stays in the report, never read
        startFile();
    }
    if (!drain(hooks, result)) {
        result.stopped = true;
        return result;
    }

    Cidentity named;
    if (!identityOfPath(m_path, named))
        return missing(result);
    m_missing = false;
    if (named != m_identity) {
        m_reports.back() = report();
        close();
        m_state = NOT_OPENED;
        if (!open())
            return missing(result); // no file to read there yet
        result.replaced = true;
        if (!drain(hooks, result))
            result.stopped = true;
    }
    return result;
}

Ccdr_follow_poll Ccdr_follow::missing(Ccdr_follow_poll &result)
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_missing)
        m_missingSince = now;
    m_missing = true;
    result.missing = true;
    if (now - m_missingSince >= m_goneAfter) {
        if (m_state == OPEN)
            m_reports.back() = report();
        close();
        m_state = ENDED;
        result.ended = true;
    }
    return result;
}

bool Ccdr_follow::drain(const Ccdr_read_hooks &hooks, Ccdr_follow_poll &result)
{
    // What a stop left waiting first.
    if (!parse(hooks, result))
        return false;
    // The end of the file is where the last poll stopped; more may have come.
    // A seek there forgets the end that was met: the Windows runtime
    // answers every read after one with nothing until the file is sought.
    std::clearerr(m_file);
    seekTo(m_file, m_offset);
    if (m_chunk.empty())
        m_chunk.resize(kChunk);
    for (;;) {
        compact();
        const size_t got = std::fread(m_chunk.data(), 1, m_chunk.size(), m_file);
        if (m_start.size() < kStart && m_start.size() == m_offset)
            m_start.append(m_chunk.data(), std::min(got, kStart - m_start.size()));
        m_pending.append(m_chunk.data(), got);
        m_offset += got;
        if (!parse(hooks, result))
            return false;
        if (got < m_chunk.size()) {
            if (std::ferror(m_file))
                m_reports.back().markReadFailed();
            return true;
        }
    }
}

bool Ccdr_follow::sameStart()
{
    if (m_start.empty())
        return true;
    std::string now(m_start.size(), '\0');
    std::clearerr(m_file);
    seekTo(m_file, 0);
    const size_t got = std::fread(&now[0], 1, now.size(), m_file);
    return got == now.size() && now == m_start;
}

void Ccdr_follow::compact()
{
    if (m_used == 0)
        return;
    m_pending.erase(0, m_used);
    m_scanned = m_scanned > m_used ? m_scanned - m_used : 0;
    m_used = 0;
}

bool Ccdr_follow::parse(const Ccdr_read_hooks &hooks, Ccdr_follow_poll &result)
{
    return m_kind == CDR_FILE_CSV ? parseCsv(hooks, result) : parseBinary(hooks, result);
}

bool Ccdr_follow::give(const Ccdr_read_hooks &hooks, const Ccdr_record &record, Ccdr_follow_poll &result)
{
    if (record.isValid()) {
        if (hooks.onRecord)
            hooks.onRecord(record);
        ++result.records;
        ++m_records;
    }
    if (m_reports.back().records() % kProgressEvery != 0 || !hooks.onProgress)
        return true;
    uint64_t size = 0;
    Cidentity opened;
    if (!identityOfFile(m_file, opened, size))
        size = 0;
    return hooks.onProgress(m_offset - waiting(), size);
}

bool Ccdr_follow::parseBinary(const Ccdr_read_hooks &hooks, Ccdr_follow_poll &result)
{
    Ccdr_record record;
    // The version, in a record's first 4 bytes, tells how many it has.
    while (waiting() >= 4) {
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(m_pending.data()) + m_used;
        const size_t length = CdrBinaryRecordLengthAt(bytes);
        if (waiting() < length)
            break;
        CdrDecodeBinaryRecord(bytes, length, &record);
        m_used += length;
        m_reports.back().binaryRecord(record, length);
        if (!give(hooks, record, result))
            return false;
    }
    return true;
}

bool Ccdr_follow::parseCsv(const Ccdr_read_hooks &hooks, Ccdr_follow_poll &result)
{
    Ccdr_record record;
    for (;;) {
        // The next LF, or CR LF: an LF alone in a file of CR LF lines is
        // part of its line.
        const char *data = m_pending.data();
        size_t from = m_scanned > m_used ? m_scanned : m_used;
        const char *lf = nullptr;
        while (from < m_pending.size()) {
            lf = static_cast<const char *>(std::memchr(data + from, '\n', m_pending.size() - from));
            if (!lf)
                break;
            const size_t at = static_cast<size_t>(lf - data);
            const bool crlf = at > m_used && data[at - 1] == '\r';
            // Which ends a file's lines is told by its first line end, as
            // by the whole-file reader for any file that keeps to one kind.
            if (!m_headerSeen)
                m_lf = !crlf;
            if (m_lf || crlf)
                break;
            from = at + 1;
            lf = nullptr;
        }
        if (!lf) {
            m_scanned = m_pending.size();
            return true;
        }
        const size_t at = static_cast<size_t>(lf - data);
        const size_t endLength = m_lf ? 1 : 2;
        const Czub_buf_str line(data + m_used, at + 1 - endLength - m_used);
        m_used = at + 1;
        m_scanned = m_used;
        if (!m_headerSeen) {
            m_headerSeen = true;
            m_layout = Ccdr_csv_layout(line);
            m_reports.back().csvHeader(m_layout, m_lf);
            continue;
        }
        Ccdr_csv_line how;
        const bool row = m_layout.parse(line, &record, &how);
        m_reports.back().csvLine(line, record, how);
        if (!row)
            record.reset(); // gives no row, whatever the parser left
        if (!give(hooks, record, result))
            return false;
    }
}

Ccdr_read_report Ccdr_follow::report() const
{
    if (m_reports.empty())
        return Ccdr_read_report(m_name, m_kind == CDR_FILE_CSV ? CDR_FORMAT_CSV : CDR_FORMAT_BINARY);
    Ccdr_read_report report = m_reports.back();
    if (m_state != OPEN)
        return report; // what waited was told when the file was left
    const char *rest = m_pending.data() + m_used;
    const size_t left = waiting();
    if (m_kind == CDR_FILE_CSV) {
        if (!m_headerSeen && left > 0) {
            report.csvHeader(Ccdr_csv_layout(Czub_buf_str(rest, left)), false);
            report.csvTail(Czub_buf_str());
        } else if (m_headerSeen) {
            report.csvTail(Czub_buf_str(rest, left));
        }
    } else if (left > 0) {
        Ccdr_record record;
        CdrDecodeBinaryRecord(reinterpret_cast<const unsigned char *>(rest), left, &record);
        report.binaryRecord(record, left);
    }
    return report;
}

std::vector<Ccdr_read_report> Ccdr_follow::reports() const
{
    std::vector<Ccdr_read_report> all = m_reports;
    if (!all.empty())
        all.back() = report();
    return all;
}
