/*
 * Ties the table, menus, status bar, find bar and dialogs to one store. showView() fills the
 * table, reports progress as it goes and ends in showCommandDone(), which records the store's
 * state at that moment. While the SQL console runs a statement the store commands are off, and
 * requests that still arrive wait until it has finished. The recorded state is then compared with
 * the store's, to tell the user when the table is older than the data.
 */
#include "tallix/gui/frm_main.h"

#include <QTimer>

#include "tallix/core/cdr_columns.h"
#include "tallix/core/status_text.h"
#include "tallix/gui/cdr_table_pane.h"
#include "tallix/gui/file_dialogs.h"
#include "tallix/gui/file_follower.h"
#include "tallix/gui/find_bar.h"
#include "tallix/gui/frm_filter.h"
#include "tallix/gui/frm_read_report.h"
#include "tallix/gui/frm_sql_query.h"
#include "tallix/gui/frm_statistics.h"
#include "tallix/gui/main_menus.h"
#include "tallix/gui/main_status_bar.h"
#include "tallix/gui/view_saver.h"
#include "tallix/gui/window_place.h"
#include "tallix/gui/work_progress.h"

Cfrm_main::Cfrm_main(QWidget *parent) : Cfrm_main(nullptr, parent) {}

Cfrm_main::Cfrm_main(Ccdr_store &store, QWidget *parent) : Cfrm_main(&store, parent) {}

// A null store means the viewer's own. The lambda given to m_waiting reads m_store when it is
// called, not when it is made, so m_store may still be null here.
Cfrm_main::Cfrm_main(Ccdr_store *store, QWidget *parent)
    : QMainWindow(parent), m_store(store), m_waiting([this] { return m_store->statementRunning(); }),
      m_view(CdrAllRecordsView())
{
    // The viewer's own store starts over once the window's widgets, menus
    // and connections are up, before its SQL console is made.
    if (!m_store) {
        // Has to come before the table, the status bar and the saver, which are all handed the
        // store as they are made.
        CdrDbOpen();
        m_store = &CdrViewerStore();
    }
    setObjectName(QStringLiteral("MainWindow"));
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Tallix"));

    m_table = new Ccdr_table_pane(*m_store, this);
    setCentralWidget(m_table);
    connect(m_table, &Ccdr_table_pane::filterRequested, this, &Cfrm_main::runFilter);
    m_menus = new Cmain_menus(this);
    m_menus->action(Cmain_menus::OPEN_SERVER)->setVisible(canOpenFromServer());
    m_statusBar = new Cmain_status_bar(m_store, [this](bool on) { setStoreCommandsEnabled(on); }, this);
    setStatusBar(m_statusBar);
    // Belongs to the status bar, so the status bar is made before the saver that also uses it.
    workProgress = m_statusBar->work();
    m_saver = new Cview_saver(this, *m_store, workProgress);

    // Centred at the width of the table's columns where the screen has room.
    PlaceWindowCentred(this, nullptr, m_table->fittedWidth(), kOpeningHeight);

    Cfind_bar *find = new Cfind_bar(this);
    connect(find, &Cfind_bar::searchRequested, this, &Cfrm_main::runQuickSearch);
    connect(find, &Cfind_bar::endRequested, this, &Cfrm_main::endQuickSearch);
    setAcceptDrops(true);

    sqlQueryDlg = new Cfrm_sql_query(*m_store, this);
    m_tableState.filled(m_store->state());
    connect(sqlQueryDlg, SIGNAL(sigStatementRunning(bool)), this, SLOT(consoleRunning(bool)));
    filterDlg = new Cfrm_filter(this);
    m_reportWindow = new Cfrm_read_report(this);
}

void Cfrm_main::addCdrRow(const Ccdr_record *record)
{
    if (record)
        m_table->addRecord(*record);
}

void Cfrm_main::clearCdrRows()
{
    m_table->clear();
}

void Cfrm_main::showView(const Ccdr_view &view)
{
    // True means the request was put off and will come back through the lambda. view is captured
    // by value because the caller's object may be gone by then.
    if (waitForStore([this, view] { showView(view); }))
        return;
    Cwork_progress::Command work(workProgress);
    workProgress->setTask(tr("Reading calls:"));
    m_view = view;
    if (m_follower)
        m_follower->tally().viewShown();
    // The callback returns true to go on. reach() is asked only when a report is due, so most rows
    // cost one cheap test, and a stop takes effect at the next report.
    m_table->fill(view, [this](int64_t rows) { return !workProgress->due() || workProgress->reach(rows, 0); });
    const std::string shown = CdrShownText(m_table->rowCount(), m_store->count(), view.description);
    showCommandDone(workProgress->stopRequested() ? CdrStoppedText(m_table->rowCount(), shown) : shown);
}

void Cfrm_main::showCommandDone(const std::string &status)
{
    m_table->showTopFitted();
    // Must follow the fill: from here the table counts as up to date with the store, so the old
    // note is cleared before showStatus() draws the line again.
    m_tableState.filled(m_store->state());
    m_statusLine.setTableNote(std::string());
    showStatus(status);
}

// m_statusLine keeps the text together with the table's note, so the bar is given the whole line
// and a new text does not wipe out the note.
void Cfrm_main::showStatus(const std::string &text, bool warning)
{
    m_statusLine.say(text, warning);
    m_statusBar->showLine(m_statusLine);
}

void Cfrm_main::setStoreCommandsEnabled(bool enabled)
{
    m_menus->setStoreCommandsEnabled(enabled);
    m_table->setFiltersEnabled(enabled);
}

void Cfrm_main::consoleRunning(bool running)
{
    // Dropped files and the command line reach the store's commands without
    // their actions, which are off while the console's statement runs: they
    // wait in m_waiting.
    setStoreCommandsEnabled(!running);
    if (running)
        return;
    // Reached only when the statement has ended. If it changed the store, the table on screen is
    // older, and the note is set before the line is drawn.
    m_tableState.compare(m_store->state());
    m_statusLine.setTableNote(m_tableState.changedText());
    if (m_tableState.older())
        m_statusBar->showLine(m_statusLine);
    // Not from inside the console's own call: it has yet to return.
    if (m_waiting.waiting())
        QTimer::singleShot(0, this, [this] { m_waiting.runWaiting(); });
}
