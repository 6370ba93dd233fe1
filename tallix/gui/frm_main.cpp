#include "tallix/gui/frm_main.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QTimer>

#include "tallix/core/cdr_columns.h"
#include "tallix/core/status_text.h"
#include "tallix/gui/cdr_model.h"
#include "tallix/gui/cdr_table_view.h"
#include "tallix/gui/file_dialogs.h"
#include "tallix/gui/file_follower.h"
#include "tallix/gui/find_bar.h"
#include "tallix/gui/frm_filter.h"
#include "tallix/gui/frm_sql_query.h"
#include "tallix/gui/frm_statistics.h"
#include "tallix/gui/main_menus.h"
#include "tallix/gui/main_status_bar.h"
#include "tallix/gui/row_batch.h"
#include "tallix/gui/view_saver.h"
#include "tallix/gui/window_place.h"
#include "tallix/gui/work_progress.h"

Cfrm_main::Cfrm_main(QWidget *parent) : Cfrm_main(nullptr, parent) {}

Cfrm_main::Cfrm_main(Ccdr_store &store, QWidget *parent) : Cfrm_main(&store, parent) {}

Cfrm_main::Cfrm_main(Ccdr_store *store, QWidget *parent)
    : QMainWindow(parent), m_store(store), m_waiting([this] { return m_store->statementRunning(); }),
      m_view(CdrAllRecordsView())
{
    build();
}

void Cfrm_main::build()
{
    // The viewer's own store starts over once the window's widgets, menus
    // and connections are up, before its SQL console is made.
    if (!m_store) {
        CdrDbOpen();
        m_store = &CdrViewerStore();
    }
    setObjectName(QStringLiteral("MainWindow"));
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Tallix"));

    QWidget *centralwidget = new QWidget(this);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    QHBoxLayout *layout = new QHBoxLayout(centralwidget);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    cdrView = new Ccdr_table_view(centralwidget);
    cdrView->setObjectName(QStringLiteral("cdrView"));
    cdrView->setRootIsDecorated(false);
    cdrView->setAlternatingRowColors(true);
    cdrView->setSortingEnabled(false);
    cdrView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cdrView->header()->setSectionsMovable(false);
    // Every row is one line of text; telling the view so keeps scrolling
    // smooth with a million rows.
    cdrView->setUniformRowHeights(true);
    layout->addWidget(cdrView);
    setCentralWidget(centralwidget);

    m_menus = new Cmain_menus(this);
    m_statusBar = new Cmain_status_bar(m_store, [this](bool on) { setStoreCommandsEnabled(on); }, this);
    setStatusBar(m_statusBar);
    workProgress = m_statusBar->work();
    m_saver = new Cview_saver(this, *m_store, workProgress);

    cdrModel = new Ccdr_model(this);
    for (int column = 0; column < CDR_COLUMNS; ++column)
        cdrModel->setHeaderData(kCdrColumns[column].tablePos, Qt::Horizontal, QObject::tr(kCdrColumns[column].label),
                                Qt::EditRole);
    cdrView->setModel(cdrModel);
    openAtTableWidth();

    Cfind_bar *find = new Cfind_bar(this);
    connect(find, &Cfind_bar::searchRequested, this, &Cfrm_main::runQuickSearch);
    connect(find, &Cfind_bar::endRequested, this, &Cfrm_main::endQuickSearch);
    cdrView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cdrView, SIGNAL(customContextMenuRequested(QPoint)), this, SLOT(showCellMenu(QPoint)));
    setAcceptDrops(true);

    sqlQueryDlg = new Cfrm_sql_query(*m_store, this);
    m_table.filled(m_store->state());
    connect(sqlQueryDlg, SIGNAL(sigStatementRunning(bool)), this, SLOT(consoleRunning(bool)));
    filterDlg = new Cfrm_filter(this);
}

