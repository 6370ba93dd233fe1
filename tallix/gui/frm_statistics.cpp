/*
 * Counts the call records of a view and shows the figures in a window of tables and charts. The
 * constructor builds all widgets once; after that showView has countInto fill a Ccdr_stats from
 * the store and passes it to showStats, which keeps it in m_stats and refills the table models,
 * the charts, the comparison and the summary line. Models and views are held in two arrays under
 * the same table number, which the tables from the core share. The view last asked for stays in
 * m_view, so that a change of grouping can count it again.
 */
#include "tallix/gui/frm_statistics.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QSortFilterProxyModel>
#include <QtCharts/QChartView>

#include <algorithm>
#include <string>

#include "tallix/core/cdr_record.h"
#include "tallix/core/cdr_stats.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/cdr_view.h"
#include "tallix/core/stats_summary.h"
#include "tallix/gui/file_dialogs.h"
#include "tallix/gui/long_command.h"
#include "tallix/gui/stats_charts.h"
#include "tallix/gui/stats_table_model.h"
#include "tallix/gui/window_place.h"
#include "tallix/gui/work_progress.h"
#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

using namespace QtCharts;

namespace {

// Object names by table number, so their order has to follow the CDR_STATS_ constants that index
// models and views.
const char *const kTableNames[CDR_STATS_TABLES] = {"totalsTable", "hoursTable", "linesTable",  "callersTable",
                                                   "calledTable", "setupTable", "groupsTable", "compareTable"};
// The window's size when the screen has room for it.
const QSize kPreferredSize(1150, 760);

// Makes a read-only table with rows of one height, taken from the font. The view does not take
// ownership of the model, which needs a parent of its own; build gives it the window.
QTableView *newTable(QWidget *parent, Cstats_table_model *model, const char *name)
{
    QTableView *view = new QTableView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setStretchLastSection(false);
    return view;
}

} // namespace

Cfrm_statistics::Cfrm_statistics(QWidget *parent) : Cfrm_statistics(CdrViewerStore(), parent) {}

// Only the address of the store is kept, so the store has to outlive the window.
Cfrm_statistics::Cfrm_statistics(Ccdr_store &store, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint),
      m_store(&store)
{
    setObjectName(QStringLiteral("statisticsWindow"));
    setWindowTitle(tr("Statistics"));
    build();
    // Never larger than the screen's room for windows, which a 1024 x 700
    // screen makes smaller than the window would like, and within it, title
    // bar included: centred over a small main window it would reach above
    // the screen.
    PlaceWindowCentred(this, parent, kPreferredSize.width(), kPreferredSize.height());
}

Cfrm_statistics::~Cfrm_statistics() = default;

