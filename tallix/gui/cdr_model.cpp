#include "tallix/gui/cdr_model.h"

#include <algorithm>
#include <cstring>

namespace {

// Large enough that the per-block overhead vanishes, small enough that an
// empty table holds little.
const size_t kBlockSize = 1 << 20;
const size_t kMaxCell = 255; // a cell's length is kept in one byte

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
    const unsigned char *text = row + COLUMNS;
    for (int c = 0; c < index.column(); ++c)
        text += row[c];
    return QString::fromUtf8(reinterpret_cast<const char *>(text), row[index.column()]);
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
    unsigned char lengths[COLUMNS];
    size_t bytes = COLUMNS;
    for (int c = 0; c < COLUMNS; ++c) {
        lengths[c] = static_cast<unsigned char>(cells[c] ? std::min(std::strlen(cells[c]), kMaxCell) : 0);
        bytes += lengths[c];
    }

    unsigned char *row = reserveRow(bytes);
    std::memcpy(row, lengths, COLUMNS);
    unsigned char *text = row + COLUMNS;
    for (int c = 0; c < COLUMNS; ++c) {
        if (lengths[c])
            std::memcpy(text, cells[c], lengths[c]);
        text += lengths[c];
    }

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
