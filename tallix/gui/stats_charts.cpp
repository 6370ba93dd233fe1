#include "tallix/gui/stats_charts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QSvgGenerator>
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

#include "tallix/core/cdr_record.h"
#include "tallix/core/cdr_stats.h"
#include "tallix/core/cdr_stats_compare.h"
#include "tallix/core/cdr_stats_report.h"
#include "tallix/gui/file_dialogs.h"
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

QString hourText(int64_t start)
{
    return QString::fromStdString(CdrDateTimeText(start));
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

// A value axis from 0 to the round tick at or above most, added to the
// chart; whole: the ticks are whole numbers.
QValueAxis *valueAxis(QChart *chart, const QString &title, double most, bool whole, Qt::Alignment side)
{
    const Ccdr_axis_ticks ticks = CdrStatsAxisTicks(most, whole);
    QValueAxis *axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setRange(0, ticks.top);
    axis->setTickCount(ticks.intervals + 1);
    axis->setLabelFormat(whole ? QStringLiteral("%d") : QStringLiteral("%.2f"));
    chart->addAxis(axis, side);
    return axis;
}

} // namespace

QChart *CdrHoursChart(const Ccdr_stats &stats)
{
    QChart *chart = new QChart;
    const int hours = static_cast<int>(std::min<size_t>(stats.hours.size(), kChartHours));
    chart->setTitle(static_cast<int>(stats.hours.size()) > hours
                        ? QObject::tr("Calls and peak simultaneous calls, the first %1 of %2 hours")
                              .arg(hours)
                              .arg(stats.hours.size())
                        : QObject::tr("Calls and peak simultaneous calls per hour"));
    if (hours == 0)
        return chart;

    const bool oneDay = hourText(stats.hours.front().start).left(10) ==
                        hourText(stats.hours[static_cast<size_t>(hours - 1)].start).left(10);
    QBarSet *calls = new QBarSet(QObject::tr("Calls set up"));
    QLineSeries *peak = new QLineSeries;
    peak->setName(QObject::tr("Peak simultaneous calls"));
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

    bars->attachAxis(valueAxis(chart, QObject::tr("Calls set up"), static_cast<double>(mostCalls), true, Qt::AlignLeft));
    peak->attachAxis(
        valueAxis(chart, QObject::tr("Peak simultaneous calls"), static_cast<double>(highestPeak), true, Qt::AlignRight));

    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

QChart *CdrLinesChart(const Ccdr_stats &stats)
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
    chart->setTitle(cut ? QObject::tr("Traffic per external line over the whole period, the %1 busiest").arg(kChartLines)
                        : QObject::tr("Traffic per external line over the whole period"));
    if (lines.empty() || stats.periodEnd <= stats.periodStart)
        return chart;

    QBarSet *traffic = new QBarSet(QObject::tr("Traffic (Erlang)"));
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

    bars->attachAxis(valueAxis(chart, QObject::tr("Erlang"), most, false, Qt::AlignBottom));
    chart->legend()->hide();
    return chart;
}

QChart *CdrCompareChart(const Ccdr_stats &mine, const Ccdr_stats &other, const QString &mineName,
                        const QString &otherName)
{
    QChart *chart = new QChart;
    chart->setTitle(QObject::tr("Calls set up per hour of the day"));
    QCategoryAxis *axisHours = new QCategoryAxis;
    axisHours->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axisHours->setRange(0, 24);
    axisHours->setStartValue(0);
    // The hour alone: "15:00" labels are cut short in a window of half a
    // small screen.
    axisHours->setTitleText(QObject::tr("Hour of the day"));
    for (int h = 0; h <= 24; h += 3)
        axisHours->append(QString::number(h), h);
    chart->addAxis(axisHours, Qt::AlignBottom);
    double most = 0;
    std::vector<QLineSeries *> lines;
    for (const Ccdr_stats *stats : {&mine, &other}) {
        QLineSeries *line = new QLineSeries;
        line->setName(stats == &mine ? mineName : otherName);
        const std::array<int64_t, 24> calls = CdrStatsCallsByHourOfDay(*stats);
        // Each hour's calls at its middle.
        for (int h = 0; h < 24; ++h) {
            line->append(h + 0.5, static_cast<qreal>(calls[static_cast<size_t>(h)]));
            most = std::max(most, static_cast<double>(calls[static_cast<size_t>(h)]));
        }
        chart->addSeries(line);
        line->attachAxis(axisHours);
        lines.push_back(line);
    }
    QValueAxis *axisCalls = valueAxis(chart, QObject::tr("Calls set up"), most, true, Qt::AlignLeft);
    for (QLineSeries *line : lines)
        line->attachAxis(axisCalls);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

void CdrReplaceChart(QChartView *view, QChart *chart)
{
    QChart *old = view->chart();
    view->setChart(chart);
    delete old;
}

bool CdrSaveChart(QChartView *view, const QString &path)
{
    if (!path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive))
        return view->grab().save(path, "PNG");
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(view->size());
    svg.setViewBox(view->rect());
    svg.setTitle(view->chart()->title());
    QPainter painter;
    if (!painter.begin(&svg))
        return false;
    view->render(&painter);
    return painter.end();
}

QChartView *CdrNewChartView(QWidget *parent, const char *name)
{
    QChartView *view = new QChartView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(160);
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    QAction *copy = new QAction(QObject::tr("Copy chart"), view);
    copy->setObjectName(QStringLiteral("copyChart"));
    QObject::connect(copy, &QAction::triggered, view,
                     [view] { QApplication::clipboard()->setImage(view->grab().toImage()); });
    view->addAction(copy);
    QAction *save = new QAction(QObject::tr("Save chart as ..."), view);
    save->setObjectName(QStringLiteral("saveChart"));
    QObject::connect(save, &QAction::triggered, view, [view] {
        QString filter;
        const QString png = QObject::tr("PNG image (*.png)"), svg = QObject::tr("SVG image (*.svg)");
        QString name = QFileDialog::getSaveFileName(view, QObject::tr("Save chart"), QStringLiteral("."),
                                                    png + QStringLiteral(";;") + svg, &filter);
        if (name.isEmpty())
            return;
        name = saveAsFileName(name, filter == svg ? QStringLiteral(".svg") : QStringLiteral(".png"));
        if (!CdrSaveChart(view, name))
            QMessageBox::warning(view, QObject::tr("Save chart"),
                                 QObject::tr("The file \"%1\" was not saved.").arg(QDir::toNativeSeparators(name)));
    });
    view->addAction(save);
    return view;
}
