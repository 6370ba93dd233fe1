/*
 * Judges each record a reader hands over, counts what looks damaged by kind, and words the
 * outcome. A binary file comes in through binaryRecord(); a CSV file through csvHeader(), then
 * csvLine() for each line, then csvTail(). Each record first sets its place and clears the
 * per-record marks, because mark() takes both from the members when a check finds something.
 * Checks that both formats share sit in checkRecord(). summary() and text() word the same counts,
 * in short and in full, and the free functions at the end gather several reports.
 */
#include "tallix/core/cdr_read_report.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "tallix/core/cdr_binary.h"
#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_csv.h"
#include "tallix/core/cdr_record.h"
#include "tallix/core/grouped_count.h"

namespace {

// Times the server can have written: 1990-01-01 up to 2101-01-01, UTC.
const int64_t kEarliestTime = 631152000;
const int64_t kTimeAfterLast = 4133980800;
const uint32_t kWeekSeconds = 7 * 86400;
const uint32_t kNegativeDuration = 0x80000000u;

enum ETextBytes { TEXT_OK, TEXT_CONTROL, TEXT_NOT_UTF8 };

const uint64_t kOnes = 0x0101010101010101ull;
const uint64_t kHighBits = 0x8080808080808080ull;

uint64_t load8(const unsigned char *p)
{
    uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// The bytes of x that are not printable ASCII: below 0x20 (zero included)
// or above 0x7E, flagged by their top bit. Borrows and carries only run
// towards higher bytes, so the lowest flag is always a true one.
uint64_t oddBytes(uint64_t x)
{
    // A byte below 0x20 wraps round and gains its top bit; ~x drops the bytes that had it already.
    // A space one place higher than a zero byte is flagged too, as the borrow takes it from 0x00
    // to 0xFF.
    const uint64_t below = (x - kOnes * 0x20) & ~x & kHighBits;
    // Adding 1 takes 0x7F to 0x80, and | x catches the bytes from 0x80 on, even 0xFF, which the
    // addition turns into 0x00.
    const uint64_t above = ((x + kOnes * (0x7F - 0x7E)) | x) & kHighBits;
    return below | above;
}

// Bytes of the well-formed UTF-8 character at p (of n bytes left), 0 when
// there is none: no overlong forms, no surrogates, nothing above U+10FFFF.
size_t utf8Character(const unsigned char *p, size_t n)
{
    const unsigned c = p[0];
    size_t length = 0;
    unsigned low = 0x80, high = 0xBF; // what the second byte may be
    // 0x80 to 0xC1 and 0xF5 to 0xFF fit no branch and leave the length at 0: such bytes cannot
    // begin a well-formed character.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one above 0x9F would
        // make a surrogate: ED A0 80 is U+D800.
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    }
    // The length is tested before p[1] is read, so a character cut off by the end of the field or
    // line gives 0 without a read past it.
    if (length == 0 || n < length || p[1] < low || p[1] > high)
        return 0;
    for (size_t k = 2; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// The bytes p[i] to p[n - 1] one by one, up to the first that is wrong;
// with zeroEnds a zero byte ends the text.
ETextBytes scanBytes(const unsigned char *p, size_t i, size_t n, bool zeroEnds)
{
    while (i < n) {
        const unsigned c = p[i];
        if (c >= 0x20 && c < 0x7F) {
            ++i;
            continue;
        }
        if (c == 0 && zeroEnds)
            break;
        if (c < 0x80)
            return TEXT_CONTROL;
        const size_t length = utf8Character(p + i, n - i);
        if (length == 0)
            return TEXT_NOT_UTF8;
        i += length;
    }
    return TEXT_OK;
}

// A record's text of a field of n bytes, up to its zero. Plain ASCII,
// nearly all there is, goes eight bytes at a time, and most texts end
// within a word or two.
ETextBytes scanText(const unsigned char *p, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint64_t odd = oddBytes(load8(p + i));
        if (odd == 0)
            continue;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // The flag is the top bit of its byte: bit 23 gives 23 / 8 = 2, the third byte. This holds
        // where the first byte in memory is the lowest; elsewhere scanBytes() goes through the
        // word again from its start.
        i += static_cast<size_t>(__builtin_ctzll(odd)) / 8;
        if (p[i] == 0)
            return TEXT_OK;
#endif
        break;
    }
    return scanBytes(p, i, n, true);
}

// Empty texts, which many fields hold, cost no call.
ETextBytes scanField(const unsigned char *field, size_t size)
{
    return field[0] == 0 ? TEXT_OK : scanText(field, size);
}

// The record's texts, in a table made once rather than for each record.
struct Ctext_field {
    const char *name;
    size_t offset;
    size_t size;
};
#define CDR_TEXT_FIELD(name) {#name, offsetof(Ccdr_record, name), sizeof(Ccdr_record::name)}
const Ctext_field kTextFields[] = {
    CDR_TEXT_FIELD(caller_number), CDR_TEXT_FIELD(called_number), CDR_TEXT_FIELD(address_a),
    CDR_TEXT_FIELD(address_b),     CDR_TEXT_FIELD(external_line), CDR_TEXT_FIELD(dialed_number),
    CDR_TEXT_FIELD(FCI),
};
#undef CDR_TEXT_FIELD

// A CSV line, whose every byte is some field's: plain ASCII sixteen bytes
// at a time where the processor has SSE2 (every x86-64 does), else byte by
// byte.
ETextBytes scanLine(Czub_buf_str line)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(line.data());
    const size_t n = line.length();
    size_t i = 0;
#ifdef __SSE2__
    const __m128i below = _mm_set1_epi8(0x20); // signed: bytes from 0x80 on count as below it too
    const __m128i del = _mm_set1_epi8(0x7F);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(v, below), _mm_cmpeq_epi8(v, del))))
            break;
    }
