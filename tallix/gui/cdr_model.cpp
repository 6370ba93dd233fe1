#include "tallix/gui/cdr_model.h"

#include <algorithm>
#include <cstring>

#include "tallix/core/cdr_store.h"
#include "tallix/core/cdr_view.h"

namespace {

// Blocks of one huge page, each cut into pieces small enough that a row's
// place in its piece fits in two bytes.
const size_t kBlockSize = size_t(2) << 20;
const size_t kPieceSize = size_t(1) << 16;
const size_t kPiecesPerBlock = kBlockSize / kPieceSize;
const size_t kMaxCell = 255; // a cell's length fits in a byte

// A store that could not answer is asked again this much later.
const int kRetryMs = 100;
// New rows of a load are shown at most this often, and the more rows the
// view lays out anew each time, the less often: a millisecond more for each
// thousand rows.
const qint64 kTakeEveryMs = 100;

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
const size_t kMaxLengthBytes = (3 * Ccdr_model::COLUMNS + 1) / 2;
static_assert(2 * Ccdr_model::COLUMNS <= 8 * kMaskBytes, "a kind of two bits for each cell");
static_assert(kMaskBytes + kMaxLengthBytes + Ccdr_model::COLUMNS * kMaxCell <= kPieceSize, "a row fits in a piece");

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

QString unpacked(const unsigned char *bytes, size_t stored)
{
    QString text(static_cast<int>(stored * 2), Qt::Uninitialized);
    QChar *out = text.data();
    for (size_t i = 0; i < stored; ++i) {
        *out++ = QLatin1Char(kPacked[bytes[i] >> 4]);
        if ((bytes[i] & 0x0f) != kPad)
            *out++ = QLatin1Char(kPacked[bytes[i] & 0x0f]);
    }
    text.truncate(static_cast<int>(out - text.constData()));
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

QString dateTimeText(uint64_t number)
{
    // Every '0' of the pattern is a digit's place.
    char text[kDateTimeLength + 1] = "0000-00-00 00:00:00";
    for (size_t i = kDateTimeLength; i-- > 0;) {
        if (text[i] == '0') {
            text[i] = static_cast<char>('0' + number % 10);
            number /= 10;
        }
    }
    return QString::fromLatin1(text, static_cast<int>(kDateTimeLength));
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

Ccdr_model::Ccdr_model(QObject *parent, Ccdr_store *store)
    : QAbstractTableModel(parent), m_headers(COLUMNS), m_pieceUsed(kPieceSize), m_shown(0), m_batchDepth(0),
      m_store(store), m_retry(new QTimer(this))
{
    m_retry->setSingleShot(true);
    m_retry->setInterval(kRetryMs);
    connect(m_retry, &QTimer::timeout, this, &Ccdr_model::retryMissed);
    if (m_store)
        m_lastRowid = m_store->lastRowid();
}

Ccdr_model::~Ccdr_model()
{
    freeBlocks();
}

int Ccdr_model::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shown + storeRowCount();
}

int Ccdr_model::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : COLUMNS;
}

int64_t Ccdr_model::storePlace(int displayRow) const
{
    const int stored = storeRowCount();
    if (m_lastOnTop)
        return displayRow < m_shown ? -1 : stored - 1 - (displayRow - m_shown);
    return displayRow < stored ? displayRow : -1;
}

int Ccdr_model::givenRow(int displayRow) const
{
    return m_lastOnTop ? (displayRow < m_shown ? displayRow : -1)
                       : (displayRow >= storeRowCount() ? displayRow - storeRowCount() : -1);
}

const unsigned char *Ccdr_model::rowAt(int displayRow) const
{
    const int index = m_lastOnTop ? m_shown - 1 - displayRow : displayRow;
    // Every piece holds a row at least, so its first rows rise strictly.
    const size_t piece = static_cast<size_t>(
        std::upper_bound(m_pieceFirstRows.begin(), m_pieceFirstRows.end(), index) - m_pieceFirstRows.begin() - 1);
    return m_blocks[piece / kPiecesPerBlock] + piece % kPiecesPerBlock * kPieceSize +
           m_rowOffsets[static_cast<size_t>(index)];
}

QVariant Ccdr_model::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= rowCount() || index.column() >= COLUMNS)
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const int64_t place = storePlace(index.row());
    if (place >= 0)
        return storeCell(static_cast<size_t>(place), index.column());
    return givenCell(givenRow(index.row()), index.column());
}

