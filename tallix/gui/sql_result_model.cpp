/*
 * Holds a query result's cells for a table view and sorts them in place. setColumns starts an
 * empty result, appendRows adds rows at the end, and sort moves the rows themselves, so a view's
 * row number is directly a place in m_rows. m_arrival runs parallel to m_rows and must be
 * reordered with it: it gives the row headers their numbers and lets sort return to the order of
 * arrival. Rows appended after a sort stay at the end until the next sort.
 */
#include "tallix/gui/sql_result_model.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

const QColor kNullColour(128, 128, 128);

QString cellText(const Csql_cell &cell)
{
    // The transcript's own conversion, so that both show the same text.
    return QString::fromLocal8Bit(cell.text.data(), static_cast<int>(cell.text.size()));
}

} // namespace

Csql_result_model::Csql_result_model(QObject *parent) : QAbstractTableModel(parent)
{
}

void Csql_result_model::setColumns(const std::vector<std::string> &names)
{
    beginResetModel();
    m_names.clear();
    for (const std::string &name : names)
        m_names << QString::fromLocal8Bit(name.data(), static_cast<int>(name.size()));
    m_rows.clear();
    m_arrival.clear();
    endResetModel();
}

void Csql_result_model::clear()
{
    setColumns({});
}

void Csql_result_model::appendRows(std::vector<Csql_cells> &&rows)
{
    if (rows.empty())
        return;
    const int first = static_cast<int>(m_rows.size());
    // The last row is inclusive: 50 rows added to 100 are announced as 100 to 149. An empty batch
    // has returned above, as it would give a last row before the first.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    for (Csql_cells &row : rows) {
        // A row short of values (never from the runner) still has a cell
        // for every column to show.
        row.resize(static_cast<size_t>(m_names.size()));
        // Taken before the row is added, so it is the row's own number from 0. Sorting only
        // reorders these numbers, so the row count is still unused as one.
        m_arrival.push_back(static_cast<int>(m_rows.size()));
        m_rows.push_back(std::move(row));
    }
    endInsertRows();
}

int Csql_result_model::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so any valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int Csql_result_model::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_names.size();
}

QVariant Csql_result_model::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    const Csql_cell &cell = m_rows[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())];
    const bool isNull = cell.kind == SQL_CELL_NULL;
    switch (role) {
    case Qt::DisplayRole:
        return isNull ? QStringLiteral("NULL") : cellText(cell);
    // A NULL is copied as an empty field, while the view shows the word.
    case CopyRole:
        return isNull ? QString() : cellText(cell);
    case Qt::FontRole:
        if (isNull) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return QVariant();
    case Qt::ForegroundRole:
        return isNull ? QVariant(QBrush(kNullColour)) : QVariant();
    case Qt::TextAlignmentRole:
        if (cell.kind == SQL_CELL_INTEGER || cell.kind == SQL_CELL_REAL)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant Csql_result_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_names.size() ? QVariant(m_names.at(section)) : QVariant();
    // Rows are numbered as they came, whatever the order they show in.
    return section >= 0 && section < rowCount() ? QVariant(m_arrival[static_cast<size_t>(section)] + 1) : QVariant();
}

void Csql_result_model::sort(int column, Qt::SortOrder order)
{
    // A negative column passes: it asks for the order of arrival.
    if (column >= columnCount() || m_rows.empty())
        return;
    std::vector<int> places(m_rows.size());
    std::iota(places.begin(), places.end(), 0);
    const auto byArrival = [this](int a, int b) {
        return m_arrival[static_cast<size_t>(a)] < m_arrival[static_cast<size_t>(b)];
    };
    // Starting from the order of arrival, the stable sort below leaves equal cells in that order,
    // whatever was sorted before and in both directions. With a negative column this is the whole
    // sort.
    std::sort(places.begin(), places.end(), byArrival);
    if (column >= 0) {
        const size_t c = static_cast<size_t>(column);
        std::stable_sort(places.begin(), places.end(), [&](int a, int b) {
            const int compared = SqlCompareCells(m_rows[static_cast<size_t>(a)][c], m_rows[static_cast<size_t>(b)][c]);
            return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
        });
    }

    // Emitted before the persistent indexes are read, as views may create some in answer to it,
    // for their selection for example.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Where each row goes: places[new] = old.
    std::vector<int> newPlace(places.size());
    // The inverse of places: with places {2, 0, 1}, old row 2 goes to the top, and newPlace is {1,
    // 2, 0}.
    for (size_t to = 0; to < places.size(); ++to)
        newPlace[static_cast<size_t>(places[to])] = static_cast<int>(to);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after << createIndex(newPlace[static_cast<size_t>(index.row())], index.column());
    changePersistentIndexList(before, after);

    std::vector<Csql_cells> rows(m_rows.size());
    std::vector<int> arrival(m_rows.size());
    for (size_t to = 0; to < places.size(); ++to) {
        // Each old place occurs once in places, so no row is moved from twice.
        rows[to] = std::move(m_rows[static_cast<size_t>(places[to])]);
        arrival[to] = m_arrival[static_cast<size_t>(places[to])];
    }
    m_rows.swap(rows);
    m_arrival.swap(arrival);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