#endif
    // A block with an odd byte leaves i at its start, so scanBytes() sees that byte again, tells a
    // control byte from a UTF-8 character, and reads the rest of the line.
    return scanBytes(p, i, n, false);
}

// A column's name as the reports give it; the fee's too.
const char *columnName(int column)
{
    return column < CDR_COLUMNS ? kCdrColumns[column].name : kCdrCsvFee.name;
}

std::string joined(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "\"" : ", \"") + name + "\"";
    return text;
}

const char *textProblem(ETextBytes bytes)
{
    return bytes == TEXT_CONTROL ? "a control byte in " : "bytes that are not UTF-8 in ";
}

std::string plural(int64_t count, const char *one, const char *many)
{
    return CdrGroupedCount(count) + " " + (count == 1 ? one : many);
}

} // namespace

Ccdr_read_report::Ccdr_read_report(std::string name, ECdrFileFormat format)
    : m_name(std::move(name)), m_format(format)
{
}

// Counts a damage of this kind for the record in hand. A record marks each kind at most once, as
// the loops that mark stop at their first find, so count is a number of records. A record with an
// unknown version and a bad text adds one to each of the two kinds, but one in all to m_damaged.
template <typename Detail>
void Ccdr_read_report::mark(ECdrDamage kind, Detail detail)
{
    Kind &k = m_kinds[kind];
    // detail() is called here alone, so a file with many damaged records builds texts for the kept
    // examples and no more.
    if (k.places.size() < EXAMPLES)
        k.places.push_back({m_number, m_offset, detail()});
    ++k.count;
    if (!m_recordDamaged) {
        m_recordDamaged = true;
        ++m_damaged;
    }
    // A record with nothing wrong but a time form not read counts in m_damaged and stays out of
    // m_damagedOtherwise.
    if (kind != CDR_DAMAGE_TIME_FORM && !m_recordOtherwise) {
        m_recordOtherwise = true;
        ++m_damagedOtherwise;
    }
}

