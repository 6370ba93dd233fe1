/*
 * Turns a call record into one line of CSV text and back, with both directions walking the columns
 * in the order of kCdrCsvHeader. Parsing peels fields off the front of the line one after another
 * and sets a presence flag for the texts and times that are not blank. Formatting checks the
 * record, then runs formatLine into a small stack buffer, and a second time straight into the
 * caller's text if that buffer was too small. The formatting helpers are templates over the sink,
 * so both runs produce the same bytes.
 */
#include "tallix/cdr_csv.h"

#include <cstring>

#include "tallix/cdr_store.h"
#include "zub3/zub_mem.h"
#include "zub3/zub_time.h"

// The column order is fixed in three places: here, in CdrParseCsvLine and in formatLine. A column
// added or moved in one must change in all three.
const char kCdrCsvHeader[] = "direction,caller_number,dialed_number,called_number,duration,fee,setup_time,"
                             "alert_time,connect_time,release_time,external_line,service,address,FCI\r\n";
// sizeof counts the closing zero, which is not part of the header text.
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

// N comes from the destination array, so the limit of N - 1 always leaves its last byte for the
// zero. A quoted 1001 is stored and sets the flag; an empty pair of quotes leaves the flag clear.
template <size_t N>
void readText(Czub_buf_str field, char (&dst)[N], uint32_t flag, uint32_t &flags)
{
    unquoted(field).toString(dst, N - 1);
    if (!ZubStrIsBlank(dst))
        flags |= flag;
}

// A blank field leaves both time and flag untouched, so after a reset the time stays 0 and the
// flag alone tells that it is absent.
void readTime(Czub_buf_str field, int64_t &time, uint32_t flag, uint32_t &flags)
{
    char text[25];
    ZubMemReset(text, sizeof text);
    unquoted(field).toString(text, 24);
    if (ZubStrIsBlank(text))
        return;
    flags |= flag;
    ZubStrToDateTime(text, time);
}

// Where a line is put together. Appending a record's short fields one by
// one to the caller's 64 KiB text costs more than writing them, so the line
// is built in a small buffer and handed over in one piece; only a line that
// does not fit there (none from a well-formed record) goes the long way.
class Cline_buffer {
public:
    void text(const char *s, size_t n)
    {
        // m_len never exceeds the buffer size, so the subtraction cannot wrap. With 1000 bytes
        // used, a piece of 25 is refused whole and sets m_overflow. Shorter pieces may still be
        // added after that, so the contents are useless once the flag is set.
        if (n > sizeof m_buf - m_len) {
            m_overflow = true;
            return;
        }
        std::memcpy(m_buf + m_len, s, n);
        m_len += n;
    }
    void text(const char *s) { text(s, std::strlen(s)); }
    bool overflow() const { return m_overflow; }
    // Call this only while overflow() is false.
    void moveTo(Czub_tmp_str &out) const { out.appendText(m_buf, static_cast<int>(m_len)); }

private:
    char m_buf[1024];
    size_t m_len = 0;
    bool m_overflow = false;
};

// Offers the same two text() calls as Cline_buffer, which is all formatLine asks of a sink, but
// passes each piece on at once. It keeps a reference, so the target must outlive it.
class Ctmp_str_sink {
public:
    explicit Ctmp_str_sink(Czub_tmp_str &out) : m_out(out) {}
    void text(const char *s, size_t n) { m_out.appendText(s, static_cast<int>(n)); }
    void text(const char *s) { m_out.appendText(s); }

private:
    Czub_tmp_str &m_out;
};

// The comma in front is part of the piece, so this cannot write the first column.
template <typename Sink>
void appendQuoted(Sink &out, const char *text)
{
    out.text(",\"", 2);
    out.text(text);
    out.text("\"", 1);
}

// %u and %d by hand: this runs for every field of every exported record.
template <typename Sink>
void appendNumber(Sink &out, uint32_t value, bool negative = false)
{
    // Ten digits for 4294967295 and a sign make 11 characters. The digits come out lowest first,
    // so they are written from the end backwards: 305 gives 5, 0, 3. The loop runs at least once,
    // so 0 prints as a single digit.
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

template <typename Sink>
void appendSigned(Sink &out, int32_t value)
{
    // The magnitude in unsigned arithmetic, so that INT32_MIN is no overflow.
    const uint32_t bits = static_cast<uint32_t>(value);
    // For -5, bits is 4294967291 and 0u - bits is 5, printed after the minus sign.
    appendNumber(out, value < 0 ? 0u - bits : bits, value < 0);
}

template <typename Sink>
void formatLine(const Ccdr_record *record, Sink &out)
{
    appendNumber(out, record->direction);
    appendQuoted(out, record->caller_number);
    appendQuoted(out, record->dialed_number);
    appendQuoted(out, record->called_number);
    out.text(",", 1);
    appendNumber(out, record->duration);
    out.text(",", 1);
    appendSigned(out, record->fee);

    // A time whose flag is clear still gets its column, as empty quotes, so the later columns keep
    // their places.
    const struct {
        uint32_t flag;
        int64_t time;
    } times[4] = {
        {CDRF_SETUP_TIME, record->setup_time},
        {CDRF_ALERT_TIME, record->alert_time},
        {CDRF_CONNECT_TIME, record->connect_time},
        {CDRF_RELEASE_TIME, record->release_time},
    };
    Czub_tmp_str timeText;
    for (const auto &t : times) {
        // Without this, an absent time would show the text of the one before it.
        timeText.init();
        if (record->flags & t.flag)
            ZubGetDateTimeStr(t.time, timeText);
        appendQuoted(out, timeText.c_str());
    }

    appendQuoted(out, record->external_line);
    out.text(",", 1);
    appendNumber(out, record->service);
    // The flags choose the address here, not the direction, and address_a wins when both are set.
    const char *address = (record->flags & CDRF_ADDRESS_A)   ? record->address_a
                          : (record->flags & CDRF_ADDRESS_B) ? record->address_b
                                                             : "";
    appendQuoted(out, address);
    appendQuoted(out, record->FCI);
    out.text("\r\n", 2);
}

} // namespace

bool CdrParseCsvLine(Czub_buf_str line, Ccdr_record *record)
{
    // Blank times are skipped below, so they rely on the zeros set here.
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
    // Both addresses share one column, and the direction read above decides which array receives
    // it.
    if (record->direction == 0)
        readText(nextField(rest), record->address_a, CDRF_ADDRESS_A, flags);
    else
        readText(nextField(rest), record->address_b, CDRF_ADDRESS_B, flags);
    unquoted(rest).toString(record->FCI, sizeof record->FCI - 1); // the rest of the line, commas and all

    record->flags = flags;
    // The record is filled even when the result is false.
    return record->isValid();
}

bool CdrFormatCsvLine(const Ccdr_record *record, Czub_tmp_str &out)
{
    out.init();
    if (!record || !record->isValid())
        return false;

    Cline_buffer line;
    formatLine(record, line);
    if (!line.overflow()) {
        line.moveTo(out);
    } else {
        // Nothing has reached out yet, so formatting starts again from the first column.
        Ctmp_str_sink sink(out);
        formatLine(record, sink);
    }
    return true;
}
