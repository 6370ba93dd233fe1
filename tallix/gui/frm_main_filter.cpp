// Query / Filter, and the quick search and the table's cell menu, which
// run the filter too.
#include "tallix/gui/frm_main.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QToolBar>

#include <utility>
#include <vector>

#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_quick_filters.h"

#include "tallix/gui/cdr_table_view.h"
#include "tallix/gui/frm_filter.h"
#include "tallix/gui/quick_search.h"
#include "tallix/gui/work_progress.h"

namespace {

// Columns of the table whose cells the cell menu filters on.

} // namespace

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

    action_QuickSearch = new QAction(tr("Find &number"), this);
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
        // The store's indexes may still be on their way: waited for with
        // the progress bar, and Stop leaves the dialog unopened.
        Cwork_progress::Command work(workProgress);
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
        if (workProgress->stopRequested())
            return;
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
    const std::string setupTime =
        cell.sibling(cell.row(), kCdrColumns[CDRC_SETUP_TIME].tablePos).data().toString().toStdString();
    // Off while the store's commands are, as Query / Filter is.
    const bool canFilter = action_QueryFilter->isEnabled();

    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menu_Cell"));
    std::vector<std::pair<QAction *, Ccdr_filter>> entries;
    auto offer = [&](const QString &text, const Ccdr_filter &filter) {
        QAction *action = menu.addAction(text);
        action->setEnabled(canFilter);
        entries.emplace_back(action, filter);
    };
    const EcdrColumn shown = CdrColumnAtTablePos(column);
    if ((shown == CDRC_CALLER_NUMBER || shown == CDRC_DIALED_NUMBER || shown == CDRC_CALLED_NUMBER) &&
        !value.isEmpty()) {
        const std::string number = value.toStdString();
        offer(tr("Calls from this number"), CdrNumberFilter(number, Ccdr_filter::CALLER));
        // The number dialed was asked for by that name; any other is the
        // number the call went to.
        offer(tr("Calls to this number"),
              CdrNumberFilter(number, shown == CDRC_DIALED_NUMBER ? Ccdr_filter::DIALED : Ccdr_filter::CALLED));
        offer(tr("Calls from or to this number"), CdrNumberFilter(number, Ccdr_filter::CALLER_OR_CALLED));
        menu.addSeparator();
        for (const std::string &prefix : CdrNumberPrefixes(number))
            offer(tr("Numbers beginning with %1").arg(QString::fromStdString(prefix)),
                  CdrNumberFilter(prefix, Ccdr_filter::ANY_NUMBER, Ccdr_filter::BEGINS_WITH));
    } else if (shown == CDRC_EXTERNAL_LINE) {
        Ccdr_filter line;
        line.anyLine = false;
        line.line = value.toStdString();
        offer(tr("Calls on this line"), line);
    }
    Ccdr_filter hour;
    if (CdrSetupHourFilter(setupTime, hour)) {
        menu.addSeparator();
        offer(tr("Calls set up in this hour"), hour);
    }
    if (!menu.isEmpty())
        menu.addSeparator();
    QAction *copyAction = menu.addAction(tr("Copy"));

    QAction *chosen = menu.exec(cdrView->viewport()->mapToGlobal(pos));
    if (!chosen)
        return;
    if (chosen == copyAction) {
        cdrView->copySelectedRows();
        return;
    }
    for (const auto &entry : entries) {
        if (chosen == entry.first)
            runFilter(entry.second);
    }
}
