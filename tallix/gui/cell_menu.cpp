/*
 * Runs the context menu of one table cell and returns the user's pick as a value, leaving the
 * caller to apply the filter or do the copy. The row's texts are gathered in the order of
 * kCdrColumns, CdrCellFilters turns them into entries, and the chosen action is traced back to its
 * entry. A position outside the cells returns before any menu is built.
 */
#include "tallix/gui/cell_menu.h"

#include <QAction>
#include <QMenu>
#include <QAbstractItemView>

#include <string>
#include <vector>

#include "tallix/core/cdr_columns.h"
#include "tallix/core/cell_filters.h"

Ccell_menu_choice AskCellMenu(QAbstractItemView *view, const QPoint &pos, bool canFilter)
{
    Ccell_menu_choice choice;
    const QModelIndex cell = view->indexAt(pos);
    if (!cell.isValid())
        return choice;
    std::vector<std::string> row;
    for (const Ccdr_column &column : kCdrColumns)
        row.push_back(cell.sibling(cell.row(), column.tablePos).data().toString().toStdString());

    QMenu menu(view->window());
    menu.setObjectName(QStringLiteral("menu_Cell"));
    const std::vector<Ccell_filter> entries = CdrCellFilters(row, CdrColumnAtTablePos(cell.column()));
    std::vector<QAction *> actions;
    for (const Ccell_filter &entry : entries) {
        if (entry.groupStart)
            menu.addSeparator();
        actions.push_back(menu.addAction(QString::fromStdString(entry.label)));
        actions.back()->setEnabled(canFilter);
    }
    if (!menu.isEmpty())
        menu.addSeparator();
    QAction *copy = menu.addAction(QMenu::tr("Copy"));

    QAction *chosen = menu.exec(view->viewport()->mapToGlobal(pos));
    if (chosen && chosen == copy)
        choice.what = Ccell_menu_choice::COPY;
    // actions[i] belongs to entries[i], because separators are never pushed. A dismissed menu
    // leaves chosen null and choice as constructed.
    for (size_t i = 0; chosen && i < actions.size(); ++i) {
        if (chosen == actions[i]) {
            choice.what = Ccell_menu_choice::FILTER;
            choice.filter = entries[i].filter;
        }
    }
    return choice;
}
