#include "tallix/core/cdr_csv.h"

#include <cstring>
#include <initializer_list>

#include "tallix/core/cdr_record.h"
#include "zub3/zub_mem.h"
#include "zub3/zub_time.h"

const char kCdrCsvHeader[] = "direction,caller_number,dialed_number,called_number,duration,fee,setup_time,"
                             "alert_time,connect_time,release_time,external_line,service,address,FCI\r\n";
const size_t kCdrCsvHeaderLength = sizeof kCdrCsvHeader - 1;

namespace {

// The next comma-separated field; rest moves past its comma.
Czub_buf_str nextField(Czub_buf_str &rest)
{
    Czub_buf_str field;
    rest.seperate(",", field, rest);
    rest.skip(1);
    return field;
}

// The field without its first and last character, whatever they are.
Czub_buf_str unquoted(Czub_buf_str field)
{
    field.skip(1);
    field.cut(1);
    return field;
}

template <size_t N>
void readText(Czub_buf_str field, char (&dst)[N], uint32_t flag, uint32_t &flags)
{
    unquoted(field).toString(dst, N - 1);
    if (!ZubStrIsBlank(dst))
        flags |= flag;
}

void readTime(Czub_buf_str field, int64_t &time, uint32_t flag, uint32_t &flags)
{
    char text[25];
    ZubMemReset(text, sizeof text);
    unquoted(field).toString(text, 24);
    if (CdrTimeFromText(text, time))
        flags |= flag;
}

// Where a line is put together. Appending a record's short fields one by
// one to the caller's 64 KiB text costs more than writing them, so the line
// is built in a small buffer and handed over in one piece. The buffer holds
// the longest line a record can give: its texts are bounded by their fields.
class Cline_buffer {
public:
    void text(const char *s, size_t n)
    {
        // Never past the end, should a text ever lack its zero.
        n = n < sizeof m_buf - m_len ? n : sizeof m_buf - m_len;
        std::memcpy(m_buf + m_len, s, n);
        m_len += n;
    }
    void text(const char *s) { text(s, std::strlen(s)); }
    void moveTo(Czub_tmp_str &out) const { out.appendText(m_buf, static_cast<int>(m_len)); }

private:
    // Four numbers of at most 11 characters, three bare commas, ten quoted
    // fields (",\"...\"") holding four 32-byte numbers and lines, four times,
    // the address and FCI, then the line end.
    char m_buf[4 * 11 + 3 + 10 * 3 + 4 * 32 + 4 * (CDR_TIME_TEXT_SIZE - 1) + 64 + 127 + 2];
    size_t m_len = 0;
};

void appendQuoted(Cline_buffer &out, const char *text)
{
    out.text(",\"", 2);
    out.text(text);
    out.text("\"", 1);
}

// %u and %d by hand: this runs for every field of every exported record.
void appendNumber(Cline_buffer &out, uint32_t value, bool negative = false)
{
    char text[12];
    char *p = text + sizeof text;
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    if (negative)
        *--p = '-';
    out.text(p, static_cast<size_t>(text + sizeof text - p));
}

void appendSigned(Cline_buffer &out, int32_t value)
{
    // The magnitude in unsigned arithmetic, so that INT32_MIN is no overflow.
    const uint32_t bits = static_cast<uint32_t>(value);
    appendNumber(out, value < 0 ? 0u - bits : bits, value < 0);
}

void formatLine(const Ccdr_record *record, Cline_buffer &out)
{
    appendNumber(out, record->direction);
    appendQuoted(out, record->caller_number);
    appendQuoted(out, record->dialed_number);
    appendQuoted(out, record->called_number);
    out.text(",", 1);
    appendNumber(out, record->duration);
    out.text(",", 1);
    appendSigned(out, record->fee);

    char time[CDR_TIME_TEXT_SIZE];
    for (uint32_t flag : {CDRF_SETUP_TIME, CDRF_ALERT_TIME, CDRF_CONNECT_TIME, CDRF_RELEASE_TIME}) {
        CdrTimeText(*record, flag, time);
        appendQuoted(out, time);
    }

    appendQuoted(out, record->external_line);
    out.text(",", 1);
    appendNumber(out, record->service);
    appendQuoted(out, CdrAddress(*record));
    appendQuoted(out, record->FCI);
    out.text("\r\n", 2);
}

} // namespace

bool CdrParseCsvLine(Czub_buf_str line, Ccdr_record *record)
{
    record->reset();
    uint32_t flags = 0;
    Czub_buf_str rest = line;

    record->direction = static_cast<uint32_t>(ZubStrToInt(nextField(rest)));
    flags |= CDRF_DIRECTION;
    readText(nextField(rest), record->caller_number, CDRF_CALLER_NUMBER, flags);
    readText(nextField(rest), record->dialed_number, CDRF_DIALED_NUMBER, flags);
    readText(nextField(rest), record->called_number, CDRF_CALLED_NUMBER, flags);
    record->duration = static_cast<uint32_t>(ZubStrToInt(nextField(rest)));
    record->fee = ZubStrToInt(nextField(rest));
    readTime(nextField(rest), record->setup_time, CDRF_SETUP_TIME, flags);
    readTime(nextField(rest), record->alert_time, CDRF_ALERT_TIME, flags);
    readTime(nextField(rest), record->connect_time, CDRF_CONNECT_TIME, flags);
    readTime(nextField(rest), record->release_time, CDRF_RELEASE_TIME, flags);
    readText(nextField(rest), record->external_line, CDRF_EXTERNAL_LINE, flags);
    record->service = static_cast<uint32_t>(ZubStrToInt(nextField(rest)));
    flags |= CDRF_SERVICE;
    if (record->direction == 0)
        readText(nextField(rest), record->address_a, CDRF_ADDRESS_A, flags);
    else
        readText(nextField(rest), record->address_b, CDRF_ADDRESS_B, flags);
    unquoted(rest).toString(record->FCI, sizeof record->FCI - 1); // the rest of the line, commas and all

    record->flags = flags;
    return record->isValid();
}

bool CdrFormatCsvLine(const Ccdr_record *record, Czub_tmp_str &out)
{
    out.init();
    if (!record || !record->isValid())
        return false;

    Cline_buffer line;
    formatLine(record, line);
    line.moveTo(out);
    return true;
}

Ccdr_csv_lines::Ccdr_csv_lines(const char *data, size_t size)
{
    const Czub_buf_str all(data, size);
    Czub_buf_str before, after;
    m_lf = all.seperate("\r\n", before, after) != 0 && size > 0 && std::memchr(data, '\n', size) != nullptr;
    m_end = m_lf ? "\n" : "\r\n";
    m_endLength = m_lf ? 1 : 2;
    if (all.seperate(m_end, m_header, m_rest) == 0)
        m_rest.skip(m_endLength);
    // else the header is all there is; m_rest, empty, ends the lines at once
}

bool Ccdr_csv_lines::next(Czub_buf_str &line)
{
    Czub_buf_str after;
    if (m_rest.seperate(m_end, line, after) != 0)
        return false; // m_rest stays what follows the last line end
    after.skip(m_endLength);
    m_rest = after;
    return true;
}