// Needs the records in file order with none left out, as bytesRead is added up to find where the
// next one starts. A record's number is how many came before it, while CSV lines count from 1 with
// the header.
void Ccdr_read_report::binaryRecord(const Ccdr_record &record, size_t bytesRead)
{
    m_number = static_cast<uint64_t>(m_records);
    m_offset = m_nextOffset;
    m_nextOffset += bytesRead;
    m_recordDamaged = false;
    m_recordOtherwise = false;
    ++m_records;

    const size_t length = CdrBinaryRecordLength(record.version);
    if (bytesRead < length)
        mark(CDR_DAMAGE_CUT, [&] { return plural(static_cast<int64_t>(length - bytesRead), "byte", "bytes") + " missing"; });
    if (record.version > 5)
        mark(CDR_DAMAGE_VERSION, [&] { return "version " + std::to_string(record.version); });

    for (const Ctext_field &text : kTextFields) {
        const ETextBytes bytes = scanField(reinterpret_cast<const unsigned char *>(&record) + text.offset, text.size);
        if (bytes != TEXT_OK) {
            mark(CDR_DAMAGE_TEXT, [&] { return textProblem(bytes) + std::string(text.name); });
            break;
        }
    }
    checkRecord(record);
}

// Must come before the first csvLine(): it sets the line number to 1, so the first data line is 2,
// and takes from the header the field count that lines are held against, which need not be 14.
void Ccdr_read_report::csvHeader(const Ccdr_csv_layout &layout, bool lfLineEnds)
{
    m_number = 1;
    m_lf = lfLineEnds;
    m_headerMissing = layout.header() == Ccdr_csv_layout::HEADER_UNKNOWN;
    m_notRead = layout.notRead();
    m_fields = layout.fields();
}

void Ccdr_read_report::csvLine(Czub_buf_str line, const Ccdr_record &record, const Ccdr_csv_line &how)
{
    ++m_number;
    m_offset = 0;
    m_recordDamaged = false;
    m_recordOtherwise = false;
    ++m_records;

    if (how.fields != m_fields)
        mark(CDR_DAMAGE_FIELDS, [&] { return plural(how.fields, "field", "fields"); });
    if (how.badNumberColumn >= 0)
        mark(CDR_DAMAGE_NUMBER, [&] { return std::string(columnName(how.badNumberColumn)) + " \"" + how.badNumber + "\""; });
    const ETextBytes text = scanLine(line);
    if (text != TEXT_OK)
        mark(CDR_DAMAGE_TEXT, [&] { return textProblem(text) + std::string("the line"); });
    if (how.badTimeColumn >= 0)
        mark(CDR_DAMAGE_TIME_FORM, [&] { return std::string(columnName(how.badTimeColumn)) + " \"" + how.badTime + "\""; });
    // A time that could not be read is taken as 1970, which is before kEarliestTime; passing its
    // flag on keeps checkRecord() from marking it again as out of range.
    checkRecord(record, how.badTimeFlags);
}

// Comes after the last csvLine(), when m_number is the last whole line. An empty tail sets 0
// bytes, which hasWarning() passes over.
void Ccdr_read_report::csvTail(Czub_buf_str tail)
{
    m_tailBytes = tail.length();
    m_tailLine = m_number + 1;
}