void Cfrm_main::openAtTableWidth()
{
    // Wide enough for every column, fitted to its label, beside the
    // table's frame, its scroll bar and the layout's margins; where the
    // screen has room for that.
    cdrView->showTopFitted();
    const QMargins margins = centralWidget()->layout()->contentsMargins();
    const int width = cdrView->header()->length() + 2 * cdrView->frameWidth() +
                      cdrView->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + margins.left() + margins.right();
    PlaceWindowCentred(this, nullptr, width, kOpeningHeight);
}

void Cfrm_main::addCdrRow(const Ccdr_record *record)
{
    if (!record || !record->isValid())
        return;
    Ccdr_texts texts;
    texts.make(*record);
    addRow(texts);
}

void Cfrm_main::addRow(const Ccdr_texts &texts)
{
    const char *cells[Ccdr_model::COLUMNS];
    for (int column = 0; column < CDR_COLUMNS; ++column)
        cells[kCdrColumns[column].tablePos] = texts.cell[column];
    cdrModel->addRow(cells);
}

void Cfrm_main::clearCdrRows()
{
    cdrModel->clear();
}

void Cfrm_main::showView(const Ccdr_view &view)
{
    if (waitForStore([this, view] { showView(view); }))
        return;
    Cwork_progress::Command work(workProgress);
    workProgress->setTask(tr("Reading calls:"));
    m_view = view;
    if (m_follower)
        m_follower->tally().viewShown();
    cdrModel->clear(!view.shownAsGiven);
    {
        Crow_batch batch(cdrModel);
        qint64 rows = 0;
        m_store->forEachRecord(view, [&](const Ccdr_record &record) {
            addCdrRow(&record);
            ++rows;
            return !workProgress->due() || workProgress->reach(rows, 0);
        });
    }
    const std::string shown = CdrShownText(cdrModel->rowCount(), m_store->count(), view.description);
    showCommandDone(workProgress->stopRequested() ? CdrStoppedText(cdrModel->rowCount(), shown) : shown);
}

void Cfrm_main::showCommandDone(const std::string &status)
{
    cdrView->showTopFitted();
    m_table.filled(m_store->state());
    m_statusLine.setTableNote(std::string());
    showStatus(status);
}

void Cfrm_main::showStatus(const std::string &text, bool warning)
{
    m_statusLine.say(text, warning);
    showStatusLine();
}

void Cfrm_main::showStatusLine()
{
    m_statusBar->showLine(m_statusLine);
}

void Cfrm_main::setStoreCommandsEnabled(bool enabled)
{
    m_menus->setStoreCommandsEnabled(enabled);
}

bool Cfrm_main::waitForStore(const std::function<void()> &command)
{
    // Dropped files and the command line reach Open without its action,
    // which is off while the console's statement runs.
    return m_waiting.waitFor(command);
}

void Cfrm_main::consoleRunning(bool running)
{
    setStoreCommandsEnabled(!running);
    if (running)
        return;
    m_table.compare(m_store->state());
    m_statusLine.setTableNote(m_table.changedText());
    if (m_table.older())
        showStatusLine();
    // Not from inside the console's own call: it has yet to return.
    if (m_waiting.waiting())
        QTimer::singleShot(0, this, [this] { m_waiting.runWaiting(); });
}

QString Cfrm_main::askNumber(const char *title, const char *label)
{
    return getInputText(this, tr(title), tr(label));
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
    const QString number = askNumber(QT_TR_NOOP("Set caller number"), QT_TR_NOOP("Please input caller number :"));
    if (!number.isEmpty())
        showView(CdrCallerView(number.toLocal8Bit().toStdString()));
}

void Cfrm_main::actQueryCalled()
{
    const QString number = askNumber(QT_TR_NOOP("Set called number"), QT_TR_NOOP("Please input called number :"));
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
        connect(window, &Cfrm_statistics::callsRequested, this, &Cfrm_main::showCalls);
    }
    {
        Cwork_progress::Command work(workProgress);
        workProgress->setTask(tr("Counting calls"));
        window->showView(m_view);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void Cfrm_main::showCalls(const Ccdr_view &view)
{
    showView(view);
}
