// The SQL console's result grid: the last result's rows under its column
// names, read-only. A click on a column's header sorts by it (a second
// click the other way round); rows are selected whole, and Ctrl+C or Copy
// in the grid's menu copies them as spreadsheets paste them.
#pragma once

#include <QString>
#include <QTableView>

#include <string>
#include <vector>

#include "tallix/core/sql_cell.h"

class QAction;
class QKeyEvent;
class Csql_result_model;

class Csql_result_grid : public QTableView {
    Q_OBJECT

public:
    // Columns never grow wider than this when fitted to a new result.
    enum { MAX_FITTED_WIDTH = 300 };

    explicit Csql_result_grid(QWidget *parent = nullptr);

    // A new result (its column names, no rows yet): in the order its rows
    // come, until a header is clicked.
    void beginResult(const std::vector<std::string> &names);
    // Rows of the result that came since; the columns are fitted to the
    // first of them.
    void appendRows(std::vector<Csql_cells> &&rows);
    // No result: no columns, no rows.
    void clearResult();
    // Headers sort only when allowed: not while rows are still coming.
    void setSortingAllowed(bool allowed);

    Csql_result_model *resultModel() const { return m_model; }
    // The selected rows, top first, under a line of the column names; NULL
    // as an empty field.
    QString selectedRowsText() const;

public slots:
    void copySelectedRows();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void sortByHeader(int column);

private:
    void fitColumns();

    Csql_result_model *m_model;
    QAction *m_copyAction;
    bool m_sortingAllowed = true;
    bool m_fitted = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
