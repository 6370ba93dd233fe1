/*
 * Puts a table view and its model together in one widget and passes calls on to them. Rows come in
 * one at a time as texts or records, or as a whole view of the store; the model keeps them and
 * tells the view of each change. A right click goes the other way: a copy is done here, a filter
 * is handed on as a signal.
 */
#include "tallix/gui/cdr_table_pane.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>

#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_store.h"
#include "tallix/gui/cdr_model.h"
#include "tallix/gui/cdr_table_view.h"
#include "tallix/gui/cell_menu.h"

Ccdr_table_pane::Ccdr_table_pane(Ccdr_store &store, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("centralwidget"));
    QHBoxLayout *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_view = new Ccdr_table_view(this);
    m_view->setObjectName(QStringLiteral("cdrView"));
    m_view->setAlternatingRowColors(true);
    m_view->setSortingEnabled(false);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->horizontalHeader()->setSectionsMovable(false);
    layout->addWidget(m_view);

    m_model = new Ccdr_model(this, &store);
    // Headers go by `tablePos`, the same index the model puts cells by, so the order of
    // `kCdrColumns` does not matter.
    for (const Ccdr_column &column : kCdrColumns)
        m_model->setHeaderData(column.tablePos, Qt::Horizontal, QObject::tr(column.label), Qt::EditRole);
    m_view->setModel(m_model);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &Ccdr_table_pane::showCellMenu);
}

int Ccdr_table_pane::rowCount() const
{
    return m_model->rowCount();
}

void Ccdr_table_pane::addRow(const Ccdr_texts &texts)
{
    m_model->addRow(texts);
}

void Ccdr_table_pane::addRecord(const Ccdr_record &record)
{
    if (!record.isValid())
        return;
    Ccdr_texts texts;
    texts.make(record);
    addRow(texts);
}

void Ccdr_table_pane::clear(bool lastOnTop)
{
    m_model->clear(lastOnTop);
}

void Ccdr_table_pane::fill(const Ccdr_view &view, const std::function<bool(int64_t)> &keepGoing)
{
    // The model empties itself first; `keepGoing` is given the count of rows read so far.
    m_model->showView(view, keepGoing);
}

void Ccdr_table_pane::takeNewRows(bool now)
{
    // Without `now` the model may put this off: with 50,000 rows from the store, until 150 ms
    // after the last take that found any.
    m_model->takeNewRows(now);
}

void Ccdr_table_pane::showTopFitted()
{
    m_view->showTopFitted();
}

int Ccdr_table_pane::fittedWidth()
{
    // The columns are fitted first, as the header's length below comes from their widths.
    m_view->showTopFitted();
    const QMargins margins = layout()->contentsMargins();
    return m_view->horizontalHeader()->length() + 2 * m_view->frameWidth() +
           m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + margins.left() + margins.right();
}

void Ccdr_table_pane::showCellMenu(const QPoint &pos)
{
    const Ccell_menu_choice choice = AskCellMenu(m_view, pos, m_filtersEnabled);
    if (choice.what == Ccell_menu_choice::COPY)
        m_view->copySelectedRows();
    else if (choice.what == Ccell_menu_choice::FILTER)
        emit filterRequested(choice.filter);
}