QVariant Ccdr_model::storeCell(size_t place, int column) const
{
    const Cblock *block = blockOf(place);
    if (!block)
        return QString();
    const size_t at = (place - block->first) * COLUMNS + static_cast<size_t>(column);
    return at < block->cells.size() ? block->cells[at] : QString();
}

const Ccdr_model::Cblock *Ccdr_model::blockOf(size_t place) const
{
    const size_t first = place - place % BLOCK_ROWS;
    const size_t rows = std::min<size_t>(BLOCK_ROWS, m_rowids.size() - first);
    // A block read while the view had fewer rows is read again.
    for (Cblock &block : m_cache) {
        if (block.first == first && block.cells.size() == rows * COLUMNS) {
            block.used = ++m_uses;
            return &block;
        }
    }
    std::vector<QString> cells(rows * COLUMNS);
    int64_t ids[BLOCK_ROWS];
    for (size_t i = 0; i < rows; ++i)
        ids[i] = m_rowids.at(first + i);
    const bool read =
        m_store->readRows(ids, rows, [&cells](size_t row, const Ccdr_record &record) {
            Ccdr_texts texts;
            texts.make(record);
            QString *out = &cells[row * COLUMNS];
            for (int c = 0; c < CDR_COLUMNS; ++c)
                out[kCdrColumns[c].tablePos] = QString::fromUtf8(texts.cell[c]);
        });
    if (!read) {
        m_missed = true;
        if (!m_retry->isActive())
            m_retry->start();
        return nullptr;
    }
    // An older copy of the same rows gives way, else a free place, else the
    // block used longest ago.
    Cblock *slot = nullptr;
    for (Cblock &block : m_cache) {
        if (block.first == first) {
            slot = &block;
            break;
        }
        if (!slot || block.used < slot->used)
            slot = &block;
    }
    if (m_cache.size() < BLOCKS_KEPT && (!slot || slot->first != first)) {
        m_cache.emplace_back();
        slot = &m_cache.back();
    }
    slot->first = first;
    slot->cells.swap(cells);
    slot->used = ++m_uses;
    return slot;
}

void Ccdr_model::retryMissed()
{
    if (!m_missed)
        return;
    m_missed = false;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, COLUMNS - 1), {Qt::DisplayRole});
}

void Ccdr_model::forgetBlocks()
{
    m_cache.clear();
    m_cache.shrink_to_fit();
}

QVariant Ccdr_model::givenCell(int displayRow, int column) const
{
    const unsigned char *row = rowAt(displayRow);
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
        return QString::fromUtf8(reinterpret_cast<const char *>(text), lengths[column]);
    }
}

QVariant Ccdr_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < COLUMNS &&
        (role == Qt::DisplayRole || role == Qt::EditRole))
        return m_headers[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool Ccdr_model::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMNS ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    m_headers[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags Ccdr_model::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

unsigned char *Ccdr_model::reserveRow(size_t bytes)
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
        m_pieceFirstRows.push_back(static_cast<int>(m_rowOffsets.size()));
        m_pieceUsed = 0;
    }
    const size_t piece = m_pieceFirstRows.size() - 1;
    unsigned char *row = m_blocks[piece / kPiecesPerBlock] + piece % kPiecesPerBlock * kPieceSize + m_pieceUsed;
    m_rowOffsets.push_back(static_cast<uint16_t>(m_pieceUsed));
    m_pieceUsed += bytes;
    return row;
}

void Ccdr_model::addRow(const char *const cells[COLUMNS])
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

    if (m_batchDepth > 0)
        return;
    const int at = m_lastOnTop ? 0 : storeRowCount() + m_shown;
    // Held already, the row reaches views only as m_shown grows, as a
    // batch's rows do.
    beginInsertRows(QModelIndex(), at, at);
    ++m_shown;
    endInsertRows();
}

void Ccdr_model::freeBlocks()
{
    for (unsigned char *block : m_blocks)
        ZubBigFree(block, kBlockSize);
    m_blocks.clear();
}

void Ccdr_model::clear(bool lastOnTop)
{
    beginResetModel();
    m_lastOnTop = lastOnTop;
    m_rowOffsets.clear();
    m_rowOffsets.shrink_to_fit();
    m_pieceFirstRows.clear();
    m_pieceFirstRows.shrink_to_fit();
    freeBlocks();
    m_blocks.shrink_to_fit();
    m_pieceUsed = kPieceSize;
    m_shown = 0;
    m_rowids.clear();
    forgetBlocks();
    m_missed = false;
    m_sinceTaken.invalidate();
    if (m_store)
        m_lastRowid = m_store->lastRowid();
    endResetModel();
}

