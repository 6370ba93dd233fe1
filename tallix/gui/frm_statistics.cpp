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
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <string>

#include "tallix/core/cdr_stats.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/cdr_view.h"
#include "tallix/gui/long_command.h"
#include "tallix/gui/stats_table_model.h"
#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

using namespace QtCharts;

namespace {

// More bars than this make an unreadable chart: the chart shows the first
// hours (a week) and the lines with the most traffic, and says so. A line's
// name needs a line of text's height beside its bar.
const int kChartHours = 168;
const int kChartLines = 20;
// At most this many hours are named on the chart's time axis; the axis
// reaches a little beyond the bars, so that the names at its ends show.
const int kHourLabels = 8;
const double kAxisMargin = 0.3;

const char *const kTableNames[CDR_STATS_TABLES] = {"totalsTable", "hoursTable", "linesTable", "callersTable",
                                                   "calledTable"};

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

QChartView *newChartView(QWidget *parent, const char *name)
{
    QChartView *view = new QChartView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(220);
    return view;
}

// The chart view's new chart; the old one is the caller's to delete, and
// goes here.
void replaceChart(QChartView *view, QChart *chart)
{
    QChart *old = view->chart();
    view->setChart(chart);
    delete old;
}

QString hourText(int64_t start)
{
    Czub_tmp_str text;
    ZubGetDateTimeStr(start, text);
    return QString::fromUtf8(text.c_str());
}

// A short text for an hour on the chart's axis, unique among the hours:
// "14:00" within one day, else "29 14:00"; a repeated hour keeps its
// offset.
QString axisText(int64_t start, bool oneDay)
{
    const QString full = hourText(start);
    if (full.startsWith(QLatin1Char('@')))
        return full;
    QString text = oneDay ? full.mid(11, 5) : full.mid(8, 8);
    if (full.size() > 19)
        text += full.mid(19);
    return text;
}

// A vertical axis of whole numbers from 0 to a little above most, added to
// the chart.
QValueAxis *countAxis(QChart *chart, const QString &title, int64_t most, Qt::Alignment side)
{
    QValueAxis *axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setLabelFormat(QStringLiteral("%d"));
    axis->setRange(0, static_cast<qreal>(most) * 1.1 + 1);
    chart->addAxis(axis, side);
    return axis;
}

} // namespace

Cfrm_statistics::Cfrm_statistics(QWidget *parent) : Cfrm_statistics(CdrViewerStore(), parent) {}

Cfrm_statistics::Cfrm_statistics(Ccdr_store &store, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint),
      m_store(&store)
{
    setObjectName(QStringLiteral("statisticsWindow"));
    setWindowTitle(tr("Statistics"));
    resize(1150, 760);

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
        copy->setShortcutContext(Qt::WidgetShortcut);
        copy->setProperty("table", i);
        views[i]->addAction(copy);
        views[i]->setContextMenuPolicy(Qt::ActionsContextMenu);
        views[i]->installEventFilter(this);
        connect(copy, SIGNAL(triggered()), this, SLOT(copyTable()));
    }
    hoursChartView = newChartView(this, "hoursChart");
    linesChartView = newChartView(this, "linesChart");

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));

    QSplitter *overview = new QSplitter(Qt::Horizontal, tabs);
    overview->addWidget(views[CDR_STATS_TOTALS]);
    overview->addWidget(hoursChartView);
    overview->setStretchFactor(1, 1);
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

    noteLabel = new QLabel(this);
    noteLabel->setObjectName(QStringLiteral("noteLabel"));
    noteLabel->setWordWrap(true);
    noteLabel->setText(
        tr("A call is answered when its duration is above 0. ASR: answered calls / calls. ACD: the average duration "
           "of the answered calls. A call occupies its line from setup to release. An hour of the local clock is "
           "listed when a call is set up in it or calls are in progress in it. Traffic (Erlang): the seconds "
           "occupied in an hour / the hour's seconds; for a line, over the whole period. Peak: the most calls in "
           "progress at one instant. Ctrl+C copies a table."));

    QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    saveButton = buttons->addButton(tr("Save as CSV ..."), QDialogButtonBox::ActionRole);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setShortcut(QKeySequence::Save);
    connect(saveButton, SIGNAL(clicked()), this, SLOT(actSaveCsv()));
    connect(buttons, SIGNAL(rejected()), this, SLOT(reject()));

    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->addWidget(summaryLabel);
    layout->addWidget(tabs, 1);
    layout->addWidget(noteLabel);
    layout->addWidget(buttons);
}

