#include "tallix/gui/cdr_model.h"

#include <algorithm>
#include <cstring>

namespace {

// Large enough that the per-block overhead vanishes, small enough that an
// empty table holds little.
const size_t kBlockSize = 1 << 20;
const size_t kMaxCell = 255; // a cell's length is kept in one byte

// Most cells are times, numbers and addresses: digits and a few signs,
// kept two to a byte. Nibble 15 pads the last byte of an odd count.
constexpr char kPacked[] = "0123456789-: .+";
constexpr unsigned char kPad = 15;

// A row: which cells are packed (one bit each), each cell's stored length,
// then the cells' bytes back to back.
const size_t kMaskBytes = 2;
const size_t kHeadBytes = kMaskBytes + Ccdr_model::COLUMNS;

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

} // namespace

Ccdr_model::Ccdr_model(QObject *parent)
    : QAbstractTableModel(parent), m_headers(COLUMNS), m_blockUsed(kBlockSize), m_shown(0), m_batchDepth(0)
{
}

Ccdr_model::~Ccdr_model() = default;

int Ccdr_model::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

int Ccdr_model::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : COLUMNS;
}

const unsigned char *Ccdr_model::rowAt(int displayRow) const
{
    return m_rows[static_cast<size_t>(m_lastOnTop ? m_shown - 1 - displayRow : displayRow)];
}

QVariant Ccdr_model::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_shown || index.column() >= COLUMNS)
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();

    const unsigned char *row = rowAt(index.row());
    const unsigned char *lengths = row + kMaskBytes;
    const unsigned char *text = row + kHeadBytes;
    const int column = index.column();
    for (int c = 0; c < column; ++c)
        text += lengths[c];
    if (row[column / 8] >> (column % 8) & 1)
        return unpacked(text, lengths[column]);
    return QString::fromUtf8(reinterpret_cast<const char *>(text), lengths[column]);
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
    if (m_blockUsed + bytes > kBlockSize) {
        m_blocks.emplace_back(new unsigned char[kBlockSize]);
        m_blockUsed = 0;
    }
    unsigned char *row = m_blocks.back().get() + m_blockUsed;
    m_blockUsed += bytes;
    return row;
}

void Ccdr_model::addRow(const char *const cells[COLUMNS])
{
    // Put together here, then copied to its block in one piece.
    unsigned char built[kHeadBytes + COLUMNS * kMaxCell];
    std::memset(built, 0, kMaskBytes);
    unsigned char *text = built + kHeadBytes;
    for (int c = 0; c < COLUMNS; ++c) {
        const size_t length = cells[c] ? std::min(std::strlen(cells[c]), kMaxCell) : 0;
        size_t stored = pack(cells[c], length, text);
        if (stored > 0) {
            built[c / 8] |= static_cast<unsigned char>(1 << (c % 8));
        } else {
            stored = length;
            if (length)
                std::memcpy(text, cells[c], length);
        }
        built[kMaskBytes + c] = static_cast<unsigned char>(stored);
        text += stored;
    }
    const size_t bytes = static_cast<size_t>(text - built);
    unsigned char *row = reserveRow(bytes);
    std::memcpy(row, built, bytes);

    if (m_batchDepth > 0) {
        m_rows.push_back(row);
        return;
    }
    const int at = m_lastOnTop ? 0 : m_shown;
    beginInsertRows(QModelIndex(), at, at);
    m_rows.push_back(row);
    ++m_shown;
    endInsertRows();
}

void Ccdr_model::clear(bool lastOnTop)
{
    beginResetModel();
    m_lastOnTop = lastOnTop;
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_blocks.clear();
    m_blockUsed = kBlockSize;
    m_shown = 0;
    endResetModel();
}

void Ccdr_model::beginBatch()
{
    ++m_batchDepth;
}

void Ccdr_model::endBatch()
{
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return;
    const int pending = static_cast<int>(m_rows.size()) - m_shown;
    if (pending <= 0)
        return;
    // The pending rows are stored after the shown ones, so they become
    // display rows 0 .. pending-1 and the shown rows move down as a block,
    // or, first added on top, the rows below the shown ones.
    const int at = m_lastOnTop ? 0 : m_shown;
    beginInsertRows(QModelIndex(), at, at + pending - 1);
    m_shown = static_cast<int>(m_rows.size());
    endInsertRows();
}
