// The statistics window: traffic figures of the records in view, as tables
// and charts, to copy and to save.
#pragma once

#include <QDialog>

#include "tallix/core/cdr_stats_report.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;

class Cstats_table_model;
struct Ccdr_stats;
struct Ccdr_view;

namespace QtCharts {
class QChart;
class QChartView;
} // namespace QtCharts

class Ccdr_store;

class Cfrm_statistics : public QDialog {
    Q_OBJECT

public:
    // Of the viewer's own store, or of the one given, which outlives it.
    explicit Cfrm_statistics(QWidget *parent);
    Cfrm_statistics(Ccdr_store &store, QWidget *parent);

    // Works out the statistics of the view's records, as the store gives
    // them now, and shows them.
    void showView(const Ccdr_view &view);
    // What table `which` (CDR_STATS_...) shows.
    const Ccdr_stats_table &table(int which) const;
    // Writes every table to path as CSV, replacing a file there only once
    // the new one is complete; false and why in reason when it could not.
    bool saveCsv(const QString &path, QString *reason);

public slots:
    void actSaveCsv();
    // Puts the table whose copy action was triggered on the clipboard.
    void copyTable();

protected:
    // Ctrl+C in a table copies all of it: a table view would copy only the
    // current cell.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void copyTable(int which);
    void showStats(const Ccdr_stats &stats, const QString &viewText);
    void showTables(const std::vector<Ccdr_stats_table> &tables);
    QtCharts::QChart *hoursChart(const Ccdr_stats &stats) const;
    QtCharts::QChart *linesChart(const Ccdr_stats &stats) const;

    Ccdr_store *m_store;
    QLabel *summaryLabel;
    QTabWidget *tabs;
    Cstats_table_model *models[CDR_STATS_TABLES];
    QTableView *views[CDR_STATS_TABLES];
    QtCharts::QChartView *hoursChartView;
    QtCharts::QChartView *linesChartView;
    QLabel *noteLabel;
    QPushButton *saveButton;
};