void Ccdr_read_report::checkRecord(const Ccdr_record &record, uint32_t badTimeFlags)
{
    if (!record.isValid())
        mark(CDR_DAMAGE_NO_NUMBERS, [] { return std::string(); });

    const struct {
        uint32_t flag;
        int64_t time;
        const char *name;
    } times[] = {
        {CDRF_SETUP_TIME, record.setup_time, kCdrColumns[CDRC_SETUP_TIME].name},
        {CDRF_ALERT_TIME, record.alert_time, kCdrColumns[CDRC_ALERT_TIME].name},
        {CDRF_CONNECT_TIME, record.connect_time, kCdrColumns[CDRC_CONNECT_TIME].name},
        {CDRF_RELEASE_TIME, record.release_time, kCdrColumns[CDRC_RELEASE_TIME].name},
    };
    for (const auto &t : times) {
        // A time without its flag is left alone, whatever it holds. A flagged time of 0 is marked;
        // 4133980799 is the last value that passes.
        if ((record.flags & t.flag) && !(badTimeFlags & t.flag) && (t.time < kEarliestTime || t.time >= kTimeAfterLast)) {
            mark(CDR_DAMAGE_TIME, [&] {
                char text[CDR_TIME_TEXT_SIZE]; // as the table shows it
                CdrTimeText(record, t.flag, text);
                return std::string(t.name) + " " + text;
            });
            break;
        }
    }

    const uint32_t duration = record.duration;
    // Goes before the week's test, which such values would meet too: 4294967295 is told as "4 294
    // 967 295 s, shown as -1", under one kind alone.
    if (duration >= kNegativeDuration)
        mark(CDR_DAMAGE_NEGATIVE_DURATION, [&] {
            return "duration " + CdrGroupedCount(duration) + " s, shown as " +
                   CdrGroupedCount(static_cast<int32_t>(duration));
        });
    else if (duration > kWeekSeconds)
        mark(CDR_DAMAGE_LONG_DURATION, [&] { return "duration " + CdrGroupedCount(duration) + " s"; });
}

// LF line ends alone do not warn, though isClean() and summary() take note of them.
bool Ccdr_read_report::hasWarning() const
{
    return m_damaged > 0 || m_headerMissing || !m_notRead.empty() || m_tailBytes > 0 || m_readFailed;
}

bool Ccdr_read_report::isClean() const
{
    return !hasWarning() && !m_lf;
}

const char *Ccdr_read_report::kindText(ECdrDamage kind)
{
    switch (kind) {
    case CDR_DAMAGE_CUT: return "cut short by the end of the file";
    case CDR_DAMAGE_VERSION: return "unknown version (above 5)";
    case CDR_DAMAGE_FIELDS:
        static_assert(CDR_CSV_FIELDS == 14, "the kind's text counts the fields");
        return "not 14 fields";
    case CDR_DAMAGE_NUMBER: return "a number field that holds no whole number";
    case CDR_DAMAGE_TIME_FORM: return "a time in a form not read, taken as 1970";
    case CDR_DAMAGE_NO_NUMBERS: return "no caller or called number, left out";
    case CDR_DAMAGE_TEXT: return "control bytes or bytes that are not UTF-8 in a text";
    case CDR_DAMAGE_TIME: return "a time outside the years 1990 to 2100";
    case CDR_DAMAGE_NEGATIVE_DURATION: return "a duration of 2^31 s or more, shown negative";
    case CDR_DAMAGE_LONG_DURATION: return "a duration over 7 days";
    case CDR_DAMAGE_KINDS: break;
    }
    return "";
}

// Joins a part for each thing worth telling with "; ". With none the text is empty, and
// CdrReadSummary() leaves the report out.
std::string Ccdr_read_report::summary() const
{
    std::string text;
    const auto add = [&text](const std::string &part) { text += (text.empty() ? "" : "; ") + part; };
    if (probablyNotCdr())
        add(m_name + " is probably not a CDR file (" + CdrGroupedCount(m_damaged) + " of " +
            CdrGroupedCount(m_records) + " look damaged)");
    else if (m_damaged > 0)
        add(CdrGroupedCount(m_damaged) + (m_damaged == 1 ? " looks" : " look") + " damaged in " + m_name);
    if (m_headerMissing)
        add(m_name + " does not begin with the CDR header");
    // Needs EXAMPLES above zero: then a count over zero means that mark() has kept a place for
    // front() to read.
    if (count(CDR_DAMAGE_TIME_FORM) > 0)
        add(m_name + " has times in a form not read, such as " + places(CDR_DAMAGE_TIME_FORM).front().detail);
    if (!m_notRead.empty())
        add(m_name + ": " + plural(static_cast<int64_t>(m_notRead.size()), "column", "columns") + " not read (" +
            joined(m_notRead) + ")");
    if (m_tailBytes > 0)
        add(m_name + " ends in text without a line end, not read");
    if (m_lf)
        add(m_name + " read with LF line ends");
    if (m_readFailed)
        add(m_name + " could not be read to its end");
    return text;
}

