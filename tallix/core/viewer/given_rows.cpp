#include "tallix/core/given_rows.h"

#include <algorithm>
#include <cstring>

namespace {

// Blocks of one huge page, each cut into pieces small enough that a row's
// place in its piece fits in two bytes.
const size_t kBlockSize = size_t(2) << 20;
const size_t kPieceSize = size_t(1) << 16;
const size_t kPiecesPerBlock = kBlockSize / kPieceSize;
const size_t kMaxCell = Cgiven_rows::MAX_CELL; // a cell's length fits in a byte

// Most cells are times, numbers and addresses: digits and a few signs,
// kept two to a byte. Nibble 15 pads the last byte of an odd count.
constexpr char kPacked[] = "0123456789-: .+";
constexpr unsigned char kPad = 15;

// How a cell is kept, two bits each in a row's mask.
enum EkindOfCell : unsigned {
    KIND_PLAIN,     // its bytes as given
    KIND_PACKED,    // two kPacked characters to a byte
    KIND_DATE_TIME, // "DDDD-DD-DD DD:DD:DD", its 14 digits as one number
    KIND_SAME_DATE, // the same with the date of the row's last KIND_DATE_TIME cell: its 6 time digits
};
const size_t kDateTimeLength = 19;
const size_t kDateTimeBytes = 6;  // 10^14 < 2^48
const size_t kSameDateBytes = 3;  // 10^6 < 2^24
const uint64_t kTimeDigits = 1000000;

// A row: each cell's kind, the stored lengths of its plain and packed cells
// (a date-time's goes without saying), then the cells' bytes back to back.
// A length below 15 takes a nibble, a longer one the nibble 15 and two
// more: most cells are short, and a million rows hold thirteen each.
const size_t kMaskBytes = sizeof(uint32_t);
const unsigned kLongLength = 15;
const size_t kMaxLengthBytes = (3 * Cgiven_rows::COLUMNS + 1) / 2;
static_assert(2 * Cgiven_rows::COLUMNS <= 8 * kMaskBytes, "a kind of two bits for each cell");
static_assert(kMaskBytes + kMaxLengthBytes + Cgiven_rows::COLUMNS * kMaxCell <= kPieceSize, "a row fits in a piece");

class Cnibbles_out {
public:
    explicit Cnibbles_out(unsigned char *out) : m_out(out) {}
    void putLength(size_t length)
    {
        if (length < kLongLength) {
            put(static_cast<unsigned>(length));
            return;
        }
        put(kLongLength);
        put(static_cast<unsigned>(length >> 4));
        put(static_cast<unsigned>(length & 15));
    }
    size_t bytes() const { return (m_count + 1) / 2; }

private:
    void put(unsigned nibble)
    {
        unsigned char &byte = m_out[m_count / 2];
        byte = m_count % 2 ? static_cast<unsigned char>(byte | nibble) : static_cast<unsigned char>(nibble << 4);
        ++m_count;
    }
    unsigned char *m_out;
    size_t m_count = 0;
};

class Cnibbles_in {
public:
    explicit Cnibbles_in(const unsigned char *in) : m_in(in) {}
    size_t length()
    {
        const unsigned first = next();
        if (first < kLongLength)
            return first;
        const unsigned high = next();
        return high << 4 | next();
    }
    size_t bytes() const { return (m_count + 1) / 2; }

private:
    unsigned next()
    {
        const unsigned char byte = m_in[m_count / 2];
        return m_count++ % 2 ? byte & 15u : byte >> 4u;
    }
    const unsigned char *m_in;
    size_t m_count = 0;
};

unsigned kindOf(uint32_t mask, int column)
{
    return mask >> (2 * column) & 3;
}

// Each byte's nibble, kNotPacked for a character kept as it is.
constexpr unsigned char kNotPacked = 0x10;
struct Cnibbles {
    unsigned char of[256];
};
constexpr Cnibbles makeNibbles()
{
    Cnibbles table{};
    for (int c = 0; c < 256; ++c)
        table.of[c] = kNotPacked;
    for (int n = 0; n < kPad; ++n)
        table.of[static_cast<unsigned char>(kPacked[n])] = static_cast<unsigned char>(n);
    return table;
}
constexpr Cnibbles kNibbles = makeNibbles();

// A cell of two characters or more, all of them kPacked ones, two to a
// byte into out; 0 for any other cell, out then holding nothing of use.
size_t pack(const char *text, size_t length, unsigned char *out)
{
    if (length < 2)
        return 0;
    const unsigned char *in = reinterpret_cast<const unsigned char *>(text);
    unsigned char seen = 0;
    size_t i = 0;
    for (; i + 1 < length; i += 2) {
        const unsigned char high = kNibbles.of[in[i]], low = kNibbles.of[in[i + 1]];
        seen |= high | low;
        *out++ = static_cast<unsigned char>(high << 4 | (low & 0x0f));
    }
    if (i < length) {
        const unsigned char high = kNibbles.of[in[i]];
        seen |= high;
        *out = static_cast<unsigned char>(high << 4 | kPad);
    }
    return seen & kNotPacked ? 0 : (length + 1) / 2;
}

std::string unpacked(const unsigned char *bytes, size_t stored)
{
    std::string text;
    text.reserve(stored * 2);
    for (size_t i = 0; i < stored; ++i) {
        text += kPacked[bytes[i] >> 4];
        if ((bytes[i] & 0x0f) != kPad)
            text += kPacked[bytes[i] & 0x0f];
    }
    return text;
}

// A text of exactly the date-time shape as its digits read as one number;
// false for any other text, even one a character off.
bool dateTimeNumber(const char *text, size_t length, uint64_t &number)
{
    if (length != kDateTimeLength || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':')
        return false;
    // Read whole, then judged once: a cell that gets this far is nearly
    // always a date-time, and a million rows hold four each.
    static constexpr unsigned char kPairs[] = {0, 2, 5, 8, 11, 14, 17};
    const unsigned char *in = reinterpret_cast<const unsigned char *>(text);
    uint64_t value = 0;
    bool digits = true;
    for (const unsigned char at : kPairs) {
        const unsigned high = in[at] - unsigned('0'), low = in[at + 1] - unsigned('0');
        digits &= (high <= 9) & (low <= 9);
        value = value * 100 + high * 10 + low;
    }
    number = value;
    return digits;
}

std::string dateTimeText(uint64_t number)
{
    // Every '0' of the pattern is a digit's place.
    char text[kDateTimeLength + 1] = "0000-00-00 00:00:00";
    for (size_t i = kDateTimeLength; i-- > 0;) {
        if (text[i] == '0') {
            text[i] = static_cast<char>('0' + number % 10);
            number /= 10;
        }
    }
    return std::string(text, kDateTimeLength);
}

void putNumber(uint64_t number, size_t bytes, unsigned char *out)
{
    for (size_t i = 0; i < bytes; ++i, number >>= 8)
        out[i] = static_cast<unsigned char>(number);
}

uint64_t numberAt(const unsigned char *in, size_t bytes)
{
    uint64_t number = 0;
    for (size_t i = bytes; i-- > 0;)
        number = number << 8 | in[i];
    return number;
}


} // namespace

