/*
 * Shows rows as a plain list, selected and copied whole, with columns fitted to the rows at the
 * top. Fitting and tooltips both measure a cell through `neededWidth`, so a tip appears just where
 * the delegate wants more width than the cell has.
 */
#include "tallix/gui/cdr_table_view.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace {

// Above and below a row's line of text, as a list of lines has it.
const int kRowPadding = 4;

} // namespace

#include "tallix/gui/long_command.h"
#include "tallix/gui/selected_rows.h"

Ccdr_table_view::Ccdr_table_view(QWidget *parent) : QTableView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Read as a list of calls: no grid, no row numbers, one line a row.
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    // The hidden header still sets the row heights; a font 16 pixels high asks for rows of 20.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + kRowPadding);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

int Ccdr_table_view::neededWidth(const QModelIndex &index) const
{
    return itemDelegate(index)->sizeHint(viewOptions(), index).width();
}

void Ccdr_table_view::showTopFitted()
{
    QAbstractItemModel *m = model();
    if (!m)
        return;
    // Back to the top first, since the rows measured below are counted from row 0.
    verticalScrollBar()->setValue(0);
    scrollToTop();

    const int rows = m->rowCount();
    const int columns = m->columnCount();
    int inView = 0;
    if (rows > 0) {
        // Rows are all as high as the first (uniform row heights).
        const int rowHeight = std::max(1, itemDelegate()->sizeHint(viewOptions(), m->index(0, 0)).height());
        // One more for a row partly in view: 405 pixels at 20 a row give 21. Rows further down are
        // not measured, so the cost does not grow with the table, and a longer cell there may be
        // cut short.
        inView = std::min(rows, viewport()->height() / rowHeight + 1);
    }
    for (int c = 0; c < columns; ++c) {
        // Starting from the header's own hint keeps its text readable when the cells are short, up
        // to `MAX_FITTED_WIDTH`.
        int width = horizontalHeader()->sectionSizeHint(c);
        for (int r = 0; r < inView; ++r)
            width = std::max(width, neededWidth(m->index(r, c)));
        horizontalHeader()->resizeSection(c, std::min<int>(width, MAX_FITTED_WIDTH));
    }
}

QString Ccdr_table_view::selectedRowsText() const
{
    return SelectedRowsTsv(model(), selectionModel());
}

void Ccdr_table_view::copySelectedRows()
{
    Clong_command busy;
    // With no text to copy, the clipboard keeps what it had.
    const QString text = selectedRowsText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void Ccdr_table_view::keyPressEvent(QKeyEvent *event)
{
    // Taken before the base class, whose own copy would put only the current cell on the
    // clipboard.
    if (event->matches(QKeySequence::Copy)) {
        copySelectedRows();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool Ccdr_table_view::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    const QHelpEvent *help = static_cast<const QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    const QRect cell = visualRect(index);
    // Validity is tested first, so empty space below the rows is never measured and just hides the
    // tip.
    if (index.isValid() && neededWidth(index) > cell.width()) {
        QToolTip::showText(help->globalPos(), index.data().toString(), viewport(), cell);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}