void Cfrm_statistics::showView(const Ccdr_view &view)
{
    // The view in words: its description, else its query.
    QString viewText = QString::fromUtf8(view.description.c_str());
    if (viewText.isEmpty())
        viewText = view.sql == CdrAllRecordsView().sql ? tr("all records") : QString::fromUtf8(view.sql.c_str());
    Ccdr_stats stats;
    std::string error;
    bool counted = false;
    {
        Clong_command busy;
        counted = CdrStatsOfView(*m_store, view, stats, &error);
    }
    setWindowTitle(tr("Statistics - %1").arg(viewText));
    if (!counted) {
        showStats(Ccdr_stats(), viewText);
        summaryLabel->setText(m_store->stopped()
                                  ? tr("Stopped before the records in view (%1) were counted.").arg(viewText)
                                  : tr("The records in view (%1) could not be read: %2")
                                        .arg(viewText, QString::fromUtf8(error.c_str())));
        return;
    }
    showStats(stats, viewText);
}

void Cfrm_statistics::showStats(const Ccdr_stats &stats, const QString &viewText)
{
    showTables(CdrStatsTables(stats));
    replaceChart(hoursChartView, hoursChart(stats));
    replaceChart(linesChartView, linesChart(stats));

    QString summary;
    if (stats.total.calls == 0) {
        summary = tr("There are no records in view (%1): there is nothing to count.").arg(viewText);
    } else {
        const bool period = stats.periodEnd > stats.periodStart;
        const QString calls = stats.total.calls == 1 ? tr("1 call") : tr("%1 calls").arg(stats.total.calls);
        const QString hours = stats.hours.size() == 1 ? tr("1 hour") : tr("%1 hours").arg(stats.hours.size());
        summary = period ? tr("%1 in view (%2); %3 of the local clock, from %4 to %5.")
                               .arg(calls, viewText, hours, hourText(stats.periodStart), hourText(stats.periodEnd))
                         : tr("%1 in view (%2); none of them has a setup time.").arg(calls, viewText);
        if (stats.hoursCut)
            summary += QLatin1Char(' ') + tr("The records span more than %1 hours: no hour is listed.")
                                              .arg(static_cast<qulonglong>(kCdrStatsMaxHours));
    }
    summaryLabel->setText(summary);
}

void Cfrm_statistics::showTables(const std::vector<Ccdr_stats_table> &tables)
{
    for (int i = 0; i < CDR_STATS_TABLES; ++i) {
        models[i]->setTable(tables[static_cast<size_t>(i)]);
        // Measured on the first rows only: a long table would cost seconds.
        views[i]->horizontalHeader()->setResizeContentsPrecision(50);
        views[i]->resizeColumnsToContents();
    }
    // The tables beside a chart show every column whole.
    for (int i : {CDR_STATS_TOTALS, CDR_STATS_LINES})
        views[i]->setMinimumWidth(views[i]->horizontalHeader()->length() + 2 * views[i]->frameWidth() +
                                  views[i]->verticalScrollBar()->sizeHint().width());
}