// The order matters: the tables come first because the tabs below, groupsPage and comparePage put
// them into their layouts, and a widget has to exist before it is placed.
void Cfrm_statistics::build()
{
    summaryLabel = new QLabel(this);
    summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    summaryLabel->setTextFormat(Qt::PlainText);
    summaryLabel->setWordWrap(true);

    for (int i = 0; i < CDR_STATS_TABLES; ++i) {
        // The totals' values are texts of all kinds (a period, an hour),
        // read best from the left.
        models[i] = new Cstats_table_model(i != CDR_STATS_TOTALS, this);
        views[i] = newTable(this, models[i], kTableNames[i]);
        // Ctrl+C (see eventFilter) and the context menu copy the whole
        // table, header first.
        QAction *copy = new QAction(tr("Copy table"), views[i]);
        copy->setObjectName(QStringLiteral("copyTable"));
        copy->setShortcut(QKeySequence::Copy);
        // Each table has an action with this same key. Limited to the widget with the focus, the
        // keys do not compete with each other.
        copy->setShortcutContext(Qt::WidgetShortcut);
        // One slot serves the copy actions of all tables, so the action carries the number of its
        // table.
        copy->setProperty("table", i);
        views[i]->addAction(copy);
        views[i]->setContextMenuPolicy(Qt::ActionsContextMenu);
        views[i]->installEventFilter(this);
        connect(copy, SIGNAL(triggered()), this, SLOT(copyTable()));
        connect(views[i], SIGNAL(activated(QModelIndex)), this, SLOT(rowActivated(QModelIndex)));
    }
    // The groups sort by any column the user clicks, by value.
    groupsSorted = new QSortFilterProxyModel(this);
    groupsSorted->setSourceModel(models[CDR_STATS_GROUPS]);
    groupsSorted->setSortRole(Cstats_table_model::SortRole);
    // Replaces the plain model set in the loop above. From here on a row number of this view is a
    // row of the sorter, which callsOfRow maps back to the statistics' own order.
    views[CDR_STATS_GROUPS]->setModel(groupsSorted);
    views[CDR_STATS_GROUPS]->setSortingEnabled(true);
    // Turning sorting on sorts at once by the header's current column. Column -1 undoes that, so
    // the groups start in the order the statistics give them.
    views[CDR_STATS_GROUPS]->sortByColumn(-1, Qt::AscendingOrder);
    hoursChartView = CdrNewChartView(this, "hoursChart");
    linesChartView = CdrNewChartView(this, "linesChart");

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));

    QSplitter *overview = new QSplitter(Qt::Horizontal, tabs);
    overview->addWidget(views[CDR_STATS_TOTALS]);
    overview->addWidget(hoursChartView);
    // Extra width goes to the chart, as the table gains nothing once its columns fit.
    overview->setStretchFactor(1, 1);
    // The two sizes add up to the preferred width of 1150, as do the 560 and 590 of the lines
    // below.
    overview->setSizes({400, 750});
    tabs->addTab(overview, tr("Overview"));

    tabs->addTab(views[CDR_STATS_HOURS], tr("Per hour"));

    QSplitter *lines = new QSplitter(Qt::Horizontal, tabs);
    lines->addWidget(views[CDR_STATS_LINES]);
    lines->addWidget(linesChartView);
    lines->setStretchFactor(1, 1);
    lines->setSizes({560, 590});
    tabs->addTab(lines, tr("Per external line"));

    QWidget *numbers = new QWidget(tabs);
    QHBoxLayout *numbersLayout = new QHBoxLayout(numbers);
    for (int i : {CDR_STATS_TOP_CALLERS, CDR_STATS_TOP_CALLED}) {
        QVBoxLayout *column = new QVBoxLayout;
        column->addWidget(new QLabel(i == CDR_STATS_TOP_CALLERS ? tr("Callers with the most calls")
                                                                 : tr("Called numbers with the most calls"),
                                     numbers));
        column->addWidget(views[i]);
        numbersLayout->addLayout(column);
    }
    tabs->addTab(numbers, tr("Top numbers"));
    tabs->addTab(views[CDR_STATS_SETUP], tr("Call set-up"));
    tabs->addTab(groupsPage(), tr("Group by"));
    tabs->addTab(comparePage(), tr("Compare"));

    noteLabel = new QLabel(this);
    noteLabel->setObjectName(QStringLiteral("noteLabel"));
    noteLabel->setWordWrap(true);
    noteLabel->setText(
        tr("A call is answered when its duration is above 0. ASR: answered / calls. ACD: the average duration of "
           "the answered calls. A call occupies its line from setup to release; traffic (Erlang): the seconds "
           "occupied / the seconds of the hour, day or whole period. Peak: the most calls in progress at one "
           "instant. Post-dial delay: alert - setup; answer delay: connect - setup; over calls with both times and "
           "a difference of 0 or more; median and 95th percentile by nearest rank. Double-click a row to see its "
           "calls; Ctrl+C copies a table."));

    QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    saveButton = buttons->addButton(tr("Save as CSV ..."), QDialogButtonBox::ActionRole);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setShortcut(QKeySequence::Save);
    connect(saveButton, SIGNAL(clicked()), this, SLOT(actSaveCsv()));
    connect(buttons, SIGNAL(rejected()), this, SLOT(reject()));

    m_taskLabel = new QLabel(this);
    m_taskLabel->setObjectName(QStringLiteral("taskLabel"));
    QProgressBar *bar = new QProgressBar(this);
    bar->setMaximumWidth(200);
    QPushButton *stop = new QPushButton(tr("Stop"), this);
    stop->setObjectName(QStringLiteral("button_Stop"));
    stop->setToolTip(tr("Stop the command (Esc)"));
    // The callback switches the button box as a whole, Save and Close together. Stop stands beside
    // the box, not in it, so it is not switched off with them.
    m_progress = new Cwork_progress(m_taskLabel, bar, stop, m_store, [buttons](bool on) { buttons->setEnabled(on); },
                                    this);
    QHBoxLayout *bottom = new QHBoxLayout;
    bottom->addWidget(m_taskLabel, 1);
    bottom->addWidget(bar);
    bottom->addWidget(stop);
    bottom->addWidget(buttons);

    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->addWidget(summaryLabel);
    layout->addWidget(tabs, 1);
    layout->addWidget(noteLabel);
    layout->addLayout(bottom);
}

