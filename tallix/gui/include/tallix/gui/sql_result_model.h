// The rows of the SQL console's last result, for its grid: the values as
// they came, headed by the result's column names, in the order they came
// or sorted by a column.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <string>
#include <vector>

#include "tallix/core/sql_cell.h"

class Csql_result_model : public QAbstractTableModel {
    Q_OBJECT

public:
    // The text a cell gives for copying: NULL as an empty field, as Save
    // result as ... writes it; anything else as shown.
    enum { CopyRole = Qt::UserRole + 1 };

    explicit Csql_result_model(QObject *parent = nullptr);

    // A new result: its column names, no rows yet.
    void setColumns(const std::vector<std::string> &names);
    // No result at all: no columns, no rows.
    void clear();
    // Rows of the result that came since; each has a value per column.
    void appendRows(std::vector<Csql_cells> &&rows);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // NULL shows as "NULL" in grey italics, apart from an empty text;
    // numbers stand right.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // By the values of column in the engine's order (SqlCompareCells),
    // rows of equal values keeping their order; column -1: as they came.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QStringList m_names;
    std::vector<Csql_cells> m_rows;
    // Each row's place in the result as it came, for sorting back to it.
    std::vector<int> m_arrival;
};