QChart *Cfrm_statistics::hoursChart(const Ccdr_stats &stats) const
{
    QChart *chart = new QChart;
    const int hours = static_cast<int>(std::min<size_t>(stats.hours.size(), kChartHours));
    chart->setTitle(static_cast<int>(stats.hours.size()) > hours
                        ? tr("Calls and peak simultaneous calls, the first %1 of %2 hours")
                              .arg(hours)
                              .arg(stats.hours.size())
                        : tr("Calls and peak simultaneous calls per hour"));
    if (hours == 0)
        return chart;

    const bool oneDay = hourText(stats.hours.front().start).left(10) ==
                        hourText(stats.hours[static_cast<size_t>(hours - 1)].start).left(10);
    QBarSet *calls = new QBarSet(tr("Calls set up"));
    QLineSeries *peak = new QLineSeries;
    peak->setName(tr("Peak simultaneous calls"));
    int64_t mostCalls = 0, highestPeak = 0;
    for (int i = 0; i < hours; ++i) {
        const Ccdr_hour_stats &hour = stats.hours[static_cast<size_t>(i)];
        *calls << static_cast<qreal>(hour.counts.calls);
        peak->append(i, static_cast<qreal>(hour.peak));
        mostCalls = std::max(mostCalls, hour.counts.calls);
        highestPeak = std::max(highestPeak, hour.peak);
    }
    QBarSeries *bars = new QBarSeries;
    bars->append(calls);
    chart->addSeries(bars);
    chart->addSeries(peak);

    // A time axis: every so many bars, the boundary before a bar is marked
    // with the start of its hour (a bar category axis would name every bar
    // and cut the names short once there is not a line's height for each).
    const int step = (hours + kHourLabels - 1) / kHourLabels;
    QCategoryAxis *axisHours = new QCategoryAxis;
    axisHours->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axisHours->setLabelsAngle(-90);
    axisHours->setRange(-0.5 - kAxisMargin, hours - 0.5 + kAxisMargin);
    axisHours->setStartValue(-0.5 - kAxisMargin);
    for (int i = 0; i < hours; i += step)
        axisHours->append(axisText(stats.hours[static_cast<size_t>(i)].start, oneDay), i - 0.5);
    axisHours->append(axisText(stats.hours[static_cast<size_t>(hours - 1)].end, oneDay), hours - 0.5);
    chart->addAxis(axisHours, Qt::AlignBottom);
    bars->attachAxis(axisHours);
    peak->attachAxis(axisHours);

    bars->attachAxis(countAxis(chart, tr("Calls set up"), mostCalls, Qt::AlignLeft));
    peak->attachAxis(countAxis(chart, tr("Peak simultaneous calls"), highestPeak, Qt::AlignRight));

    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

QChart *Cfrm_statistics::linesChart(const Ccdr_stats &stats) const
{
    QChart *chart = new QChart;
    std::vector<const Ccdr_line_stats *> lines;
    for (const Ccdr_line_stats &line : stats.lines)
        lines.push_back(&line);
    // The busiest at the top: a horizontal bar chart draws its first
    // category at the bottom.
    std::stable_sort(lines.begin(), lines.end(), [](const Ccdr_line_stats *a, const Ccdr_line_stats *b) {
        return a->busySeconds > b->busySeconds;
    });
    const bool cut = static_cast<int>(lines.size()) > kChartLines;
    if (cut)
        lines.resize(kChartLines);
    std::reverse(lines.begin(), lines.end());
    chart->setTitle(cut ? tr("Traffic per external line over the whole period, the %1 busiest").arg(kChartLines)
                        : tr("Traffic per external line over the whole period"));
    if (lines.empty() || stats.periodEnd <= stats.periodStart)
        return chart;

    QBarSet *traffic = new QBarSet(tr("Traffic (Erlang)"));
    QStringList categories;
    double most = 0;
    for (const Ccdr_line_stats *line : lines) {
        const double erlang = stats.lineErlang(*line);
        *traffic << erlang;
        most = std::max(most, erlang);
        categories << (line->line.empty() ? QString::fromUtf8(kCdrStatsNoLine) : QString::fromUtf8(line->line.c_str()));
    }
    QHorizontalBarSeries *bars = new QHorizontalBarSeries;
    bars->append(traffic);
    chart->addSeries(bars);

    QBarCategoryAxis *axisLines = new QBarCategoryAxis;
    axisLines->append(categories);
    chart->addAxis(axisLines, Qt::AlignLeft);
    bars->attachAxis(axisLines);

    QValueAxis *axisTraffic = new QValueAxis;
    axisTraffic->setTitleText(tr("Erlang"));
    axisTraffic->setRange(0, most > 0 ? most * 1.1 : 1);
    chart->addAxis(axisTraffic, Qt::AlignBottom);
    bars->attachAxis(axisTraffic);
    chart->legend()->hide();
    return chart;
}

const Ccdr_stats_table &Cfrm_statistics::table(int which) const
{
    return models[which]->table();
}

void Cfrm_statistics::copyTable()
{
    if (const QAction *action = qobject_cast<const QAction *>(sender()))
        copyTable(action->property("table").toInt());
}

void Cfrm_statistics::copyTable(int which)
{
    if (which >= 0 && which < CDR_STATS_TABLES)
        QApplication::clipboard()->setText(QString::fromUtf8(CdrStatsTsv(table(which)).c_str()));
}

bool Cfrm_statistics::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        for (int i = 0; i < CDR_STATS_TABLES; ++i) {
            if (watched == views[i]) {
                copyTable(i);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool Cfrm_statistics::saveCsv(const QString &path, QString *reason)
{
    std::vector<Ccdr_stats_table> tables;
    for (int i = 0; i < CDR_STATS_TABLES; ++i)
        tables.push_back(table(i));
    std::string error;
    if (CdrSaveStatsCsv(path.toLocal8Bit().constData(), tables, &error))
        return true;
    if (reason)
        *reason = QString::fromLocal8Bit(error.c_str());
    return false;
}

void Cfrm_statistics::actSaveCsv()
{
    const QString name = QFileDialog::getSaveFileName(this, tr("Save statistics"), QStringLiteral("."),
                                                      tr("CSV file (*.csv)"));
    if (name.isEmpty())
        return;
    QString reason;
    if (!saveCsv(name, &reason))
        QMessageBox::warning(this, tr("Save statistics"),
                             tr("The file \"%1\" was not saved: %2.").arg(QDir::toNativeSeparators(name), reason));
}
