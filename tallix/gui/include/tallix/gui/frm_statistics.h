// The statistics window: traffic figures of the records in view, as tables
// and charts, to copy and to save; grouped as the user asks, compared with
// a second set of records, and leading from a figure to its calls.
#pragma once

#include <QDialog>

#include "tallix/core/cdr_stats.h"
#include "tallix/core/cdr_stats_report.h"
#include "tallix/core/cdr_view.h"

class QComboBox;
class QLabel;
class QModelIndex;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QTabWidget;
class QTableView;

class Cstats_table_model;
class Cwork_progress;

namespace QtCharts {
class QChartView;
} // namespace QtCharts

class Ccdr_store;

class Cfrm_statistics : public QDialog {
    Q_OBJECT

public:
    // Of the viewer's own store, or of the one given, which outlives it.
    explicit Cfrm_statistics(QWidget *parent);
    Cfrm_statistics(Ccdr_store &store, QWidget *parent);
    ~Cfrm_statistics() override;

    // Works out the statistics of the view's records, as the store gives
    // them now, grouped as the window's Group by says, and shows them.
    void showView(const Ccdr_view &view);
    // Groups the records in view anew.
    void groupBy(const Ccdr_group_by &groupBy);
    // Sets the records in view beside those other's view selects from
    // other (which outlives the comparison), called otherName; false and
    // why in reason when they could not be read.
    bool compareWith(Ccdr_store &other, const Ccdr_view &view, const QString &otherName, QString *reason);
    // The same with the records of these files, read into a store of the
    // window's own.
    bool compareWithFiles(const QStringList &paths, QString *reason);
    // What table `which` (CDR_STATS_...) shows.
    const Ccdr_stats_table &table(int which) const;
    // The view of the calls behind row `row` of table `which` (in the
    // order shown); false for a table whose rows are no calls.
    bool callsOfRow(int which, int row, Ccdr_view &view) const;
    // Writes every table to path as CSV, replacing a file there only once
    // the new one is complete; false and why in reason when it could not.
    bool saveCsv(const QString &path, QString *reason);

signals:
    // A row was double-clicked: the main table is to show these calls.
    void callsRequested(const Ccdr_view &view);

public slots:
    void actSaveCsv();
    // Puts the table whose copy action was triggered on the clipboard.
    void copyTable();

protected:
    // Ctrl+C in a table copies all of it: a table view would copy only the
    // current cell.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void groupChosen();
    void rowActivated(const QModelIndex &index);
    void actCompareRange();
    void actCompareFiles();

private:
    void build();
    QWidget *groupsPage();
    QWidget *comparePage();
    void copyTable(int which);
    // The table as shown: the groups in the order the user sorted them.
    Ccdr_stats_table shownTable(int which) const;
    // The end of a comparison the window ran: a stop is said beside the
    // button, anything else that failed in a box.
    void comparisonDone(bool compared, const QString &reason);
    void showStats(const Ccdr_stats &stats, const QString &viewText);
    void showTables(const std::vector<Ccdr_stats_table> &tables);
    void showComparison();
    // The tables beside a chart show every column whole while the chart
    // keeps room enough for its axes; on a narrow screen the chart comes
    // first, and the table scrolls.
    void fitTablesBesideCharts();
    // Works the statistics of view out into stats; false, with the reason
    // shown, when it could not.
    bool countInto(Ccdr_store &store, const Ccdr_view &view, const Ccdr_group_by &by, Ccdr_stats &stats,
                   QString *reason);
    Ccdr_group_by chosenGroupBy() const;

    Ccdr_store *m_store;
    Ccdr_view m_view;
    QString m_viewText;
    Ccdr_stats m_stats;
    Ccdr_stats m_otherStats;
    QString m_otherName; // empty: nothing to compare with
    QLabel *summaryLabel;
    QTabWidget *tabs;
    Cstats_table_model *models[CDR_STATS_TABLES];
    QTableView *views[CDR_STATS_TABLES];
    QSortFilterProxyModel *groupsSorted;
    QComboBox *groupKind;
    QSpinBox *groupDigits;
    QtCharts::QChartView *hoursChartView;
    QtCharts::QChartView *linesChartView;
    QtCharts::QChartView *compareChartView;
    QLabel *compareLabel;
    QLabel *noteLabel;
    QPushButton *saveButton;
    // Regrouping and comparing are the window's own commands, stopped here.
    Cwork_progress *m_progress;
    QLabel *m_taskLabel;
    int m_wholeWidth[CDR_STATS_TABLES] = {}; // a table with every column whole
};
