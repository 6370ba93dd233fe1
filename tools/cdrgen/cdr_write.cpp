/*
 * Turns generated call records into bytes, either fixed-layout binary or CSV lines, and writes
 * them through a buffered output file. The two encoders keep no state: each fills a buffer of the
 * caller's and returns the bytes used, which the caller can pass to write(). The output side runs
 * open(), any number of write() calls, then close(), whose result decides success, or discard() to
 * drop the output. The first failure is kept in m_error and makes later writes return false.
 */
#include "cdr_write.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

// ---- binary records ----

size_t cdrBinRecordLength(uint32_t version)
{
    // Each length is the offset at which the next version's field starts in cdrEncodeBin: version
    // 1 adds a 4-byte fee, 237 + 4 = 241, and version 2 a 33-byte text, 241 + 33 = 274. The two
    // must change together.
    static const size_t lengths[] = {237, 241, 274, 278, 311};
    return version < 5 ? lengths[version] : CDRGEN_BIN_MAX_RECORD;
}

namespace {

// Stores the lowest byte first whatever the host's byte order, and works at odd offsets such as
// 17.
void putU32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

void putText(unsigned char *p, size_t width, const char *text, bool dirtyPadding)
{
    // Leaves room for the terminator, so a longer text is cut to width - 1 bytes.
    size_t len = strnlen(text, width - 1);
    std::memcpy(p, text, len);
    p[len] = 0;
    if (!dirtyPadding) {
        std::memset(p + len + 1, 0, width - len - 1);
        return;
    }
    // Fills the bytes after the terminator with letters by position: with len 3, p[4] becomes 'e'.
    // A reader that runs past the terminator then shows up.
    for (size_t i = len + 1; i < width; ++i)
        p[i] = static_cast<unsigned char>('a' + i % 26);
}

} // namespace

// out must have room for the full record of rec.version. Fields are placed at fixed offsets rather
// than copied as a struct, so compiler padding never reaches the file.
size_t cdrEncodeBin(const Ccdr_gen_record &rec, bool dirtyPadding, unsigned char *out)
{
    putU32(out + 0, rec.version);
    putU32(out + 4, rec.flags);
    std::memcpy(out + 8, rec.reserved1, 8);
    out[16] = static_cast<unsigned char>(rec.direction);
    putU32(out + 17, rec.setup_time);
    putU32(out + 21, rec.alert_time);
    putU32(out + 25, rec.connect_time);
    putU32(out + 29, rec.release_time);
    putU32(out + 33, rec.duration);
    putText(out + 37, 33, rec.caller_number, dirtyPadding);
    putText(out + 70, 33, rec.called_number, dirtyPadding);
    putText(out + 103, 65, rec.address_a, dirtyPadding);
    putText(out + 168, 65, rec.address_b, dirtyPadding);
    std::memcpy(out + 233, rec.reserved2, 4);
    if (rec.version >= 1)
        putU32(out + 237, static_cast<uint32_t>(rec.fee));
    if (rec.version >= 2)
        putText(out + 241, 33, rec.external_line, dirtyPadding);
    if (rec.version >= 3)
        putU32(out + 274, rec.service);
    if (rec.version >= 4)
        putText(out + 278, 33, rec.dialed_number, dirtyPadding);
    if (rec.version >= 5)
        putText(out + 311, 128, rec.FCI, dirtyPadding);
    return cdrBinRecordLength(rec.version);
}

// ---- CSV lines ----

namespace {

// printf's "%u", "%d" and "%s" by hand: a million lines of snprintf would
// cost more than everything else together.
class Cline {
public:
    Cline(char *buf, size_t size) : m_buf(buf), m_size(size), m_len(0), m_over(false) {}

