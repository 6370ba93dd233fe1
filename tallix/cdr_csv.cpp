#include "tallix/cdr_csv.h"

#include "tallix/cdr_store.h"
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
    if (ZubStrIsBlank(text))
        return;
    flags |= flag;
    ZubStrToDateTime(text, time);
}

void appendQuoted(Czub_tmp_str &out, const char *text)
{
    out.appendText(",\"", 2);
    out.appendText(text);
    out.appendText("\"", 1);
}

void appendNumber(Czub_tmp_str &out, uint32_t value)
{
    // %u by hand: this runs for every field of every exported record.
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    char text[12];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    out.appendText(text, n);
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

    appendNumber(out, record->direction);
    appendQuoted(out, record->caller_number);
    appendQuoted(out, record->dialed_number);
    appendQuoted(out, record->called_number);
    out.appendText(",", 1);
    appendNumber(out, record->duration);
    out.append(",%d", record->fee);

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
        timeText.init();
        if (record->flags & t.flag)
            ZubGetDateTimeStr(t.time, timeText);
        appendQuoted(out, timeText.c_str());
    }

    appendQuoted(out, record->external_line);
    out.appendText(",", 1);
    appendNumber(out, record->service);
    const char *address = (record->flags & CDRF_ADDRESS_A)   ? record->address_a
                          : (record->flags & CDRF_ADDRESS_B) ? record->address_b
                                                             : "";
    appendQuoted(out, address);
    appendQuoted(out, record->FCI);
    out.appendText("\r\n", 2);
    return true;
}
