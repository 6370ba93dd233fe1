// The Query commands of the main window, and the quick search, which runs
// the filter as Query / Filter does.
#include "tallix/gui/frm_main.h"

#include "tallix/core/cdr_quick_filters.h"
#include "tallix/gui/file_dialogs.h"
#include "tallix/gui/frm_filter.h"
#include "tallix/gui/frm_sql_query.h"
#include "tallix/gui/frm_statistics.h"
#include "tallix/gui/window_place.h"
#include "tallix/gui/work_progress.h"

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
    {
        // The dialog's lists are read from the store: its indexes, perhaps
        // on their way, are waited for with the progress bar, and Stop
        // leaves the dialog unopened.
        Cwork_progress::Command work(workProgress);
        m_store->waitForIndexes();
        if (workProgress->stopRequested())
            return;
    }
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

void Cfrm_main::actQueryAll()
{
    showView(CdrAllRecordsView());
}

void Cfrm_main::actQueryTalk()
{
    showView(CdrTalkView());
}

void Cfrm_main::actQueryCaller()
{
    const QString number = getInputText(this, tr("Set caller number"), tr("Please input caller number :"));
    if (!number.isEmpty())
        showView(CdrCallerView(number.toLocal8Bit().toStdString()));
}

void Cfrm_main::actQueryCalled()
{
    const QString number = getInputText(this, tr("Set called number"), tr("Please input called number :"));
    if (!number.isEmpty())
        showView(CdrCalledView(number.toLocal8Bit().toStdString()));
}

void Cfrm_main::actQuerySQL()
{
    sqlQueryDlg->show();
}

void Cfrm_main::actQueryStatistics()
{
    // One window, filled anew over the current view each time.
    if (waitForStore([this] { actQueryStatistics(); }))
        return;
    Cfrm_statistics *window = findChild<Cfrm_statistics *>();
    if (!window) {
        window = new Cfrm_statistics(*m_store, this);
        // From a figure to its calls.
        connect(window, &Cfrm_statistics::callsRequested, this, [this](const Ccdr_view &view) { showView(view); });
    }
    {
        Cwork_progress::Command work(workProgress);
        workProgress->setTask(tr("Counting calls"));
        window->showView(m_view);
    }
    ShowInFront(window);
}