    void raw(const char *s, size_t n)
    {
        // Once a piece does not fit, all later ones are dropped too; otherwise a shorter piece
        // could follow the gap. m_len never exceeds m_size, so the subtraction cannot wrap.
        if (m_over || n > m_size - m_len) {
            m_over = true;
            return;
        }
        std::memcpy(m_buf + m_len, s, n);
        m_len += n;
    }
    void raw(const char *s) { raw(s, std::strlen(s)); }
    void u32(uint32_t v)
    {
        // Ten digits hold the largest value, 4294967295. Digits fill from the right, so 305 starts
        // at tmp + 7; the do loop makes 0 print as "0".
        char tmp[10];
        size_t n = 0;
        do {
            tmp[sizeof tmp - ++n] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        raw(tmp + sizeof tmp - n, n);
    }
    void i32(int32_t v)
    {
        if (v < 0) {
            raw("-", 1);
            // Negating as unsigned keeps the lowest value defined: -2147483648 gives 2147483648.
            u32(0u - static_cast<uint32_t>(v));
        } else {
            u32(static_cast<uint32_t>(v));
        }
    }
    void quoted(const char *s, size_t n)
    {
        raw(",\"", 2);
        raw(s, n);
        raw("\"", 1);
    }
    void quoted(const char *s) { quoted(s, std::strlen(s)); }

    size_t length() const { return m_len; }
    bool over() const { return m_over; }

private:
    char *m_buf;
    size_t m_size;
    size_t m_len;
    bool m_over;
};

} // namespace

// A return of 0 means no line: with *tooLong false both numbers are blank, with it true the line
// did not fit. The text in out has no terminating zero.
size_t cdrEncodeCsv(const Ccdr_gen_record &rec, Czub_tmp_str &timeText, char *out, bool *tooLong)
{
    *tooLong = false;
    if (ZubStrIsBlank(rec.caller_number) == ZUB_TRUE && ZubStrIsBlank(rec.called_number) == ZUB_TRUE)
        return 0;

    Cline line(out, CDRGEN_CSV_MAX_LINE);
    line.u32(rec.direction);
    line.quoted(rec.caller_number);
    line.quoted(rec.dialed_number);
    line.quoted(rec.called_number);
    line.raw(",", 1);
    line.u32(rec.duration);
    line.raw(",", 1);
    line.i32(rec.fee);

    const struct {
        uint32_t flag;
        uint32_t time;
    } times[] = {
        {CDRGEN_SETUP_TIME, rec.setup_time},
        {CDRGEN_ALERT_TIME, rec.alert_time},
        {CDRGEN_CONNECT_TIME, rec.connect_time},
        {CDRGEN_RELEASE_TIME, rec.release_time},
    };
    for (const auto &t : times) {
        // Without this reset, a time whose flag is clear would repeat the previous column's text.
        timeText.init();
        if ((rec.flags & t.flag) != 0)
            ZubGetDateTimeStr(static_cast<ZubTimestamp>(t.time), timeText);
        line.quoted(timeText.c_str(), static_cast<size_t>(timeText.getStrLen()));
    }

    line.quoted(rec.external_line);
    line.raw(",", 1);
    line.u32(rec.service);
    // Both addresses share one column and A wins when both flags are set. The column is written
    // even when empty, so later ones keep their place.
    if ((rec.flags & CDRGEN_ADDRESS_A) != 0)
        line.quoted(rec.address_a);
    else if ((rec.flags & CDRGEN_ADDRESS_B) != 0)
        line.quoted(rec.address_b);
    else
        line.quoted("", 0);
    line.quoted(rec.FCI);
    line.raw("\r\n", 2);

    if (line.over()) {
        *tooLong = true;
        return 0;
    }
    return line.length();
}

// ---- output ----

namespace {
constexpr size_t kOutBufferSize = 4u << 20;
}

Ccdr_out_file::Ccdr_out_file() : m_file(nullptr), m_isStdout(false), m_used(0), m_written(0) {}

// Does not write what is still in m_buf; close() must come first to keep it.
Ccdr_out_file::~Ccdr_out_file()
{
    if (m_file != nullptr && !m_isStdout)
        std::fclose(m_file);
}

bool Ccdr_out_file::fail(const char *what, int err)
{
    // Keeps the first error, since later ones are usually its consequences.
    if (m_error.empty()) {
        m_error = what;
        if (err != 0) {
            m_error += ": ";
            m_error += std::strerror(err);
        }
    }
    return false;
}

bool Ccdr_out_file::open(const char *path)
{
    m_path = path;
    m_isStdout = std::strcmp(path, "-") == 0;
    errno = 0;
    m_file = m_isStdout ? stdout : std::fopen(path, "wb");
    if (m_file == nullptr)
        return fail("cannot create the file", errno);
    m_buf.resize(kOutBufferSize);
    m_used = 0;
    return true;
}

bool Ccdr_out_file::flush()
{
    if (m_used == 0)
        return true;
    const size_t want = m_used;
    // Cleared before the write, so bytes of a failed write are not sent again by a later flush.
    m_used = 0;
    errno = 0;
    const size_t n = std::fwrite(m_buf.data(), 1, want, m_file);
    m_written += n;
    return n == want ? true : fail("write failed", errno);
}

bool Ccdr_out_file::write(const void *data, size_t len)
{
    if (!m_error.empty() || m_file == nullptr)
        return false;
    const char *p = static_cast<const char *>(data);
    while (len > 0) {
        // Flushes only when more bytes arrive at a full buffer. With 10 bytes free and len 25, 10
        // are copied, the buffer is flushed and 15 follow.
        if (m_used == m_buf.size() && !flush())
            return false;
        size_t n = m_buf.size() - m_used;
        if (n > len)
            n = len;
        std::memcpy(m_buf.data() + m_used, p, n);
        m_used += n;
        p += n;
        len -= n;
    }
    return true;
}

bool Ccdr_out_file::close()
{
    if (m_file == nullptr)
        return m_error.empty();
    // After an earlier error the buffer is not written, but the stream is still closed below.
    bool ok = m_error.empty() && flush();
    errno = 0;
    if (std::fflush(m_file) != 0)
        ok = fail("write failed", errno);
    if (std::ferror(m_file) != 0)
        ok = fail("write failed", errno);
    if (!m_isStdout) {
        errno = 0;
        // fclose can report a write error that surfaced late, so its result counts. Standard
        // output stays open for the rest of the process.
        if (std::fclose(m_file) != 0)
            ok = fail("closing the file failed", errno);
    }
    m_file = nullptr;
    return ok;
}

// Buffered bytes are dropped. It also works after close(), because m_path outlives m_file.
void Ccdr_out_file::discard()
{
    if (m_file != nullptr && !m_isStdout)
        std::fclose(m_file);
    m_file = nullptr;
    // Only a regular file is ours to delete: an output such as /dev/full
    // must survive a failed run.
    struct stat st;
    if (!m_isStdout && !m_path.empty() && stat(m_path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG)
        std::remove(m_path.c_str());
}
