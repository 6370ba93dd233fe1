#include "tallix/gui/sql_result_grid.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>

#include <algorithm>
#include <utility>

#include "tallix/gui/long_command.h"
#include "tallix/gui/selected_rows.h"
#include "tallix/gui/sql_result_model.h"

Csql_result_grid::Csql_result_grid(QWidget *parent) : QTableView(parent), m_model(new Csql_result_model(this))
{
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setWordWrap(false);
    // Rows as high as one line of text: a value with line breaks shows its
    // first line, as a cell of a spreadsheet does.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    // Shown all the time, on no column until a click: the headers are then
    // fitted with room for it, and the arrow never covers a name.
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(horizontalHeader(), SIGNAL(sectionClicked(int)), this, SLOT(sortByHeader(int)));

    m_copyAction = new QAction(tr("Copy"), this);
    m_copyAction->setObjectName(QStringLiteral("action_CopyResultRows"));
    m_copyAction->setShortcut(QKeySequence::Copy);
    // Ctrl+C while the grid has the focus; keyPressEvent takes the key too
    // where no shortcut fires, as the view would copy the current cell alone.
    m_copyAction->setShortcutContext(Qt::WidgetShortcut);
    m_copyAction->setShortcutVisibleInContextMenu(true);
    connect(m_copyAction, SIGNAL(triggered()), this, SLOT(copySelectedRows()));
    addAction(m_copyAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void Csql_result_grid::beginResult(const std::vector<std::string> &names)
{
    m_sortColumn = -1;
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_model->setColumns(names);
    m_fitted = false;
    scrollToTop();
}

void Csql_result_grid::appendRows(std::vector<Csql_cells> &&rows)
{
    m_model->appendRows(std::move(rows));
    if (!m_fitted && m_model->rowCount() > 0)
        fitColumns();
}

void Csql_result_grid::clearResult()
{
    beginResult({});
}

void Csql_result_grid::setSortingAllowed(bool allowed)
{
    m_sortingAllowed = allowed;
}

void Csql_result_grid::fitColumns()
{
    m_fitted = true;
    // Only the rows in view are measured (the view's own rule), however
    // many rows the result has.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        resizeColumnToContents(c);
        if (columnWidth(c) > MAX_FITTED_WIDTH)
            setColumnWidth(c, MAX_FITTED_WIDTH);
    }
}

void Csql_result_grid::sortByHeader(int column)
{
    if (!m_sortingAllowed || column < 0 || column >= m_model->columnCount())
        return;
    m_sortOrder = (column == m_sortColumn && m_sortOrder == Qt::AscendingOrder) ? Qt::DescendingOrder
                                                                                : Qt::AscendingOrder;
    m_sortColumn = column;
    horizontalHeader()->setSortIndicator(column, m_sortOrder);
    m_model->sort(column, m_sortOrder);
}

QString Csql_result_grid::selectedRowsText() const
{
    return SelectedRowsTsv(m_model, selectionModel(), Csql_result_model::CopyRole);
}

void Csql_result_grid::copySelectedRows()
{
    Clong_command busy;
    const QString text = selectedRowsText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void Csql_result_grid::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelectedRows();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