bool Ccdr_model::showView(const Ccdr_view &view, const std::function<bool(int64_t)> &keepGoing, std::string *error)
{
    clear(!view.shownAsGiven);
    if (!m_store)
        return false;
    // Read aside, as views must not see rows they were not told of.
    Crowids coming;
    bool read = m_store->forEachRowid(
        view,
        [&](int64_t rowid) {
            coming.append(rowid);
            return keepGoing(static_cast<int64_t>(coming.size()));
        },
        error);
    coming.trim();
    if (coming.size() > 0) {
        beginInsertRows(QModelIndex(), m_lastOnTop ? m_shown : 0, m_shown + static_cast<int>(coming.size()) - 1);
        m_rowids.swap(coming);
        endInsertRows();
    }
    if (read || m_rowids.size() > 0)
        return read;
    // A tbl_cdr without row ids (a view made in its place in the SQL
    // console) has its rows kept whole instead.
    int64_t rows = 0;
    beginBatch();
    read = m_store->forEachRecord(
        view,
        [&](const Ccdr_record &record) {
            if (!record.isValid())
                return true;
            Ccdr_texts texts;
            texts.make(record);
            addRow(texts);
            return keepGoing(++rows);
        },
        error);
    endBatch();
    return read;
}

void Ccdr_model::addRow(const Ccdr_texts &texts)
{
    const char *cells[COLUMNS];
    for (int c = 0; c < CDR_COLUMNS; ++c)
        cells[kCdrColumns[c].tablePos] = texts.cell[c];
    addRow(cells);
}

void Ccdr_model::takeNewRows(bool now)
{
    if (!m_store)
        return;
    if (!now && m_sinceTaken.isValid() &&
        m_sinceTaken.elapsed() < kTakeEveryMs + static_cast<qint64>(m_rowids.size() / 1000))
        return;
    std::vector<int64_t> coming;
    if (!m_store->rowidsAfter(m_lastRowid, [&coming](int64_t rowid) { coming.push_back(rowid); }) ||
        coming.empty())
        return;
    m_sinceTaken.start();
    m_lastRowid = coming.back();
    const int stored = storeRowCount();
    const int count = static_cast<int>(coming.size());
    // Last on top, the new rows come above the store's others, below the
    // given ones; else after the store's others.
    const int at = m_lastOnTop ? m_shown : stored;
    beginInsertRows(QModelIndex(), at, at + count - 1);
    for (int64_t rowid : coming)
        m_rowids.append(rowid);
    endInsertRows();
}

void Ccdr_model::Crowids::append(int64_t rowid)
{
    if (m_ids.empty() && (m_count == 0 || rowid == m_first + static_cast<int64_t>(m_count))) {
        if (m_count++ == 0)
            m_first = rowid;
        return;
    }
    // Out of the run: every id from now on, those of the run first.
    if (m_ids.empty()) {
        m_ids.reserve(m_count + 1);
        for (size_t i = 0; i < m_count; ++i)
            m_ids.push_back(m_first + static_cast<int64_t>(i));
    }
    m_ids.push_back(rowid);
}

void Ccdr_model::Crowids::clear()
{
    m_ids.clear();
    m_ids.shrink_to_fit();
    m_first = 0;
    m_count = 0;
}

void Ccdr_model::Crowids::swap(Crowids &other)
{
    m_ids.swap(other.m_ids);
    std::swap(m_first, other.m_first);
    std::swap(m_count, other.m_count);
}

void Ccdr_model::beginBatch()
{
    ++m_batchDepth;
}

void Ccdr_model::endBatch()
{
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return;
    const int pending = heldRowCount() - m_shown;
    if (pending <= 0)
        return;
    // The pending rows are stored after the shown ones, so they become
    // display rows 0 .. pending-1 and the shown rows move down as a block,
    // or, first added on top, the rows below the shown ones.
    const int at = m_lastOnTop ? 0 : storeRowCount() + m_shown;
    beginInsertRows(QModelIndex(), at, at + pending - 1);
    m_shown = heldRowCount();
    endInsertRows();
}
