#include "tallix/gui/frm_main.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/status_text.h"
#include "tallix/gui/cdr_model.h"
#include "tallix/gui/cdr_table_view.h"
#include "tallix/gui/file_follower.h"
#include "tallix/gui/frm_filter.h"
#include "tallix/gui/frm_sql_query.h"
#include "tallix/gui/frm_statistics.h"
#include "tallix/gui/row_batch.h"
#include "tallix/gui/window_place.h"
#include "tallix/gui/work_progress.h"
#include "zub3/zub_mem.h"
#include "zub3/zub_str.h"

namespace {

QAction *newAction(QObject *parent, const char *name)
{
    QAction *action = new QAction(parent);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

} // namespace

Cfrm_main::Cfrm_main(QWidget *parent)
    : QMainWindow(parent), m_store(nullptr), m_view(CdrAllRecordsView())
{
    // The viewer's own store starts over once the window's widgets, menus
    // and connections are up, before its SQL console is made.
    build();
}

Cfrm_main::Cfrm_main(Ccdr_store &store, QWidget *parent)
    : QMainWindow(parent), m_store(&store), m_view(CdrAllRecordsView())
{
    build();
}

void Cfrm_main::build()
{
    if (!m_store) {
        CdrDbOpen();
        m_store = &CdrViewerStore();
    }
    setObjectName(QStringLiteral("MainWindow"));
    setWindowModality(Qt::ApplicationModal);

    centralwidget = new QWidget(this);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    horizontalLayout = new QHBoxLayout(centralwidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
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
    horizontalLayout->addWidget(cdrView);
    setCentralWidget(centralwidget);

    menubar = new QMenuBar(this);
    menubar->setObjectName(QStringLiteral("menubar"));
    menubar->setGeometry(QRect(0, 0, 664, 26));
    setMenuBar(menubar);

    menu_File = new QMenu(menubar);
    menu_File->setObjectName(QStringLiteral("menu_File"));
    menubar->addAction(menu_File->menuAction());
    action_Open = newAction(this, "action_Open");
    action_Save_as = newAction(this, "action_Save_as");
    action_ExportShown = newAction(this, "action_ExportShown");
    action_OpenReport = newAction(this, "action_OpenReport");
    action_Follow = newAction(this, "action_Follow");
    action_OpenServer = newAction(this, "action_OpenServer");
    action_StopFollowing = newAction(this, "action_StopFollowing");
    actionExit = newAction(this, "actionExit");
    menu_File->addAction(action_Open);
    menu_File->addAction(action_OpenServer);
    menu_File->addAction(action_Follow);
    menu_File->addAction(action_StopFollowing);
    menu_File->addAction(action_Save_as);
    menu_File->addAction(action_ExportShown);
    menu_File->addAction(action_OpenReport);
    menu_File->addSeparator();
    menu_File->addAction(actionExit);

    menu_Query = new QMenu(menubar);
    menu_Query->setObjectName(QStringLiteral("menu_Query"));
    menubar->addAction(menu_Query->menuAction());
    action_QueryAll = newAction(this, "action_QueryAll");
    action_QueryTalk = newAction(this, "action_QueryTalk");
    action_QueryCaller = newAction(this, "action_QueryCaller");
    action_QueryCalled = newAction(this, "action_QueryCalled");
    action_QuerySQL = newAction(this, "action_QuerySQL");
    action_QueryFilter = newAction(this, "action_QueryFilter");
    action_QueryStatistics = newAction(this, "action_QueryStatistics");
    menu_Query->addAction(action_QueryAll);
    menu_Query->addAction(action_QueryTalk);
    menu_Query->addAction(action_QueryCaller);
    menu_Query->addAction(action_QueryCalled);
    menu_Query->addAction(action_QueryFilter);
    menu_Query->addSeparator();
    menu_Query->addAction(action_QuerySQL);
    menu_Query->addSeparator();
    menu_Query->addAction(action_QueryStatistics);
    buildHelpMenu();

    statusbar = new QStatusBar(this);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    setStatusBar(statusbar);
    statusText = new QLabel(statusbar);
    statusText->setObjectName(QStringLiteral("label_status"));
    // A long status is cut at the window's edge (its tooltip holds all of
    // it) instead of widening the window.
    statusText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusbar->addWidget(statusText, 1);
    QProgressBar *progressBar = new QProgressBar(statusbar);
    progressBar->setObjectName(QStringLiteral("progress_work"));
    progressBar->setMaximumWidth(200);
    statusbar->addPermanentWidget(progressBar);
    QToolButton *stopButton = new QToolButton(statusbar);
    stopButton->setObjectName(QStringLiteral("button_Stop"));
    stopButton->setText(tr("Stop"));
    stopButton->setToolTip(tr("Stop the command (Esc)"));
    statusbar->addPermanentWidget(stopButton);
    workProgress = new Cwork_progress(statusText, progressBar, stopButton, m_store,
                                      [this](bool on) { setStoreCommandsEnabled(on); }, this);

    setWindowTitle(QStringLiteral("Tallix"));
    menu_File->setTitle(QStringLiteral("&File"));
    action_Open->setText(QStringLiteral("&Open ..."));
    action_Open->setShortcut(QKeySequence(tr("Ctrl+O"), QKeySequence::NativeText));
    action_Follow->setText(QStringLiteral("&Follow ..."));
    action_OpenServer->setText(QStringLiteral("Open from ser&ver ..."));
    action_OpenServer->setVisible(canOpenFromServer());
    action_StopFollowing->setText(QStringLiteral("S&top following"));
    // Always on, as every command of the window is: without a file followed
    // it does nothing.
    action_StopFollowing->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(action_StopFollowing); // Esc works with the menu closed too
    action_StopFollowing->setEnabled(false); // until a file is followed
    action_Save_as->setText(QStringLiteral("&Save as ..."));
    action_Save_as->setShortcut(QKeySequence(tr("Ctrl+S"), QKeySequence::NativeText));
    action_ExportShown->setText(tr("&Export shown calls ..."));
    action_ExportShown->setShortcut(QKeySequence(tr("Ctrl+E"), QKeySequence::NativeText));
    action_OpenReport->setText(tr("Open &report ..."));
    actionExit->setText(QStringLiteral("E&xit"));
    menu_Query->setTitle(QStringLiteral("&Query"));
    action_QueryAll->setText(QStringLiteral("&All"));
    action_QueryAll->setShortcut(QKeySequence(tr("Ctrl+1"), QKeySequence::NativeText));
    action_QueryTalk->setText(QStringLiteral("Call in &talk stage"));
    action_QueryTalk->setShortcut(QKeySequence(tr("Ctrl+2"), QKeySequence::NativeText));
    action_QueryCaller->setText(QStringLiteral("&Caller ..."));
    action_QueryCaller->setShortcut(QKeySequence(tr("Ctrl+3"), QKeySequence::NativeText));
    action_QueryCalled->setText(QStringLiteral("Ca&lled ..."));
    action_QueryCalled->setShortcut(QKeySequence(tr("Ctrl+4"), QKeySequence::NativeText));
    action_QuerySQL->setText(QStringLiteral("Query &SQL"));
    action_QuerySQL->setShortcut(QKeySequence(tr("Ctrl+K"), QKeySequence::NativeText));
    action_QueryFilter->setText(QStringLiteral("&Filter ..."));
    action_QueryFilter->setShortcut(QKeySequence(tr("Ctrl+F"), QKeySequence::NativeText));
    action_QueryStatistics->setText(QStringLiteral("Stat&istics ..."));
    action_QueryStatistics->setShortcut(QKeySequence(tr("Ctrl+T"), QKeySequence::NativeText));

    cdrModel = new Ccdr_model(this);
    for (int column = 0; column < CDR_COLUMNS; ++column)
        cdrModel->setHeaderData(kCdrColumns[column].tablePos, Qt::Horizontal, QObject::tr(kCdrColumns[column].label),
                                Qt::EditRole);
    cdrView->setModel(cdrModel);
    openAtTableWidth();

    connect(actionExit, SIGNAL(triggered()), this, SLOT(close()));
    connect(action_Open, SIGNAL(triggered()), this, SLOT(actFileOpen()));
    connect(action_Save_as, SIGNAL(triggered()), this, SLOT(actSaveAs()));
    connect(action_ExportShown, SIGNAL(triggered()), this, SLOT(actExportShown()));
    connect(action_OpenReport, SIGNAL(triggered()), this, SLOT(actOpenReport()));
    connect(action_Follow, SIGNAL(triggered()), this, SLOT(actFileFollow()));
    connect(action_OpenServer, SIGNAL(triggered()), this, SLOT(actFileOpenServer()));
    connect(action_StopFollowing, SIGNAL(triggered()), this, SLOT(actStopFollowing()));
    connect(action_QueryTalk, SIGNAL(triggered()), this, SLOT(actQueryTalk()));
    connect(action_QueryAll, SIGNAL(triggered()), this, SLOT(actQueryAll()));
    connect(action_QueryCaller, SIGNAL(triggered()), this, SLOT(actQueryCaller()));
    connect(action_QueryCalled, SIGNAL(triggered()), this, SLOT(actQueryCalled()));
    connect(action_QuerySQL, SIGNAL(triggered()), this, SLOT(actQuerySQL()));
    connect(action_QueryFilter, SIGNAL(triggered()), this, SLOT(actQueryFilter()));
    connect(action_QueryStatistics, SIGNAL(triggered()), this, SLOT(actQueryStatistics()));
    // Open report goes with Open: off while the store is busy.
    m_storeCommands = {action_Open,        action_OpenServer, action_Follow,     action_OpenReport,  action_Save_as,
                       action_ExportShown, action_QueryAll,   action_QueryTalk,   action_QueryCaller,
                       action_QueryCalled, action_QueryFilter, action_QueryStatistics};

    buildQuickSearch();

    cdrView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cdrView, SIGNAL(customContextMenuRequested(QPoint)), this, SLOT(showCellMenu(QPoint)));
    setAcceptDrops(true);

    sqlQueryDlg = new Cfrm_sql_query(*m_store, this);
    m_filled = m_store->state();
    connect(sqlQueryDlg, SIGNAL(sigStatementRunning(bool)), this, SLOT(consoleRunning(bool)));
    filterDlg = new Cfrm_filter(this);
}

void Cfrm_main::openAtTableWidth()
{
    // Wide enough for every column, fitted to its label, beside the
    // table's frame, its scroll bar and the layout's margins; where the
    // screen has room for that.
    cdrView->showTopFitted();
    const QMargins margins = horizontalLayout->contentsMargins();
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
        m_follower->status.notInView = 0;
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
    showCommandDone(QString::fromStdString(
        workProgress->stopRequested() ? CdrStoppedText(cdrModel->rowCount(), shown) : shown));
}

void Cfrm_main::showCommandDone(const QString &status)
{
    cdrView->showTopFitted();
    tableFilled();
    showStatus(status);
}

void Cfrm_main::tableFilled()
{
    m_filled = m_store->state();
    m_stale.clear();
}

void Cfrm_main::showStatus(const QString &text, bool warning)
{
    m_status = text;
    m_statusWarning = warning;
    const QString shown = m_stale.isEmpty() ? text : text.isEmpty() ? m_stale : text + QStringLiteral(". ") + m_stale;
    statusText->setText(shown);
    statusText->setToolTip(shown);
    // The table older than the store is worth a warning too.
    statusText->setStyleSheet(warning || !m_stale.isEmpty() ? QStringLiteral("color: #b00020;") : QString());
}

void Cfrm_main::setStoreCommandsEnabled(bool enabled)
{
    for (QAction *action : m_storeCommands)
        action->setEnabled(enabled);
}

bool Cfrm_main::waitForStore(const std::function<void()> &command)
{
    // Dropped files and the command line reach Open without its action,
    // which is off while the console's statement runs.
    if (!m_store->statementRunning())
        return false;
    m_waitingCommands.append(command);
    return true;
}

void Cfrm_main::consoleRunning(bool running)
{
    setStoreCommandsEnabled(!running);
    if (!running) {
        m_stale = QString::fromStdString(CdrStoreChangedText(m_filled, m_store->state()));
        if (!m_stale.isEmpty())
            showStatus(m_status, m_statusWarning);
    }
    // Not from inside the console's own call: it has yet to return.
    if (!running && !m_waitingCommands.isEmpty())
        QTimer::singleShot(0, this, SLOT(runWaitingCommands()));
}

void Cfrm_main::runWaitingCommands()
{
    while (!m_store->statementRunning() && !m_waitingCommands.isEmpty())
        m_waitingCommands.takeFirst()();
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

QString getInputText(QWidget *parent, const QString &title, const QString &label)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, title, label, QLineEdit::Normal, QString(), &ok, Qt::WindowFlags(), Qt::ImhNone);
    return (ok && !text.isEmpty()) ? text : QString();
}