Cgiven_rows::Cgiven_rows() : m_pieceUsed(kPieceSize) {}

Cgiven_rows::~Cgiven_rows()
{
    freeBlocks();
}

const unsigned char *Cgiven_rows::rowAt(size_t index) const
{
    // Every piece holds a row at least, so its first rows rise strictly.
    const size_t piece = static_cast<size_t>(
        std::upper_bound(m_pieceFirstRows.begin(), m_pieceFirstRows.end(), index) - m_pieceFirstRows.begin() - 1);
    return m_blocks[piece / kPiecesPerBlock] + piece % kPiecesPerBlock * kPieceSize + m_rowOffsets[index];
}

std::string Cgiven_rows::cell(size_t index, int column) const
{
    const unsigned char *row = rowAt(index);
    uint32_t mask;
    std::memcpy(&mask, row, kMaskBytes);
    size_t lengths[COLUMNS];
    Cnibbles_in stored(row + kMaskBytes);
    for (int c = 0; c < COLUMNS; ++c) {
        const unsigned kind = kindOf(mask, c);
        lengths[c] = kind == KIND_DATE_TIME ? kDateTimeBytes : kind == KIND_SAME_DATE ? kSameDateBytes : stored.length();
    }
    const unsigned char *text = row + kMaskBytes + stored.bytes();
    const unsigned char *dated = nullptr; // the last KIND_DATE_TIME cell before this one
    for (int c = 0; c < column; ++c) {
        if (kindOf(mask, c) == KIND_DATE_TIME)
            dated = text;
        text += lengths[c];
    }
    switch (kindOf(mask, column)) {
    case KIND_PACKED:
        return unpacked(text, lengths[column]);
    case KIND_DATE_TIME:
        return dateTimeText(numberAt(text, kDateTimeBytes));
    case KIND_SAME_DATE:
        return dateTimeText(numberAt(dated, kDateTimeBytes) / kTimeDigits * kTimeDigits +
                            numberAt(text, kSameDateBytes));
    default:
        return std::string(reinterpret_cast<const char *>(text), lengths[column]);
    }
}

