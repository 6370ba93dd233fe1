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
#include <QTimer>
#include <QTreeView>

#include "stowix2/db_query.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/status_text.h"
#include "tallix/gui/cdr_model.h"
#include "tallix/gui/cdr_table_view.h"
#include "tallix/gui/frm_filter.h"
#include "tallix/gui/frm_sql_query.h"
#include "tallix/gui/frm_statistics.h"
#include "tallix/gui/row_batch.h"
#include "tallix/gui/work_progress.h"
#include "zub3/zub_mem.h"
#include "zub3/zub_str.h"

namespace {

const char *const kHeaderLabels[Ccdr_model::COLUMNS] = {
    QT_TRANSLATE_NOOP("QObject", "direction"),     QT_TRANSLATE_NOOP("QObject", "caller_number"),
    QT_TRANSLATE_NOOP("QObject", "dialed_number"), QT_TRANSLATE_NOOP("QObject", "called_number"),
    QT_TRANSLATE_NOOP("QObject", "external_line"), QT_TRANSLATE_NOOP("QObject", "duration (s)"),
    QT_TRANSLATE_NOOP("QObject", "setup_time"),    QT_TRANSLATE_NOOP("QObject", "alert_time"),
    QT_TRANSLATE_NOOP("QObject", "connect_time"),  QT_TRANSLATE_NOOP("QObject", "release_time"),
    QT_TRANSLATE_NOOP("QObject", "service"),       QT_TRANSLATE_NOOP("QObject", "address"),
    QT_TRANSLATE_NOOP("QObject", "FCI"),
};

// How many records the store holds; -1 when it cannot tell.
int64_t storedRecordCount()
{
    Cdb_query query(cdr_db);
    if (query.prepare("select count(*) from tbl_cdr") != ERR_OK || query.step() != ERR_ROW)
        return -1;
    return static_cast<int64_t>(query.getRowU32Val(0));
}

QAction *newAction(QObject *parent, const char *name)
{
    QAction *action = new QAction(parent);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

} // namespace

Cfrm_main::Cfrm_main(QWidget *parent) : QMainWindow(parent), cdrFile(nullptr), m_view(CdrAllRecordsView())
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowModality(Qt::ApplicationModal);
    resize(664, 508);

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
    actionExit = newAction(this, "actionExit");
    menu_File->addAction(action_Open);
    menu_File->addAction(action_Save_as);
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
    workProgress = new Cwork_progress(statusText, progressBar, [this](bool on) { setStoreCommandsEnabled(on); },
                                      this);

    setWindowTitle(QStringLiteral("Tallix"));
    menu_File->setTitle(QStringLiteral("&File"));
    action_Open->setText(QStringLiteral("&Open ..."));
    action_Open->setShortcut(QKeySequence(tr("Ctrl+O"), QKeySequence::NativeText));
    action_Save_as->setText(QStringLiteral("&Save as ..."));
    action_Save_as->setShortcut(QKeySequence(tr("Ctrl+S"), QKeySequence::NativeText));
    actionExit->setText(QStringLiteral("E&xit"));
    menu_Query->setTitle(QStringLiteral("&Query"));
    action_QueryAll->setText(QStringLiteral("All"));
    action_QueryTalk->setText(QStringLiteral("Call in talk stage"));
    action_QueryCaller->setText(QStringLiteral("Caller ..."));
    action_QueryCalled->setText(QStringLiteral("Called ..."));
    action_QuerySQL->setText(QStringLiteral("Query SQL"));
    action_QueryFilter->setText(QStringLiteral("Filter ..."));
    action_QueryFilter->setShortcut(QKeySequence(tr("Ctrl+F"), QKeySequence::NativeText));
    action_QueryStatistics->setText(QStringLiteral("Statistics ..."));
    action_QueryStatistics->setShortcut(QKeySequence(tr("Ctrl+T"), QKeySequence::NativeText));

    cdrModel = new Ccdr_model(this);
    for (int column = 0; column < Ccdr_model::COLUMNS; ++column)
        cdrModel->setHeaderData(column, Qt::Horizontal, QObject::tr(kHeaderLabels[column]), Qt::EditRole);
    cdrView->setModel(cdrModel);

    connect(actionExit, SIGNAL(triggered()), this, SLOT(close()));
    connect(action_Open, SIGNAL(triggered()), this, SLOT(actFileOpen()));
    connect(action_Save_as, SIGNAL(triggered()), this, SLOT(actSaveAs()));
    connect(action_QueryTalk, SIGNAL(triggered()), this, SLOT(actQueryTalk()));
    connect(action_QueryAll, SIGNAL(triggered()), this, SLOT(actQueryAll()));
    connect(action_QueryCaller, SIGNAL(triggered()), this, SLOT(actQueryCaller()));
    connect(action_QueryCalled, SIGNAL(triggered()), this, SLOT(actQueryCalled()));
    connect(action_QuerySQL, SIGNAL(triggered()), this, SLOT(actQuerySQL()));
    connect(action_QueryFilter, SIGNAL(triggered()), this, SLOT(actQueryFilter()));
    connect(action_QueryStatistics, SIGNAL(triggered()), this, SLOT(actQueryStatistics()));
    m_storeCommands = {action_Open,        action_Save_as,     action_QueryAll,    action_QueryTalk,
                       action_QueryCaller, action_QueryCalled, action_QueryFilter, action_QueryStatistics};

