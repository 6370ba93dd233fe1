#include "tallix/core/cdr_csv.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_record.h"
#include "zub3/zub_mem.h"
#include "zub3/zub_time.h"

namespace {

// The column field Pos of a line holds, the fee's description for the fee:
// where its value goes in a record, and its presence flag. A number's flag
// is set whenever it is read, a text's or a time's when it is not blank.
template <int Pos>
constexpr const Ccdr_column &fieldColumn()
{
    return CdrCsvField(Pos);
}

template <int Pos>
constexpr bool isTime()
{
    return fieldColumn<Pos>().value == CDRV_TIME;
}

// Only the fee is signed.
template <int Pos>
constexpr bool isSigned()
{
    return CdrCsvFieldColumn(Pos) == CDR_COLUMNS;
}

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

// What one line's reading keeps besides the record.
struct Cline {
    Cline(Ccdr_record &record, Ccdr_csv_line &how, bool quoted) : record(record), how(how), quoted(quoted) {}

    Ccdr_record &record;
    Ccdr_csv_line &how;
    bool quoted; // texts are as the line has them, quotes and all (not from the RFC 4180 split)
    uint32_t flags = 0;
    Czub_buf_str address; // placed once the direction is known, wherever it stands
    // A text without quotes: not a line of the own writer, which quotes
    // every text, empty ones too.
    bool bareText = false;
};

// Drops the quotes of a field that both begins and ends with one; any other
// field is its text whole, as other tools write numbers and plain texts. In
// place, as nothing needs the field afterwards: Open reads millions of them.
void unquote(Czub_buf_str &field, const Cline &line)
{
    const size_t n = field.length();
    if (line.quoted && n >= 2 && field.data()[0] == '"' && field.data()[n - 1] == '"') {
        field.skip(1);
        field.cut(1);
    }
}

// A text's field, its quotes dropped; marks the line when it has none.
void unquoteText(Czub_buf_str &field, Cline &line)
{
    const size_t n = field.length();
    line.bareText = line.bareText || n < 2 || field.data()[0] != '"' || field.data()[n - 1] != '"';
    unquote(field, line);
}

void readText(Czub_buf_str field, char *dst, size_t size, uint32_t flag, Cline &line)
{
    unquoteText(field, line);
    field.toString(dst, size - 1);
    if (flag != 0 && !ZubStrIsBlank(dst))
        line.flags |= flag;
}

// Room for a time's text as other tools write it: fractions of a second and
// an offset make it longer than the own form.
const size_t kTimeTextRoom = 40;

void readTime(Czub_buf_str field, int column, int64_t &time, uint32_t flag, Cline &line)
{
    char text[kTimeTextRoom + 1];
    unquoteText(field, line);
    field.toString(text, kTimeTextRoom);
    const ECdrTimeText read = CdrReadTimeText(text, time);
    if (read != CDR_TIME_BLANK)
        line.flags |= flag;
    if (read == CDR_TIME_NOT_READ) {
        line.how.badTimeFlags |= flag;
        if (line.how.badTimeColumn < 0) {
            line.how.badTimeColumn = column;
            line.how.badTime.assign(field.data(), std::min(field.length(), kTimeTextRoom));
        }
    }
}

// An optional minus and digits, or nothing: what ZubStrToInt reads whole.
bool isWholeNumber(Czub_buf_str field)
{
    const char *p = field.data();
    size_t n = field.length();
    if (n > 0 && p[0] == '-') {
        ++p;
        if (--n == 0)
            return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
    }
    return true;
}

// Column C's field of a line into the record (C == CDR_COLUMNS: the fee).
template <int C>
void readColumn(Czub_buf_str field, Cline &line)
{
    Ccdr_record &record = line.record;
    constexpr const Ccdr_column &column = C == CDR_COLUMNS ? kCdrCsvFee : kCdrColumns[C];
    if constexpr (column.value == CDRV_ADDRESS) {
        line.address = field;
    } else if constexpr (column.value == CDRV_NUMBER) {
        unquote(field, line);
        if (!isWholeNumber(field) && line.how.badNumberColumn < 0) {
            line.how.badNumberColumn = C;
            line.how.badNumber.assign(field.data(), std::min<size_t>(field.length(), 40));
        }
        CdrSetNumber(record, column, static_cast<uint32_t>(ZubStrToInt(field)));
        line.flags |= column.flag;
    } else if constexpr (column.value == CDRV_TIME) {
        readTime(field, C, CdrTimeOf(record, column), column.flag, line);
    } else {
        readText(field, CdrMemberOf(record, column), column.size, column.flag, line);
    }
}

// The address goes where the direction says, also when it comes first.
void endLine(Cline &line)
{
    Ccdr_record &record = line.record;
    if (record.direction == 0)
        readText(line.address, record.address_a, sizeof record.address_a, CDRF_ADDRESS_A, line);
    else
        readText(line.address, record.address_b, sizeof record.address_b, CDRF_ADDRESS_B, line);
    // Every record read has a direction and a service, 0 when the file
    // gives none.
    record.flags = line.flags | CDRF_DIRECTION | CDRF_SERVICE;
    line.how.sound = line.how.sound && line.how.badNumberColumn < 0;
}

// Column c's field by a value known only while reading: a header's.
using Treader = void (*)(Czub_buf_str, Cline &);
template <int... C>
constexpr std::array<Treader, sizeof...(C)> makeReaders(std::integer_sequence<int, C...>)
{
    return {&readColumn<C>...};
}
constexpr std::array<Treader, CDR_COLUMNS + 1> kReaders = makeReaders(std::make_integer_sequence<int, CDR_COLUMNS + 1>());

// The next comma-separated field; rest moves past its comma. False when
// there was no comma: the field is the rest.
bool nextField(Czub_buf_str &rest, Czub_buf_str &field)
{
    const bool comma = rest.seperate(",", field, rest) == 0;
    rest.skip(1);
    return comma;
}

size_t commasIn(Czub_buf_str text)
{
    size_t commas = 0;
    const char *p = text.data();
    const char *end = p + text.length();
    while ((p = static_cast<const char *>(std::memchr(p, ',', static_cast<size_t>(end - p))))) {
        ++commas;
        ++p;
    }
    return commas;
}

// Each field ends at the next comma but the last, which is the rest of the
// line, commas and all.
template <int Pos>
void readOwnField(Czub_buf_str &rest, Cline &line, int &commas)
{
    constexpr int c = CdrCsvFieldColumn(Pos);
    if constexpr (Pos + 1 < CDR_CSV_FIELDS) {
        Czub_buf_str field;
        commas += nextField(rest, field) ? 1 : 0;
        readColumn<c>(field, line);
    } else {
        readColumn<c>(rest, line);
    }
}

template <int... Pos>
void readOwnFields(Czub_buf_str line, Cline &state, std::integer_sequence<int, Pos...>)
{
    int commas = 0;
    Czub_buf_str rest = line;
    (readOwnField<Pos>(rest, state, commas), ...);
    // The last field's commas are its own when it is quoted, as the writer
    // leaves them. A line split too soon shows in its numbers instead.
    const size_t lastCommas = commasIn(rest);
    const char *last = rest.data();
    const size_t n = rest.length();
    const bool quotedLast = n >= 2 && last[0] == '"' && last[n - 1] == '"';
    state.how.fields = commas + 1 + (quotedLast ? 0 : static_cast<int>(lastCommas));
    state.how.sound = commas == CDR_CSV_FIELDS - 1 && (lastCommas == 0 || quotedLast);
}

// A line's fields in RFC 4180 quoting, into texts (which must not grow
// meanwhile: it has room for the whole line) and the views over them. A
// field that begins with a quote runs to the quote followed by a comma or
// the line's end, a doubled quote in it standing for one; any other quote
// is kept as it is, as the own writer leaves quotes in texts alone.
void splitRfc4180(Czub_buf_str line, std::string &texts, std::vector<Czub_buf_str> &fields)
{
    texts.clear();
    texts.reserve(line.length());
    std::vector<std::pair<size_t, size_t>> spans;
    const char *p = line.data();
    const char *end = p + line.length();
    for (;;) {
        const size_t start = texts.size();
        if (p < end && *p == '"') {
            ++p;
            for (;;) {
                if (p == end)
                    break;
                if (*p == '"') {
                    if (p + 1 == end || p[1] == ',') {
                        ++p;
                        break;
                    }
                    if (p[1] == '"')
                        ++p;
                }
                texts += *p++;
            }
        } else {
            while (p < end && *p != ',')
                texts += *p++;
        }
        spans.emplace_back(start, texts.size() - start);
        if (p == end)
            break;
        ++p; // the comma
    }
    fields.clear();
    for (const auto &span : spans)
        fields.emplace_back(texts.data() + span.first, span.second);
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
        return comma + 2 + fieldColumn<Pos>().size - 1;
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
        const uint32_t value = CdrNumberOf(record, fieldColumn<Pos>());
        if constexpr (isSigned<Pos>())
            appendSigned(out, static_cast<int32_t>(value));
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
            CdrTimeText(record, fieldColumn<Pos>().flag, time);
            out.text(time);
        } else {
            out.text(CdrMemberOf(record, fieldColumn<Pos>()));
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

namespace {

// A header's name as a column's: its CSV name or its table label, in any
// letter case; CDR_COLUMNS for the fee, -1 for none.
int columnNamed(std::string name)
{
    for (char &c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto is = [&name](const char *known) {
        if (!known || std::strlen(known) != name.size())
            return false;
        for (size_t i = 0; i < name.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(known[i])) != static_cast<unsigned char>(name[i]))
                return false;
        }
        return true;
    };
    for (int c = 0; c < CDR_COLUMNS; ++c) {
        if (is(kCdrColumns[c].name) || is(kCdrColumns[c].label))
            return c;
    }
    return is(kCdrCsvFee.name) ? CDR_COLUMNS : -1;
}

std::string trimmed(Czub_buf_str text)
{
    const char *p = text.data();
    const char *end = p + text.length();
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    while (end > p && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    return std::string(p, static_cast<size_t>(end - p));
}

// A column's name is short and printable: a first line with line breaks or
// long texts in it is rather records.
bool looksLikeName(const std::string &name)
{
    if (name.size() > 64)
        return false;
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return true;
}

bool ownOrder(const std::vector<int> &columns)
{
    if (columns.size() != CDR_CSV_FIELDS)
        return false;
    for (int pos = 0; pos < CDR_CSV_FIELDS; ++pos) {
        if (columns[static_cast<size_t>(pos)] != CdrCsvFieldColumn(pos))
            return false;
    }
    return true;
}

// The fields of a line by the columns they hold.
bool readFields(const std::vector<Czub_buf_str> &fields, const std::vector<int> &columns, Cline &line)
{
    const size_t n = std::min(fields.size(), columns.size());
    for (size_t f = 0; f < n; ++f) {
        if (columns[f] >= 0)
            kReaders[static_cast<size_t>(columns[f])](fields[f], line);
    }
    line.how.fields = static_cast<int>(fields.size());
    line.how.sound = fields.size() == columns.size();
    endLine(line);
    return line.record.isValid();
}

} // namespace

Ccdr_csv_layout::Ccdr_csv_layout() : m_header(HEADER_OWN)
{
    for (int pos = 0; pos < CDR_CSV_FIELDS; ++pos)
        m_columns.push_back(CdrCsvFieldColumn(pos));
}

Ccdr_csv_layout::Ccdr_csv_layout(Czub_buf_str firstLine) : Ccdr_csv_layout()
{
    const size_t own = kCdrCsvHeaderLength - 2; // without CR LF
    if (firstLine.length() == own && std::memcmp(firstLine.data(), kCdrCsvHeader, own) == 0)
        return;
    // A spreadsheet may begin its text with a byte order mark.
    if (firstLine.length() >= 3 && std::memcmp(firstLine.data(), "\xEF\xBB\xBF", 3) == 0)
        firstLine.skip(3);

    std::string texts;
    std::vector<Czub_buf_str> names;
    splitRfc4180(firstLine, texts, names);
    std::vector<int> columns;
    std::vector<std::string> notRead;
    bool seen[CDR_COLUMNS + 1] = {};
    bool repeated = false;
    for (const Czub_buf_str &name : names) {
        const std::string text = trimmed(name);
        if (!looksLikeName(text)) {
            m_header = HEADER_UNKNOWN;
            return;
        }
        const int c = columnNamed(text);
        columns.push_back(c);
        if (c < 0) {
            notRead.push_back(text);
        } else {
            repeated = repeated || seen[c];
            seen[c] = true;
        }
    }
    // Names a record can be read by: without a caller or a called number
    // no line would give a row, and a column named twice is no layout.
    if (repeated || !(seen[CDRC_CALLER_NUMBER] || seen[CDRC_CALLED_NUMBER])) {
        m_header = HEADER_UNKNOWN;
        return;
    }
    m_header = HEADER_NAMED;
    m_ownOrder = ownOrder(columns);
    m_columns = std::move(columns);
    m_notRead = std::move(notRead);
}

bool Ccdr_csv_layout::parse(Czub_buf_str line, Ccdr_record *record, Ccdr_csv_line *how) const
{
    Ccdr_csv_line found;
    Ccdr_csv_line &seen = how ? *how : found;
    seen = Ccdr_csv_line();
    record->reset();
    Cline state{*record, seen, true};
    bool valid;
    if (m_ownOrder) {
        readOwnFields(line, state, std::make_integer_sequence<int, CDR_CSV_FIELDS>());
        endLine(state);
        valid = record->isValid();
    } else {
        std::vector<Czub_buf_str> fields;
        Czub_buf_str rest = line, field;
        bool more = true;
        while (more) {
            more = nextField(rest, field);
            fields.push_back(field);
        }
        valid = readFields(fields, m_columns, state);
    }
    // The own writer quotes every text and leaves quotes in them alone; a
    // line that is not its, or gives no sound record split at every comma,
    // is rather in RFC 4180 quoting, where a text may hold commas and
    // doubled quotes.
    if ((seen.sound && !state.bareText && m_ownOrder) || std::memchr(line.data(), '"', line.length()) == nullptr)
        return valid;

    std::string texts;
    std::vector<Czub_buf_str> fields;
    splitRfc4180(line, texts, fields);
    if (fields.size() != m_columns.size())
        return valid;
    Ccdr_record quoted;
    quoted.reset();
    Ccdr_csv_line quotedHow;
    Cline rfc{quoted, quotedHow, false};
    const bool quotedValid = readFields(fields, m_columns, rfc);
    if (!quotedHow.sound)
        return valid;
    *record = quoted;
    quotedHow.rfc4180 = true;
    seen = quotedHow;
    return quotedValid;
}

bool CdrParseCsvLine(Czub_buf_str line, Ccdr_record *record)
{
    static const Ccdr_csv_layout own;
    return own.parse(line, record);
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
