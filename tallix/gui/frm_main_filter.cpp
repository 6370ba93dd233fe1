// Query / Filter, and the quick search, which runs the filter too.
#include "tallix/gui/frm_main.h"

#include <QAction>

#include "tallix/core/cdr_quick_filters.h"
#include "tallix/gui/frm_filter.h"

void Cfrm_main::runQuickSearch(const QString &text)
{
    // The view is made here as well as in runFilter, because endQuickSearch needs a copy to
    // compare with m_view. It is reset first so that nothing of an earlier search remains in it.
    const Ccdr_filter filter = CdrQuickSearchFilter(text.toStdString());
    m_searchView = Ccdr_view();
    CdrFilterView(filter, m_searchView);
    runFilter(filter);
}

// If a search is followed by another filter, m_view no longer equals m_searchView, and Esc only
// forgets the search. A search whose view is that of all records needs no new query either.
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

// The common end of the dialog, the quick search and the cell menu. A filter that gives no view
// changes nothing: m_filter is set only after the check, so it keeps the last filter that worked.
void Cfrm_main::runFilter(const Ccdr_filter &filter)
{
    Ccdr_view view;
    if (!CdrFilterView(filter, view))
        return;
    m_filter = filter;
    showView(view);
}
