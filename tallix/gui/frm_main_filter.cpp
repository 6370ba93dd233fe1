// Query / Filter, and the quick search and the table's cell menu, which
// run the filter too.
#include "tallix/gui/frm_main.h"

#include <QAction>

#include "tallix/core/cdr_quick_filters.h"
#include "tallix/gui/cdr_table_view.h"
#include "tallix/gui/cell_menu.h"
#include "tallix/gui/frm_filter.h"
#include "tallix/gui/main_menus.h"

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
    filterDlg->offer(*m_store, m_filter);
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
    // Off while the store's commands are, as Query / Filter is.
    const Ccell_menu_choice choice = AskCellMenu(cdrView, pos, command(Cmain_menus::QUERY_FILTER)->isEnabled());
    if (choice.what == Ccell_menu_choice::COPY)
        cdrView->copySelectedRows();
    else if (choice.what == Ccell_menu_choice::FILTER)
        runFilter(choice.filter);
}
