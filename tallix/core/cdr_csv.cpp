#include "tallix/core/cdr_csv.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_record.h"
#include "zub3/zub_mem.h"
#include "zub3/zub_time.h"

namespace {

// Where a line's field goes in a record, by the column it holds (the fee
// at CDR_COLUMNS), and the flag that says it is there: a number's is set
// whenever it is read, a text's or a time's when it is not blank; 0 for
// none. The address has no one place: the direction chooses it.
template <int C>
struct Cfield;
#define CDR_CSV_FIELD(column, name, presence)                                                                     \
    template <>                                                                                                    \
    struct Cfield<column> {                                                                                        \
        static constexpr auto member = &Ccdr_record::name;                                                        \
        static constexpr uint32_t flag = presence;                                                                 \
    }
CDR_CSV_FIELD(CDRC_DIRECTION, direction, CDRF_DIRECTION);
CDR_CSV_FIELD(CDRC_CALLER_NUMBER, caller_number, CDRF_CALLER_NUMBER);
CDR_CSV_FIELD(CDRC_DIALED_NUMBER, dialed_number, CDRF_DIALED_NUMBER);
CDR_CSV_FIELD(CDRC_CALLED_NUMBER, called_number, CDRF_CALLED_NUMBER);
CDR_CSV_FIELD(CDRC_DURATION, duration, 0);
CDR_CSV_FIELD(CDRC_SETUP_TIME, setup_time, CDRF_SETUP_TIME);
CDR_CSV_FIELD(CDRC_ALERT_TIME, alert_time, CDRF_ALERT_TIME);
CDR_CSV_FIELD(CDRC_CONNECT_TIME, connect_time, CDRF_CONNECT_TIME);
CDR_CSV_FIELD(CDRC_RELEASE_TIME, release_time, CDRF_RELEASE_TIME);
CDR_CSV_FIELD(CDRC_EXTERNAL_LINE, external_line, CDRF_EXTERNAL_LINE);
CDR_CSV_FIELD(CDRC_SERVICE, service, CDRF_SERVICE);
CDR_CSV_FIELD(CDRC_FCI, FCI, 0);
CDR_CSV_FIELD(CDR_COLUMNS, fee, 0);
#undef CDR_CSV_FIELD

// The type of the record's member that field Pos goes to.
template <int Pos>
using Tmember =
    std::remove_reference_t<decltype(std::declval<Ccdr_record &>().*Cfield<CdrCsvFieldColumn(Pos)>::member)>;

template <int Pos>
constexpr bool isTime()
{
    return std::is_same_v<Tmember<Pos>, int64_t>;
}

// The address goes where the direction, read before it, says.
static_assert(kCdrColumns[CDRC_DIRECTION].csvPos < kCdrColumns[CDRC_ADDRESS].csvPos,
              "the direction is not read before the address");

// The first line: the names in the fields' order, split by commas.
constexpr size_t headerLength()
{
    size_t length = CDR_CSV_FIELDS - 1 + 2; // the commas, CR LF
    for (int pos = 0; pos < CDR_CSV_FIELDS; ++pos)
        length += std::char_traits<char>::length(CdrCsvField(pos).name);
    return length;
}
struct Cheader {
    char text[headerLength() + 1] = {};
};
constexpr Cheader makeHeader()
{
    Cheader header;
    size_t at = 0;
    for (int pos = 0; pos < CDR_CSV_FIELDS; ++pos) {
        if (pos > 0)
            header.text[at++] = ',';
        for (const char *name = CdrCsvField(pos).name; *name; ++name)
            header.text[at++] = *name;
    }
    header.text[at++] = '\r';
    header.text[at++] = '\n';
    return header;
}
constexpr Cheader kHeader = makeHeader();

// The next comma-separated field; rest moves past its comma.
Czub_buf_str nextField(Czub_buf_str &rest)
{
    Czub_buf_str field;
    rest.seperate(",", field, rest);
    rest.skip(1);
    return field;
}

// Drops the field's first and last character, whatever they are. In place,
// as nothing needs the field afterwards: Open reads millions of them.
void unquote(Czub_buf_str &field)
{
    field.skip(1);
    field.cut(1);
}

template <uint32_t Flag, size_t N>
void readText(Czub_buf_str &field, char (&dst)[N], uint32_t &flags)
{
    unquote(field);
    field.toString(dst, N - 1);
    if constexpr (Flag != 0) {
        if (!ZubStrIsBlank(dst))
            flags |= Flag;
    }
}

void readTime(Czub_buf_str &field, int64_t &time, uint32_t flag, uint32_t &flags)
{
    char text[25];
    ZubMemReset(text, sizeof text);
    unquote(field);
    field.toString(text, 24);
    if (CdrTimeFromText(text, time))
        flags |= flag;
}

// Field Pos of a line into the record.
template <int Pos>
void readValue(Czub_buf_str &field, Ccdr_record &record, uint32_t &flags)
{
    constexpr int c = CdrCsvFieldColumn(Pos);
    if constexpr (c == CDRC_ADDRESS) {
        if (record.direction == 0)
            readText<CDRF_ADDRESS_A>(field, record.address_a, flags);
        else
            readText<CDRF_ADDRESS_B>(field, record.address_b, flags);
    } else if constexpr (CdrCsvField(Pos).isNumber) {
        static_assert(std::is_integral_v<Tmember<Pos>> && sizeof(Tmember<Pos>) == 4, "a number is no 32-bit one");
        record.*Cfield<c>::member = static_cast<Tmember<Pos>>(ZubStrToInt(field));
        flags |= Cfield<c>::flag;
    } else if constexpr (isTime<Pos>()) {
        readTime(field, record.*Cfield<c>::member, Cfield<c>::flag, flags);
    } else {
        readText<Cfield<c>::flag>(field, record.*Cfield<c>::member, flags);
    }
}

// Each field ends at the next comma but the last, which is the rest of the
// line, commas and all.
template <int Pos>
void readField(Czub_buf_str &rest, Ccdr_record &record, uint32_t &flags)
{
    if constexpr (Pos + 1 < CDR_CSV_FIELDS) {
        Czub_buf_str field = nextField(rest);
        readValue<Pos>(field, record, flags);
    } else {
        readValue<Pos>(rest, record, flags);
    }
}

template <int... Pos>
void readFields(Czub_buf_str rest, Ccdr_record &record, uint32_t &flags, std::integer_sequence<int, Pos...>)
{
    (readField<Pos>(rest, record, flags), ...);
}

// The most a field can take in a line, its comma and quotes included.
template <int Pos>
constexpr size_t fieldRoom()
{
    constexpr size_t comma = Pos > 0 ? 1 : 0;
    constexpr int c = CdrCsvFieldColumn(Pos);
    if constexpr (c == CDRC_ADDRESS)
        return comma + 2 + sizeof(Ccdr_record::address_a) - 1;
    else if constexpr (CdrCsvField(Pos).isNumber)
        return comma + 11; // "-2147483648", "4294967295"
    else if constexpr (isTime<Pos>())
        return comma + 2 + CDR_TIME_TEXT_SIZE - 1;
    else
        return comma + 2 + sizeof(Tmember<Pos>) - 1;
}

template <int... Pos>
constexpr size_t longestLine(std::integer_sequence<int, Pos...>)
{
    return (fieldRoom<Pos>() + ...) + 2; // CR LF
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
    char m_buf[longestLine(std::make_integer_sequence<int, CDR_CSV_FIELDS>())];
    size_t m_len = 0;
};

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

// Field Pos of the record's line: a number as it is, a text between
// quotes, neither escaped; a comma before all but the first.
template <int Pos>
void writeField(const Ccdr_record &record, Cline_buffer &out)
{
    constexpr int c = CdrCsvFieldColumn(Pos);
    if constexpr (CdrCsvField(Pos).isNumber) {
        if constexpr (Pos > 0)
            out.text(",", 1);
        const Tmember<Pos> value = record.*Cfield<c>::member;
        if constexpr (std::is_signed_v<Tmember<Pos>>)
            appendSigned(out, value);
        else
            appendNumber(out, value);
    } else {
        if constexpr (Pos > 0)
            out.text(",\"", 2);
        else
            out.text("\"", 1);
        if constexpr (c == CDRC_ADDRESS) {
            out.text(CdrAddress(record));
        } else if constexpr (isTime<Pos>()) {
            char time[CDR_TIME_TEXT_SIZE];
            CdrTimeText(record, Cfield<c>::flag, time);
            out.text(time);
        } else {
            out.text(record.*Cfield<c>::member);
        }
        out.text("\"", 1);
    }
}

template <int... Pos>
void writeFields(const Ccdr_record &record, Cline_buffer &out, std::integer_sequence<int, Pos...>)
{
    (writeField<Pos>(record, out), ...);
    out.text("\r\n", 2);
}

} // namespace