// Begins with a line of totals, then tells what concerns the whole file, then each kind of damage
// with its kept places. Kinds follow the order of ECdrDamage, and those not found are left out.
std::string Ccdr_read_report::text() const
{
    const bool csv = m_format == CDR_FORMAT_CSV;
    std::string text = m_name + ": " + plural(m_records, csv ? "line" : "record", csv ? "lines" : "records") + ", ";
    text += m_damaged == 0 ? std::string("none look damaged")
                           : CdrGroupedCount(m_damaged) + (m_damaged == 1 ? " looks" : " look") + " damaged";
    if (m_lf)
        text += ", read with LF line ends";
    text += "\n";
    if (probablyNotCdr())
        text += "  probably not a CDR file: more than half of it looks damaged\n";
    if (m_headerMissing)
        text += "  the first line is not the CDR header: it was not read, and the columns may be misplaced\n";
    if (!m_notRead.empty())
        text += "  columns the first line names that are no CDR column's, not read: " + joined(m_notRead) + "\n";
    for (int k = 0; k < CDR_DAMAGE_KINDS; ++k) {
        const Kind &kind = m_kinds[k];
        if (kind.count == 0)
            continue;
        // kindText() speaks of 14 fields, but csvLine() compares with the header's count: where
        // that is 12, the name becomes "not the 12 fields its first line names".
        const std::string name = k == CDR_DAMAGE_FIELDS && m_fields != CDR_CSV_FIELDS
                                     ? "not the " + plural(m_fields, "field", "fields") + " its first line names"
                                     : kindText(static_cast<ECdrDamage>(k));
        text += "  " + name + ": " + CdrGroupedCount(kind.count) + "\n";
        for (const Ccdr_damage_place &place : kind.places) {
            text += csv ? "    line " + CdrGroupedCount(static_cast<int64_t>(place.number))
                        : "    record " + CdrGroupedCount(static_cast<int64_t>(place.number)) + " at byte " +
                              CdrGroupedCount(static_cast<int64_t>(place.offset));
            text += (place.detail.empty() ? "" : ": " + place.detail) + "\n";
        }
        // count goes on after places is full: with 10 counted and 3 kept this says "and 7 more".
        if (kind.count > static_cast<int64_t>(kind.places.size()))
            text += "    and " + CdrGroupedCount(kind.count - static_cast<int64_t>(kind.places.size())) + " more\n";
    }
    if (m_tailBytes > 0)
        text += "  text after the last line end, not read: " +
                plural(static_cast<int64_t>(m_tailBytes), "byte", "bytes") + " at line " +
                CdrGroupedCount(static_cast<int64_t>(m_tailLine)) + "\n";
    if (m_readFailed)
        text += "  could not be read to its end\n";
    return text;
}

std::string CdrReadSummary(const std::vector<Ccdr_read_report> &reports)
{
    std::string text;
    for (const Ccdr_read_report &report : reports) {
        const std::string one = report.summary();
        if (!one.empty())
            text += (text.empty() ? "" : "; ") + one;
    }
    return text;
}

// An empty list gives false, as any_of finds nothing in it.
bool CdrReadWarns(const std::vector<Ccdr_read_report> &reports)
{
    return std::any_of(reports.begin(), reports.end(), [](const Ccdr_read_report &r) { return r.hasWarning(); });
}