void Cfrm_statistics::showView(const Ccdr_view &view)
{
    const QString viewText = QString::fromStdString(CdrStatsViewText(view));
    // Kept before the count, so the view and its text stay even when the count fails or is
    // stopped, and groupChosen can count the same view again.
    m_view = view;
    m_viewText = viewText;
    setWindowTitle(tr("Statistics - %1").arg(viewText));
    Ccdr_stats stats;
    QString reason;
    if (!countInto(*m_store, view, chosenGroupBy(), stats, &reason)) {
        // Empty statistics replace the old ones, which would otherwise stand under the new title.
        // The message has to follow, because showStats writes the summary label itself.
        showStats(Ccdr_stats(), viewText);
        summaryLabel->setText(m_store->stopped()
                                  ? tr("Stopped before the records in view (%1) were counted.").arg(viewText)
                                  : tr("The records in view (%1) could not be read: %2").arg(viewText, reason));
        return;
    }
    showStats(stats, viewText);
}

// Counts on the store it is given, not on m_store, so that compareWith can use it for another one.
// The reason may be null and is written only on failure.
bool Cfrm_statistics::countInto(Ccdr_store &store, const Ccdr_view &view, const Ccdr_group_by &by,
                                Ccdr_stats &stats, QString *reason)
{
    std::string error;
    bool counted = false;
    {
        Clong_command busy;
        counted = CdrStatsOfView(store, view, stats, &error, by);
    }
    if (!counted && reason)
        *reason = QString::fromUtf8(error.c_str());
    return counted;
}

// Also called with empty statistics, when a count failed, to clear the window.
void Cfrm_statistics::showStats(const Ccdr_stats &stats, const QString &viewText)
{
    // Set before showComparison, which puts m_stats beside the second set of records.
    m_stats = stats;
    showTables(CdrStatsTables(stats));
    CdrReplaceChart(hoursChartView, CdrHoursChart(stats));
    CdrReplaceChart(linesChartView, CdrLinesChart(stats));
    showComparison();

    summaryLabel->setText(QString::fromStdString(CdrStatsSummaryText(stats, viewText.toStdString())));
}

void Cfrm_statistics::showTables(const std::vector<Ccdr_stats_table> &tables)
{
    for (int i = 0; i < CDR_STATS_TABLES; ++i) {
        if (i == CDR_STATS_COMPARE)
            continue; // see showComparison
        // The vector is read by table number, so it needs an entry at the number of each table
        // filled here.
        models[i]->setTable(tables[static_cast<size_t>(i)]);
        // Measured on the first rows only: a long table would cost seconds.
        views[i]->horizontalHeader()->setResizeContentsPrecision(50);
        views[i]->resizeColumnsToContents();
    }
    // The width at which a table shows all its columns without scrolling sideways; it can be
    // measured only after the columns have their sizes. Columns of 380 in all, a frame of 1 on
    // each side and a scroll bar of 16 make 398.
    for (int i : {CDR_STATS_TOTALS, CDR_STATS_LINES})
        m_wholeWidth[i] = views[i]->horizontalHeader()->length() + 2 * views[i]->frameWidth() +
                          views[i]->verticalScrollBar()->sizeHint().width();
    fitTablesBesideCharts();
}

void Cfrm_statistics::fitTablesBesideCharts()
{
    // Narrower than this, a chart cuts its axis labels to a character.
    const int kChartRoom = 520;
    const int kLeast = 240;
    // A table may claim its whole width, but no more than the window leaves beside the chart. With
    // a whole width of 700, a window of 1150 gives 1150 - 520 = 630; a window of 700 would leave
    // 180, which is raised to 240. A table that needs only 200 gets 200 in both.
    for (int i : {CDR_STATS_TOTALS, CDR_STATS_LINES})
        views[i]->setMinimumWidth(qMin(m_wholeWidth[i], qMax(kLeast, width() - kChartRoom)));
}

// The room beside the charts depends on the window's width, so the minimum widths are worked out
// again at each resize.
void Cfrm_statistics::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    fitTablesBesideCharts();
}

// Gives the rows in the statistics' order, which for the groups may differ from the sorted order
// on screen. The reference is to the model's table, so its content changes with the next setTable.
const Ccdr_stats_table &Cfrm_statistics::table(int which) const
{
    return models[which]->table();
}

