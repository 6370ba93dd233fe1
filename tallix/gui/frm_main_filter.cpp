// Query / Filter, and the quick search and the table's cell menu, which
// run the filter too.
#include "tallix/gui/frm_main.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QToolBar>

#include <string>
#include <vector>

#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_quick_filters.h"
#include "tallix/core/cell_filters.h"
#include "tallix/gui/cdr_table_view.h"
#include "tallix/gui/frm_filter.h"
#include "tallix/gui/long_command.h"
#include "tallix/gui/quick_search.h"

void Cfrm_main::buildQuickSearch()
{
    QToolBar *bar = addToolBar(tr("Find"));
    bar->setObjectName(QStringLiteral("toolbar_Find"));
    bar->setMovable(false);
    bar->addWidget(new QLabel(tr("Find number: "), bar));
    quickSearch = new Cquick_search(bar);
    quickSearch->setObjectName(QStringLiteral("edit_quickSearch"));
    quickSearch->setPlaceholderText(tr("part of a caller, dialed or called number"));
    quickSearch->setToolTip(tr("Enter shows the calls with the text in any of their numbers, as Query / Filter "
                               "with \"any number contains\" does; Esc empties the field and shows every call "
                               "again (Ctrl+L)"));
    quickSearch->setMaximumWidth(320);
    bar->addWidget(quickSearch);
    connect(quickSearch, &Cquick_search::searchRequested, this, &Cfrm_main::runQuickSearch);
    connect(quickSearch, &Cquick_search::endRequested, this, &Cfrm_main::endQuickSearch);

    QAction *action_QuickSearch = new QAction(tr("Find &number"), this);
    action_QuickSearch->setObjectName(QStringLiteral("action_QuickSearch"));
    action_QuickSearch->setShortcut(QKeySequence(tr("Ctrl+L"), QKeySequence::NativeText));
    // A key of the window's, as Esc is: the menus stay as they are.
    addAction(action_QuickSearch);
    connect(action_QuickSearch, &QAction::triggered, this, [this] {
        quickSearch->setFocus(Qt::ShortcutFocusReason);
        quickSearch->selectAll();
    });
}

void Cfrm_main::runQuickSearch(const QString &text)
{
    const Ccdr_filter filter = CdrQuickSearchFilter(text.toStdString());
    m_searchView = Ccdr_view();
    CdrFilterView(filter, m_searchView);
    runFilter(filter);
}

void Cfrm_main::endQuickSearch()
{
    // Only what the search found gives way: another command's calls stay.
    const bool shown = m_view == m_searchView && m_searchView != CdrAllRecordsView();
    m_searchView = Ccdr_view();
    if (shown)
        actQueryAll();
}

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
        std::string day;
        CdrFirstSetupDay(*m_store, day);
        filterDlg->setFirstDay(QString::fromStdString(day));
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
    std::vector<std::string> row;
    for (const Ccdr_column &column : kCdrColumns)
        row.push_back(cell.sibling(cell.row(), column.tablePos).data().toString().toStdString());
    // Off while the store's commands are, as Query / Filter is.
    const bool canFilter = m_command[QUERY_FILTER]->isEnabled();

    QMenu menu(this);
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
    QAction *copyAction = menu.addAction(tr("Copy"));

    QAction *chosen = menu.exec(cdrView->viewport()->mapToGlobal(pos));
    if (chosen == copyAction)
        cdrView->copySelectedRows();
    for (size_t i = 0; chosen && i < actions.size(); ++i) {
        if (chosen == actions[i])
            runFilter(entries[i].filter);
    }
}
