// The statistics window's charts: what each shows, and the chart views
// that save and copy them.
#pragma once

#include <QString>

class QWidget;
struct Ccdr_stats;

namespace QtCharts {
class QChart;
class QChartView;
} // namespace QtCharts

// Calls set up and peak simultaneous calls per hour.
QtCharts::QChart *CdrHoursChart(const Ccdr_stats &stats);
// Traffic per external line, the busiest at the top.
QtCharts::QChart *CdrLinesChart(const Ccdr_stats &stats);
// Calls set up per hour of the day, of both sets of records, as two lines.
QtCharts::QChart *CdrCompareChart(const Ccdr_stats &mine, const Ccdr_stats &other, const QString &mineName,
                                  const QString &otherName);

// A chart view whose context menu copies the chart as an image and saves it
// as PNG or SVG.
QtCharts::QChartView *CdrNewChartView(QWidget *parent, const char *name);
// The view's new chart; the old one is deleted.
void CdrReplaceChart(QtCharts::QChartView *view, QtCharts::QChart *chart);
// Writes what the view shows to path, as SVG when its name ends in .svg,
// else as PNG; false when the file could not be written.
bool CdrSaveChart(QtCharts::QChartView *view, const QString &path);
