/*
 * Presents one statistics table to Qt views as a flat grid. setTable swaps in a whole new table
 * inside a model reset, and the counts, headers and cells are then read from that stored copy.
 * Besides the shown text, data gives a sort key under SortRole, so that comparing keys as plain
 * strings puts figures in order of value.
 */
#include "tallix/gui/stats_table_model.h"

Cstats_table_model::Cstats_table_model(bool figuresRight, QObject *parent)
    : QAbstractTableModel(parent), m_figuresRight(figuresRight)
{
}

void Cstats_table_model::setTable(const Ccdr_stats_table &table)
{
    beginResetModel();
    m_table = table;
    endResetModel();
}

int Cstats_table_model::rowCount(const QModelIndex &parent) const
{
    // The grid is flat: a cell has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_table.rows.size());
}

int Cstats_table_model::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_table.header.size());
}

QVariant Cstats_table_model::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    const std::vector<Ccdr_stats_cell> &row = m_table.rows[static_cast<size_t>(index.row())];
    const size_t column = static_cast<size_t>(index.column());
    static const Ccdr_stats_cell kEmpty;
    // A row may be shorter than the header; its missing cells read as empty.
    const Ccdr_stats_cell &cell = column < row.size() ? row[column] : kEmpty;
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(cell.text.c_str());
    if (role == SortRole) {
        // Numbers first, by value; then texts.
        if (cell.figure && !cell.plain.empty()) {
            const double value = QString::fromStdString(cell.plain).toDouble();
            // Adding 1e15 keeps values above -1e15 positive, and zero padding to 30 places makes
            // text order follow number order: -5 ends in 0999999999999995.000, which sorts before
            // 12 with 1000000000000012.000.
            return QVariant(QStringLiteral("0%1").arg(value + 1e15, 30, 'f', 3, QLatin1Char('0')));
        }
        return QVariant(QLatin1Char('1') + QString::fromUtf8(cell.text.c_str()));
    }
    if (role == Qt::TextAlignmentRole && index.column() > 0 && m_figuresRight)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QVariant Cstats_table_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return QVariant();
    return QString::fromUtf8(m_table.header[static_cast<size_t>(section)].text.c_str());
}