    cdrView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cdrView, SIGNAL(customContextMenuRequested(QPoint)), this, SLOT(showCellMenu(QPoint)));
    setAcceptDrops(true);

    CdrDbOpen();

    sqlQueryDlg = new Cfrm_sql_query(this);
    connect(sqlQueryDlg, SIGNAL(sigStatementRunning(bool)), this, SLOT(consoleRunning(bool)));
    filterDlg = new Cfrm_filter(this);
}

void Cfrm_main::addCdrRow(const Ccdr_record *record)
{
    if (!record || !record->isValid())
        return;

    char numbers[3][16];
    ZubIntToStr(static_cast<int>(record->direction), numbers[0], sizeof numbers[0]);
    ZubIntToStr(static_cast<int>(record->duration), numbers[1], sizeof numbers[1]);
    ZubIntToStr(static_cast<int>(record->service), numbers[2], sizeof numbers[2]);
    char times[4][CDR_TIME_TEXT_SIZE];
    CdrTimeText(*record, CDRF_SETUP_TIME, times[0]);
    CdrTimeText(*record, CDRF_ALERT_TIME, times[1]);
    CdrTimeText(*record, CDRF_CONNECT_TIME, times[2]);
    CdrTimeText(*record, CDRF_RELEASE_TIME, times[3]);

    const char *const cells[Ccdr_model::COLUMNS] = {
        numbers[0],
        record->caller_number,
        record->dialed_number,
        record->called_number,
        record->external_line,
        numbers[1],
        times[0],
        times[1],
        times[2],
        times[3],
        numbers[2],
        CdrAddress(*record),
        record->FCI,
    };
    cdrModel->addTopRow(cells);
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
    clearCdrRows();
    {
        Crow_batch batch(cdrModel);
        Cdb_query query(cdr_db);
        if (CdrPrepareView(view, query)) {
            Ccdr_record record;
            qint64 rows = 0;
            while (query.step() == ERR_ROW) {
                CdrDbReadRow(&query, &record);
                addCdrRow(&record);
                if (workProgress->due())
                    workProgress->reach(rows, 0);
                ++rows;
            }
        }
    }
    showCommandDone(
        QString::fromStdString(CdrShownText(cdrModel->rowCount(), storedRecordCount(), view.description)));
}

void Cfrm_main::showCommandDone(const QString &status)
{
    cdrView->showTopFitted();
    showStatus(status);
}

void Cfrm_main::showStatus(const QString &text)
{
    statusText->setText(text);
    statusText->setToolTip(text);
}

void Cfrm_main::runCannedQuery(const char *sql, const char *parameter, const char *value, const char *words)
{
    Ccdr_view view;
    view.sql = sql;
    if (parameter)
        view.bindText(parameter, value);
    if (words)
        view.description = std::string(words) + (value ? value : "");
    showView(view);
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
    if (!m_storeBusy)
        return false;
    m_waitingCommands.append(command);
    return true;
}

void Cfrm_main::consoleRunning(bool running)
{
    m_storeBusy = running;
    setStoreCommandsEnabled(!running);
    // Not from inside the console's own call: it has yet to return.
    if (!running && !m_waitingCommands.isEmpty())
        QTimer::singleShot(0, this, SLOT(runWaitingCommands()));
}

void Cfrm_main::runWaitingCommands()
{
    while (!m_storeBusy && !m_waitingCommands.isEmpty())
        m_waitingCommands.takeFirst()();
}

void Cfrm_main::askAndRunCannedQuery(const char *title, const char *label, const char *sql, const char *parameter,
                                     const char *words)
{
    const QByteArray answer = getInputText(this, tr(title), tr(label)).toLocal8Bit();
    if (answer.isEmpty())
        return;
    runCannedQuery(sql, parameter, answer.constData(), words);
}

void Cfrm_main::actQueryAll()
{
    runCannedQuery("select * from tbl_cdr", nullptr, nullptr, nullptr);
}

void Cfrm_main::actQueryTalk()
{
    runCannedQuery("select * from tbl_cdr where duration>0", nullptr, nullptr, "in talk stage (duration > 0)");
}

void Cfrm_main::actQueryCaller()
{
    askAndRunCannedQuery(QT_TR_NOOP("Set caller number"), QT_TR_NOOP("Please input caller number :"),
                         "select * from tbl_cdr where caller_number=:caller_number", ":caller_number", "caller is ");
}

void Cfrm_main::actQueryCalled()
{
    askAndRunCannedQuery(QT_TR_NOOP("Set called number"), QT_TR_NOOP("Please input called number :"),
                         "select * from tbl_cdr where called_number=:called_number", ":called_number",
                         "called number is ");
}

void Cfrm_main::actQuerySQL()
{
    sqlQueryDlg->show();
}

void Cfrm_main::actQueryStatistics()
{
    // One window, filled anew over the current view each time.
    Cfrm_statistics *window = findChild<Cfrm_statistics *>();
    if (!window)
        window = new Cfrm_statistics(this);
    window->showView(m_view);
    window->show();
    window->raise();
    window->activateWindow();
}

QString getInputText(QWidget *parent, const QString &title, const QString &label)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, title, label, QLineEdit::Normal, QString(), &ok, Qt::WindowFlags(), Qt::ImhNone);
    return (ok && !text.isEmpty()) ? text : QString();
}
