// Query / Filter, and the quick search and the table's cell menu, which
// run the filter too.
#include "tallix/gui/frm_main.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QToolBar>

#include "tallix/core/cdr_quick_filters.h"
#include "tallix/gui/cdr_table_view.h"
#include "tallix/gui/cell_menu.h"
#include "tallix/gui/frm_filter.h"
#include "tallix/gui/main_menus.h"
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