unsigned char *Cgiven_rows::reserveRow(size_t bytes)
{
    if (m_pieceUsed + bytes > kPieceSize) {
        // Counted rather than known from the piece's number, so that a
        // failed allocation anywhere here leaves blocks and pieces matching.
        if (m_pieceFirstRows.size() == m_blocks.size() * kPiecesPerBlock) {
            unsigned char *block = static_cast<unsigned char *>(ZubBigAlloc(kBlockSize));
            try {
                m_blocks.push_back(block);
            } catch (...) {
                ZubBigFree(block, kBlockSize);
                throw;
            }
        }
        m_pieceFirstRows.push_back(m_rowOffsets.size());
        m_pieceUsed = 0;
    }
    const size_t piece = m_pieceFirstRows.size() - 1;
    unsigned char *row = m_blocks[piece / kPiecesPerBlock] + piece % kPiecesPerBlock * kPieceSize + m_pieceUsed;
    m_rowOffsets.push_back(static_cast<uint16_t>(m_pieceUsed));
    m_pieceUsed += bytes;
    return row;
}

void Cgiven_rows::add(const char *const cells[COLUMNS])
{
    // Put together here, then copied to its block in one piece.
    unsigned char built[COLUMNS * kMaxCell];
    unsigned char lengths[kMaxLengthBytes];
    Cnibbles_out stored(lengths);
    uint32_t mask = 0;
    unsigned char *text = built;
    uint64_t lastDate = ~uint64_t(0); // the row's last date-time's date; none yet
    for (int c = 0; c < COLUMNS; ++c) {
        const size_t length = cells[c] ? std::min(std::strlen(cells[c]), kMaxCell) : 0;
        uint64_t number;
        unsigned kind = KIND_PLAIN;
        size_t bytes;
        if (dateTimeNumber(cells[c], length, number)) {
            const bool sameDate = number / kTimeDigits == lastDate;
            kind = sameDate ? KIND_SAME_DATE : KIND_DATE_TIME;
            bytes = sameDate ? kSameDateBytes : kDateTimeBytes;
            putNumber(sameDate ? number % kTimeDigits : number, bytes, text);
            lastDate = number / kTimeDigits;
        } else {
            if ((bytes = pack(cells[c], length, text)) > 0) {
                kind = KIND_PACKED;
            } else {
                bytes = length;
                if (length)
                    std::memcpy(text, cells[c], length);
            }
            stored.putLength(bytes);
        }
        mask |= kind << (2 * c);
        text += bytes;
    }
    const size_t cellBytes = static_cast<size_t>(text - built);
    unsigned char *row = reserveRow(kMaskBytes + stored.bytes() + cellBytes);
    std::memcpy(row, &mask, kMaskBytes);
    std::memcpy(row + kMaskBytes, lengths, stored.bytes());
    std::memcpy(row + kMaskBytes + stored.bytes(), built, cellBytes);
}

void Cgiven_rows::freeBlocks()
{
    for (unsigned char *block : m_blocks)
        ZubBigFree(block, kBlockSize);
    m_blocks.clear();
}

void Cgiven_rows::clear()
{
    m_rowOffsets.clear();
    m_rowOffsets.shrink_to_fit();
    m_pieceFirstRows.clear();
    m_pieceFirstRows.shrink_to_fit();
    freeBlocks();
    m_blocks.shrink_to_fit();
    m_pieceUsed = kPieceSize;
}