const char *const kCdrCsvHeader = kHeader.text;
const size_t kCdrCsvHeaderLength = headerLength();

bool CdrParseCsvLine(Czub_buf_str line, Ccdr_record *record)
{
    record->reset();
    uint32_t flags = 0;
    readFields(line, *record, flags, std::make_integer_sequence<int, CDR_CSV_FIELDS>());
    record->flags = flags;
    return record->isValid();
}

bool CdrFormatCsvLine(const Ccdr_record *record, Czub_tmp_str &out)
{
    out.init();
    if (!record || !record->isValid())
        return false;

    Cline_buffer line;
    writeFields(*record, line, std::make_integer_sequence<int, CDR_CSV_FIELDS>());
    line.moveTo(out);
    return true;
}

void Ccdr_csv_line_ends::look(const char *data, size_t size)
{
    if (size == 0)
        return;
    Czub_buf_str before, after;
    // A CR LF may also lie across the end of the piece before.
    m_crLf = m_crLf || (m_crLast && data[0] == '\n') ||
             Czub_buf_str(data, size).seperate("\r\n", before, after) == 0;
    m_lf = m_lf || std::memchr(data, '\n', size) != nullptr;
    m_crLast = data[size - 1] == '\r';
}

namespace {

bool lfLineEndsOf(const char *data, size_t size)
{
    Ccdr_csv_line_ends ends;
    ends.look(data, size);
    return ends.lf();
}

} // namespace

Ccdr_csv_lines::Ccdr_csv_lines(const char *data, size_t size) : Ccdr_csv_lines(data, size, lfLineEndsOf(data, size), true)
{
}

Ccdr_csv_lines::Ccdr_csv_lines(const char *data, size_t size, bool lf, bool withHeader)
{
    const Czub_buf_str all(data, size);
    m_lf = lf;
    m_end = m_lf ? "\n" : "\r\n";
    m_endLength = m_lf ? 1 : 2;
    if (!withHeader) {
        m_rest = all;
    } else if (all.seperate(m_end, m_header, m_rest) == 0) {
        m_headerEnded = true;
        m_rest.skip(m_endLength);
    }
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
