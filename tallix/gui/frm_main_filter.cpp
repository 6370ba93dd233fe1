// Query / Filter and the table's cell menu, which runs the filter too.
#include "tallix/gui/frm_main.h"

#include <QAction>
#include <QMenu>

#include "tallix/gui/cdr_table_view.h"
#include "tallix/gui/frm_filter.h"
#include "tallix/gui/long_command.h"

namespace {

// Columns of the table whose cells the cell menu filters on.
enum { COLUMN_CALLER = 1, COLUMN_DIALED = 2, COLUMN_CALLED = 3, COLUMN_LINE = 4 };

Ccdr_filter numberFilter(const QString &number, Ccdr_filter::Where where)
{
    Ccdr_filter filter;
    filter.number = number.toStdString();
    filter.where = where;
    return filter;
}

} // namespace

void Cfrm_main::actQueryFilter()
{
    // The lines and directions the store holds, for the dialog's lists.
    QStringList lines;
    QList<qint64> directions;
    {
        Clong_command busy;
        std::vector<std::string> storedLines;
        std::vector<int64_t> storedDirections;
        CdrFilterChoices(*m_store, storedLines, storedDirections);
        for (const std::string &line : storedLines)
            lines << QString::fromStdString(line);
        for (int64_t direction : storedDirections)
            directions << direction;
    }
    filterDlg->setChoices(lines, directions);
    filterDlg->setFilter(m_filter);
    if (filterDlg->exec() == QDialog::Accepted)
        runFilter(filterDlg->filter());
}

void Cfrm_main::runFilter(const Ccdr_filter &filter)
{
    Ccdr_view view;
    if (!CdrFilterView(filter, view))
        return;
    m_filter = filter;
    showView(view);
}

void Cfrm_main::showCellMenu(const QPoint &pos)
{
    const QModelIndex cell = cdrView->indexAt(pos);
    if (!cell.isValid())
        return;
    const QString value = cell.data().toString();
    const int column = cell.column();
    // Off while the store's commands are, as Query / Filter is.
    const bool canFilter = action_QueryFilter->isEnabled();

    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menu_Cell"));
    Ccdr_filter from, to, line;
    QAction *fromAction = nullptr, *toAction = nullptr, *lineAction = nullptr;
    if ((column == COLUMN_CALLER || column == COLUMN_DIALED || column == COLUMN_CALLED) && !value.isEmpty()) {
        from = numberFilter(value, Ccdr_filter::CALLER);
        // The number dialed was asked for by that name; any other is the
        // number the call went to.
        to = numberFilter(value, column == COLUMN_DIALED ? Ccdr_filter::DIALED : Ccdr_filter::CALLED);
        fromAction = menu.addAction(tr("Calls from this number"));
        toAction = menu.addAction(tr("Calls to this number"));
    } else if (column == COLUMN_LINE) {
        line.anyLine = false;
        line.line = value.toStdString();
        lineAction = menu.addAction(tr("Calls on this line"));
    }
    for (QAction *action : {fromAction, toAction, lineAction}) {
        if (action)
            action->setEnabled(canFilter);
    }
    if (!menu.isEmpty())
        menu.addSeparator();
    QAction *copyAction = menu.addAction(tr("Copy"));

    QAction *chosen = menu.exec(cdrView->viewport()->mapToGlobal(pos));
    if (!chosen)
        return;
    if (chosen == copyAction)
        cdrView->copySelectedRows();
    else if (chosen == fromAction)
        runFilter(from);
    else if (chosen == toAction)
        runFilter(to);
    else if (chosen == lineAction)
        runFilter(line);
}
