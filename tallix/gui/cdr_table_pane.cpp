#include "tallix/gui/cdr_table_pane.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>

#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_store.h"
#include "tallix/gui/cdr_model.h"
#include "tallix/gui/cdr_table_view.h"
#include "tallix/gui/cell_menu.h"
#include "tallix/gui/row_batch.h"

Ccdr_table_pane::Ccdr_table_pane(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("centralwidget"));
    QHBoxLayout *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_view = new Ccdr_table_view(this);
    m_view->setObjectName(QStringLiteral("cdrView"));
    m_view->setRootIsDecorated(false);
    m_view->setAlternatingRowColors(true);
    m_view->setSortingEnabled(false);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->header()->setSectionsMovable(false);
    // Every row is one line of text; telling the view so keeps scrolling
    // smooth with a million rows.
    m_view->setUniformRowHeights(true);
    layout->addWidget(m_view);

    m_model = new Ccdr_model(this);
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
    const char *cells[Ccdr_model::COLUMNS];
    for (int column = 0; column < CDR_COLUMNS; ++column)
        cells[kCdrColumns[column].tablePos] = texts.cell[column];
    m_model->addRow(cells);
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

void Ccdr_table_pane::fill(Ccdr_store &store, const Ccdr_view &view, const std::function<bool(int64_t)> &keepGoing)
{
    m_model->clear(!view.shownAsGiven);
    Crow_batch batch(m_model);
    int64_t rows = 0;
    store.forEachRecord(view, [&](const Ccdr_record &record) {
        addRecord(record);
        return keepGoing(++rows);
    });
}

void Ccdr_table_pane::showTopFitted()
{
    m_view->showTopFitted();
}

int Ccdr_table_pane::fittedWidth()
{
    m_view->showTopFitted();
    const QMargins margins = layout()->contentsMargins();
    return m_view->header()->length() + 2 * m_view->frameWidth() +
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
